// The reg.xml snapshot: export byte for byte, import, round trips of generated
// trees, and the safety rules (allowed root, never a half-written file).
#include <gtest/gtest.h>

#include <random>

#include "RegistryTestSupport.h"
#include "common/TestSupport.h"
#include "common/ImportReports.h"
#include "registry/Registry.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

using regtest::CMessageRecorder;
using regtest::FileText;
using regtest::KeyTree;
using regtest::RawValue;
using testsupport::CTempDir;
using testsupport::CTestKey;

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

std::string Sz(const std::string& text)
{
    return text + '\0';
}

// A snapshot file of the key at path whose inner lines are given without their indentation
// beyond the path's depth (each line: extra spaces, text).
std::string SnapshotText(const std::string& path, const std::vector<std::pair<int, std::string>>& inner)
{
    const std::vector<std::string> levels = testsupport::SplitKeyPath(path);
    std::string text = kDeclaration;
    for (size_t i = 0; i < levels.size(); ++i)
        text += std::string(i + 1, ' ') + "<k name=\"" + levels[i] + "\">\r\n";
    for (const auto& line : inner)
        text += std::string(levels.size() + line.first, ' ') + line.second + "\r\n";
    for (size_t i = levels.size(); i > 0; --i)
        text += std::string(i, ' ') + "</k>\r\n";
    return text;
}

class SnapshotTest : public ::testing::Test {
protected:
    std::string Hkcu(const std::string& relative = std::string()) const
    {
        return m_key.FullPath() + (relative.empty() ? "" : "\\" + relative);
    }
    std::string Sub(const std::string& relative = std::string()) const
    {
        return m_key.SubKey() + (relative.empty() ? "" : "\\" + relative);
    }
    std::string RegXml() const { return m_dir.Sub("reg.xml"); }

    bool Export(const std::string& keyPath, const std::string& file)
    {
        XMLlib::XmlWriter writer;
        writer.SetFileName(file.c_str());
        bool ok = CRegistry::ExportKey(writer, keyPath.c_str());
        writer.Close();
        return ok;
    }
    bool Import(const std::string& file, const std::string& allowedRoot)
    {
        XMLlib::XmlReader reader;
        testsupport::CBoxImportReport boxes;
        return CRegistry::ImportKeys(reader, file.c_str(), allowedRoot.c_str(), boxes);
    }
    bool ImportText(const std::string& text)
    {
        EXPECT_TRUE(testsupport::WriteFileBytes(m_dir.Sub("in.xml"), text));
        return Import(m_dir.Sub("in.xml"), Hkcu());
    }
    std::vector<std::string> DirectoryListing() const { return testsupport::ListTree(m_dir.Path()); }

    CTestKey m_key;
    CTempDir m_dir;
};

}  // namespace

TEST_F(SnapshotTest, AnsiCodePageIs1252)
{
    // The umlaut cases below rely on it.
    ASSERT_EQ(1252u, GetACP());
}

TEST_F(SnapshotTest, WorkedExampleByteForByte)
{
    const std::string key = Sub("Orbana_MV");
    ASSERT_TRUE(regtest::SetRaw(key, "IsMobileVersion", REG_SZ, Sz("1")));
    ASSERT_TRUE(regtest::SetRaw(key, "LastBackup", REG_SZ, Sz("20111207")));
    ASSERT_TRUE(regtest::SetRaw(key, "D", REG_DWORD, Bytes({1, 0, 0, 0})));
    ASSERT_TRUE(regtest::SetRaw(key + "\\S", "x", REG_SZ, Sz("")));
    HKEY s = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, (key + "\\S").c_str(), 0, KEY_ALL_ACCESS, &s));
    RegDeleteValueA(s, "x");
    RegCloseKey(s);

    ASSERT_TRUE(Export(Hkcu("Orbana_MV"), RegXml()));
    EXPECT_EQ(SnapshotText(Hkcu("Orbana_MV"), {{1, "<v name=\"D\" value=\"0x00000001 (1)\" type=\"REG_DWORD\"/>"},
                                               {1, "<v name=\"IsMobileVersion\" value=\"1\"/>"},
                                               {1, "<v name=\"LastBackup\" value=\"20111207\"/>"},
                                               {1, "<k name=\"S\"/>"}}),
              FileText(RegXml()));
    // For the launcher's own key path the first lines are exactly these.
    EXPECT_EQ(std::string(kDeclaration) +
                  " <k name=\"HKEY_CURRENT_USER\">\r\n"
                  "  <k name=\"Software\">\r\n"
                  "   <k name=\"Orbana_MV\">\r\n"
                  "   </k>\r\n"
                  "  </k>\r\n"
                  " </k>\r\n",
              SnapshotText("HKEY_CURRENT_USER\\Software\\Orbana_MV", {}));
    EXPECT_EQ((std::vector<std::string>{"reg.xml"}), DirectoryListing());
}

TEST_F(SnapshotTest, EmptyKeyWritesOnlyThePath)
{
    ASSERT_TRUE(regtest::SetRaw(Sub("Leer"), "x", REG_SZ, Sz("")));
    HKEY k = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, Sub("Leer").c_str(), 0, KEY_ALL_ACCESS, &k);
    RegDeleteValueA(k, "x");
    RegCloseKey(k);
    ASSERT_TRUE(Export(Hkcu("Leer"), RegXml()));
    EXPECT_EQ(SnapshotText(Hkcu("Leer"), {}), FileText(RegXml()));
}

TEST_F(SnapshotTest, MissingKeyLeavesOlderFileAndWritesNothing)
{
    EXPECT_FALSE(Export(Hkcu("GibtsNicht"), RegXml()));
    EXPECT_TRUE(DirectoryListing().empty());
    ASSERT_TRUE(testsupport::WriteFileBytes(RegXml(), "older snapshot"));
    EXPECT_FALSE(Export(Hkcu("GibtsNicht"), RegXml()));
    EXPECT_FALSE(Export("", RegXml()));
    EXPECT_FALSE(Export("HKEY_NOWHERE\\Software", RegXml()));
    EXPECT_EQ("older snapshot", FileText(RegXml()));
    EXPECT_EQ((std::vector<std::string>{"reg.xml"}), DirectoryListing());
}

TEST_F(SnapshotTest, EscapeAndConvert)
{
    const struct {
        const char* ansi;
        const char* file;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a&b", "a&amp;b"},
        {"say \"x\"", "say &quot;x&quot;"},
        {"1<2", "1&lt;2"},
        {"&amp;", "&amp;amp;"},
        {"it's > that", "it's > that"},
        {"Gr\xF6\xDF" "e \x80", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ansi);
        EXPECT_EQ(std::string(c.file), CRegistry::XmlEscape(c.ansi).str());
        EXPECT_EQ(std::string(c.ansi), CRegistry::XmlUnescape(c.file).str());
    }
    // Other entities stay as they are; a replacement is not looked at again.
    EXPECT_EQ("&gt;&apos;&#65;", CRegistry::XmlUnescape("&gt;&apos;&#65;").str());
    EXPECT_EQ("&lt;", CRegistry::XmlUnescape("&amp;lt;").str());
    // A character without an ANSI form becomes the default character.
    EXPECT_EQ("?", CRegistry::Utf8ToAnsi("\xCE\xA9").str());
    EXPECT_EQ("\xC3\xA4", CRegistry::AnsiToUtf8("\xE4").str());
}

TEST_F(SnapshotTest, SpecialCharactersAndUmlautsRoundTrip)
{
    const std::string key = Sub("Sonder");
    // Names and texts with markup characters, an apostrophe, ">" and umlauts.
    ASSERT_TRUE(regtest::SetRaw(key + "\\Schl\xFCssel & <Co> \"it's\"", "Gr\xF6\xDF" "e", REG_SZ, Sz("\xC4pfel & \xD6l")));
    ASSERT_TRUE(regtest::SetRaw(key, "amp", REG_SZ, Sz("&amp;")));
    ASSERT_TRUE(regtest::SetRaw(key, "quote", REG_SZ, Sz("a \"b\" <c>")));
    ASSERT_TRUE(regtest::SetRaw(key, "Bank's", REG_SZ, Sz("Bank's")));
    ASSERT_TRUE(regtest::SetRaw(key, "a>b", REG_EXPAND_SZ, Sz("a>b")));
    ASSERT_TRUE(regtest::SetRaw(key, "tab", REG_SZ, Sz("x\ty")));
    KeyTree before;
    ASSERT_TRUE(regtest::ReadTree(key, before));

    ASSERT_TRUE(Export(Hkcu("Sonder"), RegXml()));
    const std::string file = FileText(RegXml());
    EXPECT_NE(std::string::npos, file.find("<v name=\"amp\" value=\"&amp;amp;\"/>"));
    EXPECT_NE(std::string::npos, file.find("<v name=\"quote\" value=\"a &quot;b&quot; &lt;c>\"/>"));
    EXPECT_NE(std::string::npos, file.find("<v name=\"Bank's\" value=\"Bank's\"/>"));
    EXPECT_NE(std::string::npos, file.find("<k name=\"Schl\xC3\xBCssel &amp; &lt;Co> &quot;it's&quot;\">"));
    EXPECT_NE(std::string::npos, file.find("<v name=\"Gr\xC3\xB6\xC3\x9F" "e\" value=\"\xC3\x84pfel &amp; \xC3\x96l\"/>"));

    CMessageRecorder messages;
    ASSERT_TRUE(CRegistry().DeleteKey(HKEY_CURRENT_USER, Sub(), "Sonder"));
    EXPECT_TRUE(Import(RegXml(), Hkcu()));
    EXPECT_TRUE(messages.Messages().empty());
    KeyTree after;
    ASSERT_TRUE(regtest::ReadTree(key, after));
    EXPECT_TRUE(before == after);
}

TEST_F(SnapshotTest, MultiStringsRunOverLines)
{
    const std::string key = Sub("Multi");
    ASSERT_TRUE(regtest::SetRaw(key, "ab", REG_MULTI_SZ, Bytes({'a', 0, 'b', 0, 0})));
    ASSERT_TRUE(regtest::SetRaw(key, "gap", REG_MULTI_SZ, Bytes({'a', 0, 0, 'b', 0, 0})));
    ASSERT_TRUE(Export(Hkcu("Multi"), RegXml()));
    // An empty string in the middle would make an empty line, which the reader skips: its
    // line ends go as character references instead, on one line.
    EXPECT_EQ(SnapshotText(Hkcu("Multi"), {{1, "<v name=\"ab\" value=\"a\r\nb\" type=\"REG_MULTI_SZ\"/>"},
                                          {1, "<v name=\"gap\" value=\"a&#13;&#10;&#13;&#10;b\" type=\"REG_MULTI_SZ\"/>"}}),
              FileText(RegXml()));

    ASSERT_TRUE(CRegistry().DeleteKey(HKEY_CURRENT_USER, Sub(), "Multi"));
    EXPECT_TRUE(Import(RegXml(), Hkcu()));
    RawValue raw;
    ASSERT_TRUE(regtest::GetRaw(key, "ab", raw));
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), raw.type);
    EXPECT_EQ(Bytes({'a', 0, 'b', 0, 0}), raw.data);
    ASSERT_TRUE(regtest::GetRaw(key, "gap", raw));
    EXPECT_EQ(Bytes({'a', 0, 0, 'b', 0, 0}), raw.data);

    // A file written before that, with the empty line, reads as it always did.
    ASSERT_TRUE(CRegistry().DeleteKey(HKEY_CURRENT_USER, Sub(), "Multi"));
    EXPECT_TRUE(ImportText(SnapshotText(Hkcu("Multi"), {{1, "<v name=\"gap\" value=\"a\r\n\r\nb\" type=\"REG_MULTI_SZ\"/>"}})));
    ASSERT_TRUE(regtest::GetRaw(key, "gap", raw));
    EXPECT_EQ(Bytes({'a', 0, 'b', 0, 0}), raw.data);
}

TEST_F(SnapshotTest, UnnamedValueIsWrittenAsDefault)
{
    ASSERT_TRUE(regtest::SetRaw(Sub("U\\Set"), nullptr, REG_SZ, Sz("unnamed")));
    ASSERT_TRUE(regtest::SetRaw(Sub("U\\Set"), "z", REG_SZ, Sz("1")));
    ASSERT_TRUE(regtest::SetRaw(Sub("U\\Dword"), nullptr, REG_DWORD, Bytes({10, 0, 0, 0})));
    ASSERT_TRUE(regtest::SetRaw(Sub("U\\NotSet"), "z", REG_SZ, Sz("1")));
    ASSERT_TRUE(Export(Hkcu("U"), RegXml()));
    // Subkeys come in the system's enumeration order (sorted by name here).
    EXPECT_EQ(SnapshotText(Hkcu("U"), {{1, "<k name=\"Dword\">"},
                                       {2, "<v name=\"(Default)\" value=\"0x0000000a (10)\" type=\"REG_DWORD\"/>"},
                                       {1, "</k>"},
                                       {1, "<k name=\"NotSet\">"},
                                       {2, "<v name=\"z\" value=\"1\"/>"},
                                       {1, "</k>"},
                                       {1, "<k name=\"Set\">"},
                                       {2, "<v name=\"(Default)\" value=\"unnamed\"/>"},
                                       {2, "<v name=\"z\" value=\"1\"/>"},
                                       {1, "</k>"}}),
              FileText(RegXml()));
    KeyTree before, after;
    ASSERT_TRUE(regtest::ReadTree(Sub("U"), before));
    ASSERT_TRUE(CRegistry().DeleteKey(HKEY_CURRENT_USER, Sub(), "U"));
    EXPECT_TRUE(Import(RegXml(), Hkcu()));
    ASSERT_TRUE(regtest::ReadTree(Sub("U"), after));
    EXPECT_TRUE(before == after);
}

TEST_F(SnapshotTest, ImportReadsTypesAndToleratesShortNumbers)
{
    CMessageRecorder messages;
    EXPECT_TRUE(ImportText(SnapshotText(Hkcu("T"), {
        {1, "<v name=\"plain\" value=\"text\"/>"},
        {1, "<v name=\"lower\" value=\"0x0000000a (10)\" type=\"reg_dword\"/>"},
        {1, "<v name=\"short\" value=\"0x0000000\" type=\"REG_DWORD\"/>"},
        {1, "<v name=\"tiny\" value=\"0x1\" type=\"REG_DWORD\"/>"},
        {1, "<v name=\"q\" value=\"0xff\" type=\"REG_QWORD\"/>"},
        {1, "<v name=\"odd\" value=\"1\" type=\"REG_BINARY\"/>"},
        {1, "<v name=\"after\" value=\"still here\" type=\"REG_EXPAND_SZ\"/>"},
        {1, "<!-- ignored --><x name=\"ignored\"/>"},
        {1, "<v name=\"attrs\" other=\"ignored\" value=\"v\"/>"},
    })));
    const struct {
        const char* name;
        DWORD type;
        std::string data;
    } expected[] = {
        {"plain", REG_SZ, Sz("text")},
        {"lower", REG_DWORD, Bytes({10, 0, 0, 0})},
        {"short", REG_DWORD, Bytes({0, 0, 0, 0})},
        {"tiny", REG_DWORD, Bytes({0, 0, 0, 0x10})},
        {"q", REG_QWORD, Bytes({0, 0, 0, 0, 0, 0, 0, 0xff})},
        {"after", REG_EXPAND_SZ, Sz("still here")},
        {"attrs", REG_SZ, Sz("v")},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        RawValue raw;
        ASSERT_TRUE(regtest::GetRaw(Sub("T"), e.name, raw));
        EXPECT_EQ(e.type, raw.type);
        EXPECT_EQ(e.data, raw.data);
    }
    // The one-character binary text cannot be written: told, and the import went on.
    EXPECT_EQ((std::vector<std::string>{"couldn't set value odd"}), messages.Messages());
    RawValue raw;
    EXPECT_FALSE(regtest::GetRaw(Sub("T"), "odd", raw));
}

TEST_F(SnapshotTest, KeyWithoutNamePopsTheEnclosingKey)
{
    CMessageRecorder messages;
    EXPECT_TRUE(ImportText(SnapshotText(Hkcu(), {
        {1, "<k name=\"A\">"},
        {2, "<k>"},
        {2, "</k>"},
        {1, "<v name=\"w\" value=\"1\"/>"},
        {1, "</k>"},
    })));
    RawValue raw;
    EXPECT_TRUE(regtest::GetRaw(Sub(), "w", raw));
    EXPECT_FALSE(regtest::GetRaw(Sub("A"), "w", raw));
    EXPECT_TRUE(testsupport::KeyExists(HKEY_CURRENT_USER, Sub("A")));
}

TEST_F(SnapshotTest, ParseErrorIsShownAndKeepsWhatWasSet)
{
    CMessageRecorder messages;
    std::string text = SnapshotText(Hkcu("P"), {{1, "<v name=\"before\" value=\"1\"/>"},
                                               {1, "<"},
                                               {1, "<v name=\"after\" value=\"2\"/>"}});
    EXPECT_TRUE(ImportText(text));
    const int errorLine = static_cast<int>(testsupport::SplitKeyPath(Hkcu("P")).size()) + 3;
    EXPECT_EQ((std::vector<std::string>{"Parse error in line " + std::to_string(errorLine) +
                                        " : ('<' symbol not allowed at the end of a line)"}),
              messages.Messages());
    RawValue raw;
    EXPECT_TRUE(regtest::GetRaw(Sub("P"), "before", raw));
    EXPECT_FALSE(regtest::GetRaw(Sub("P"), "after", raw));
}

TEST_F(SnapshotTest, MissingFileImportsNothing)
{
    CMessageRecorder messages;
    EXPECT_TRUE(Import(m_dir.Sub("gibtsnicht.xml"), Hkcu()));
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(SnapshotTest, KeyThatCannotBeCreatedStopsTheImport)
{
    HKEY volatileKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, Sub("Fluechtig").c_str(), 0, nullptr,
                                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr));
    RegCloseKey(volatileKey);
    CMessageRecorder messages;
    EXPECT_FALSE(ImportText(SnapshotText(Hkcu("Fluechtig"), {{1, "<k name=\"Kind\">"},
                                                             {1, "</k>"},
                                                             {1, "<v name=\"later\" value=\"1\"/>"}})));
    EXPECT_EQ((std::vector<std::string>{"couldn't create key " + Hkcu("Fluechtig\\Kind")}), messages.Messages());
    RawValue raw;
    EXPECT_FALSE(regtest::GetRaw(Sub("Fluechtig"), "later", raw));
}

// Outside input must not choose where the registry is written.
TEST_F(SnapshotTest, ImportWritesOnlyBelowTheAllowedRoot)
{
    CMessageRecorder messages;
    const std::string outside = m_key.SubKey() + "_Fremd";   // a sibling of the allowed root
    testsupport::DeleteHkcuTree(outside);
    const std::vector<std::string> levels = testsupport::SplitKeyPath(Hkcu());
    std::string text = kDeclaration;
    // Values in the keys on the way down are passed over.
    text += " <k name=\"HKEY_CURRENT_USER\">\r\n  <v name=\"InjectedRoot\" value=\"x\"/>\r\n";
    text += "  <k name=\"Software\">\r\n   <v name=\"InjectedSoftware\" value=\"x\"/>\r\n";
    text += "   <k name=\"OrbanaTests\">\r\n";
    text += "    <k name=\"" + levels[3] + "\">\r\n";
    text += "     <k name=\"" + levels[4] + "\">\r\n      <v name=\"ok\" value=\"1\"/>\r\n     </k>\r\n";
    text += "     <k name=\"" + levels[4] + "_Fremd\">\r\n      <v name=\"bad\" value=\"1\"/>\r\n     </k>\r\n";
    text += "     <k name=\"" + levels[4] + "\">\r\n      <v name=\"late\" value=\"1\"/>\r\n     </k>\r\n";
    text += "    </k>\r\n   </k>\r\n  </k>\r\n </k>\r\n";
    EXPECT_FALSE(ImportText(text));
    EXPECT_EQ((std::vector<std::string>{"couldn't create key HKEY_CURRENT_USER\\" + outside}), messages.Messages());
    RawValue raw;
    EXPECT_TRUE(regtest::GetRaw(Sub(), "ok", raw));
    EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, outside));
    EXPECT_FALSE(regtest::GetRaw(Sub(), "late", raw));   // the import stopped
    EXPECT_FALSE(regtest::GetRaw("", "InjectedRoot", raw));
    EXPECT_FALSE(regtest::GetRaw("Software", "InjectedSoftware", raw));

    // Another root, or a path that only shares a prefix of a name, is outside as well.
    const struct {
        const char* label;
        std::string path;
    } cases[] = {
        {"other root", "HKEY_LOCAL_MACHINE\\Software\\OrbanaTestsFremd"},
        {"name prefix", Hkcu() + "x"},
        {"unknown root", "HKEY_NOWHERE\\Software"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CMessageRecorder fresh;
        EXPECT_FALSE(ImportText(SnapshotText(c.path, {{1, "<v name=\"bad\" value=\"1\"/>"}})));
        EXPECT_EQ(1u, fresh.Messages().size());
    }
    EXPECT_FALSE(testsupport::KeyExists(HKEY_LOCAL_MACHINE, "Software\\OrbanaTestsFremd"));
    EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, Sub() + "x"));

    // The same tree in other letter case and with a doubled backslash is still inside.
    CMessageRecorder fresh;
    std::string upper = Hkcu();
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(ImportText(SnapshotText(upper, {{1, "<k name=\"\\Inner\">"}, {1, "</k>"},
                                                {1, "<v name=\"case\" value=\"1\"/>"}})));
    EXPECT_TRUE(fresh.Messages().empty());
    EXPECT_TRUE(regtest::GetRaw(Sub(), "case", raw));
    EXPECT_TRUE(testsupport::KeyExists(HKEY_CURRENT_USER, Sub("Inner")));
    testsupport::DeleteHkcuTree(outside);
}

TEST_F(SnapshotTest, CancelledExportLeavesThePreviousFile)
{
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(regtest::SetRaw(Sub("Viele\\K" + std::to_string(i)), "v", REG_SZ, Sz("x")));
    ASSERT_TRUE(testsupport::WriteFileBytes(RegXml(), "previous snapshot"));
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_FALSE(Export(Hkcu("Viele"), RegXml()));
    // The cancel point took the key press (translating it queued its character).
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ("previous snapshot", FileText(RegXml()));
    EXPECT_EQ((std::vector<std::string>{"reg.xml"}), DirectoryListing());

    // Another waiting message is dispatched and the export goes on.
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 7, 0, 0));
    EXPECT_TRUE(Export(Hkcu("Viele"), RegXml()));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_NE("previous snapshot", FileText(RegXml()));
    EXPECT_EQ((std::vector<std::string>{"reg.xml"}), DirectoryListing());
}

TEST_F(SnapshotTest, FailedWriteLeavesThePreviousFile)
{
    ASSERT_TRUE(regtest::SetRaw(Sub("W"), "v", REG_SZ, Sz("x")));
    ASSERT_TRUE(testsupport::WriteFileBytes(RegXml(), "previous snapshot"));

    // The temporary file cannot be made (a folder stands in its place).
    const std::string temporary = RegXml().substr(0, RegXml().size() - 1) + "~";
    ASSERT_TRUE(CreateDirectoryA(temporary.c_str(), nullptr));
    EXPECT_FALSE(Export(Hkcu("W"), RegXml()));
    EXPECT_EQ("previous snapshot", FileText(RegXml()));
    ASSERT_TRUE(RemoveDirectoryA(temporary.c_str()));

    // The snapshot cannot be replaced (held open without sharing): the temporary file goes.
    HANDLE held = CreateFileA(RegXml().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(Export(Hkcu("W"), RegXml()));
    CloseHandle(held);
    EXPECT_EQ("previous snapshot", FileText(RegXml()));
    EXPECT_EQ((std::vector<std::string>{"reg.xml"}), DirectoryListing());

    EXPECT_EQ((std::vector<std::string>{"reg.xml"}), DirectoryListing());

    // The writer can be reused for the next, successful export.
    XMLlib::XmlWriter writer;
    writer.SetFileName(RegXml().c_str());
    EXPECT_TRUE(CRegistry::ExportKey(writer, Hkcu("W").c_str()));
    EXPECT_EQ(RegXml(), writer.GetFileName().str());
    writer.Close();
    EXPECT_EQ(SnapshotText(Hkcu("W"), {{1, "<v name=\"v\" value=\"x\"/>"}}), FileText(RegXml()));
}

TEST_F(SnapshotTest, ExportIntoAnAlreadyOpenWriterAppends)
{
    ASSERT_TRUE(regtest::SetRaw(Sub("O"), "v", REG_SZ, Sz("x")));
    XMLlib::XmlWriter writer;
    writer.SetFileName(RegXml().c_str());
    ASSERT_TRUE(writer.Write("<!-- caller's own start -->\r\n"));
    EXPECT_TRUE(CRegistry::ExportKey(writer, Hkcu("O").c_str()));
    writer.Close();
    const std::string expected = SnapshotText(Hkcu("O"), {{1, "<v name=\"v\" value=\"x\"/>"}});
    EXPECT_EQ(std::string(kDeclaration) + "<!-- caller's own start -->\r\n" + expected.substr(strlen(kDeclaration)),
              FileText(RegXml()));
    EXPECT_EQ((std::vector<std::string>{"reg.xml"}), DirectoryListing());
}

namespace {

// Varied trees of every type the file restores exactly.
class CTreeMaker {
public:
    explicit CTreeMaker(unsigned seed) : m_random(seed) {}

    KeyTree Make(int depth)
    {
        KeyTree tree;
        const int values = Pick(0, 6);
        for (int i = 0; i < values; ++i)
            tree.values[Name(i)] = Value();
        if (Pick(0, 3) == 0)
            tree.values[""] = Pick(0, 1) ? RawValue{REG_SZ, Sz(Text(0, 12))} : RawValue{REG_DWORD, Raw(4)};
        if (depth > 0) {
            const int children = Pick(0, 4);
            for (int i = 0; i < children; ++i)
                tree.subkeys[Name(i)] = Make(depth - 1);
        }
        return tree;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    char Character()
    {
        static const char extra[] = "&\"<>' =\t\xE4\xF6\xFC\xC4\xD6\xDC\xDF\x80\xE9";
        if (Pick(0, 4) == 0)
            return extra[Pick(0, static_cast<int>(sizeof(extra)) - 2)];
        return static_cast<char>(Pick(0x20, 0x7e));
    }
    std::string Text(int low, int high)
    {
        std::string s;
        const int length = Pick(low, high);
        for (int i = 0; i < length; ++i) {
            char c = Character();
            s += c == '\\' ? '/' : c;
        }
        return s;
    }
    // Unique among siblings whatever the letter case; no backslash, never "(Default)".
    std::string Name(int index)
    {
        std::string name = Text(1, 10);
        while (!name.empty() && name.back() == ' ')
            name.back() = '_';
        return name + "#" + std::to_string(index);
    }
    std::string Raw(int length)
    {
        std::string s;
        for (int i = 0; i < length; ++i)
            s.push_back(static_cast<char>(Pick(0, 255)));
        return s;
    }
    RawValue Value()
    {
        switch (Pick(0, 8)) {
        case 0: return {REG_SZ, Sz(Text(0, 20))};
        case 1: return {REG_EXPAND_SZ, Sz("%" + Text(1, 8) + "%")};
        case 2: return {REG_BINARY, Raw(Pick(1, 12))};
        case 3: return {REG_DWORD, Raw(4)};
        case 4: return {REG_QWORD, Raw(8)};
        case 5: {
            std::string data;
            const int strings = Pick(1, 3);
            for (int i = 0; i < strings; ++i)
                data += Sz(Text(1, 8));
            return {REG_MULTI_SZ, data + '\0'};
        }
        case 6: return {REG_RESOURCE_LIST, Raw(Pick(1, 6))};
        case 7: return {REG_RESOURCE_REQUIREMENTS_LIST, Raw(Pick(1, 6))};
        default: return {REG_SZ, Sz("")};
        }
    }

    std::mt19937 m_random;
};

}  // namespace

TEST_F(SnapshotTest, GeneratedTreesRoundTrip)
{
    CMessageRecorder messages;
    unsigned seed = 7919;
    for (int round = 0; round < 6; ++round) {
        KeyTree tree;
        do
            tree = CTreeMaker(++seed).Make(3);
        while (tree.subkeys.empty());
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(regtest::WriteTree(Sub("Src"), tree));
        KeyTree before;
        ASSERT_TRUE(regtest::ReadTree(Sub("Src"), before));
        ASSERT_TRUE(before == tree);

        ASSERT_TRUE(Export(Hkcu("Src"), RegXml()));
        ASSERT_TRUE(CRegistry().DeleteKey(HKEY_CURRENT_USER, Sub(), "Src"));
        ASSERT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, Sub("Src")));
        EXPECT_TRUE(Import(RegXml(), Hkcu()));
        KeyTree after;
        ASSERT_TRUE(regtest::ReadTree(Sub("Src"), after));
        EXPECT_TRUE(before == after) << regtest::CountKeys(before) << " keys; file:\n" << FileText(RegXml());
        EXPECT_TRUE(messages.Messages().empty());
        ASSERT_TRUE(CRegistry().DeleteKey(HKEY_CURRENT_USER, Sub(), "Src"));
    }
}

// The import tells a file read to the end from one it could not open or read,
// one it stopped on, one cut short and one whose keys it could not write.
TEST_F(SnapshotTest, ImportTellsHowFarItGot)
{
    const std::string whole = SnapshotText(Hkcu("R"), {{1, "<v name=\"a\" value=\"1\"/>"}});
    const std::string broken = SnapshotText(Hkcu("R"), {{1, "<v name=\"a\" value=\"1\"/>"}, {1, "<"}});
    const std::string cut = whole.substr(0, whole.find("</k>"));
    struct Case { const char* label; std::string text; bool hold; const char* allowed; CImportOutcome outcome; };
    const Case cases[] = {
        {"read to the end", whole, false, nullptr, CImportOutcome::Complete},
        {"missing", std::string(), false, nullptr, CImportOutcome::FileNotRead},
        {"held open by another program", whole, true, nullptr, CImportOutcome::FileNotRead},
        {"a parse error", broken, false, nullptr, CImportOutcome::ParseError},
        {"cut short with keys open", cut, false, nullptr, CImportOutcome::CutShort},
        {"outside the allowed root", whole, false, "HKEY_CURRENT_USER\\Software\\Anderswo", CImportOutcome::KeyRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CMessageRecorder messages;
        const std::string file = m_dir.Sub("outcome.xml");
        DeleteFileA(file.c_str());
        if (!c.text.empty()) {
            ASSERT_TRUE(testsupport::WriteFileBytes(file, c.text));
        }
        HANDLE held = c.hold ? CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                             : INVALID_HANDLE_VALUE;
        ASSERT_EQ(c.hold, held != INVALID_HANDLE_VALUE);
        XMLlib::XmlReader reader;
        CImportOutcome outcome = CImportOutcome::Complete;
        testsupport::CBoxImportReport boxes;
        // The outcome tells more than the result.
        static_cast<void>(
            CRegistry::ImportKeys(reader, file.c_str(), c.allowed ? c.allowed : Hkcu().c_str(), boxes, &outcome));
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_EQ(static_cast<int>(c.outcome), static_cast<int>(outcome));
    }
}

// A complete export keeps the file it replaces under the name given; the first
// one has nothing to keep. An incomplete image never replaces the target.
TEST_F(SnapshotTest, ExportKeepsThePreviousGeneration)
{
    ASSERT_TRUE(CRegistry().SetStringValue(HKEY_CURRENT_USER, Sub("G"), "v", "eins"));
    CSnapshotPlacement placement;
    placement.previousGeneration = m_dir.Sub("reg.old").c_str();
    placement.incompleteImage = m_dir.Sub("reg.new").c_str();
    auto exportWith = [&](CExportOutcome& outcome) {
        XMLlib::XmlWriter writer;
        writer.SetFileName(RegXml().c_str());
        const bool ok = CRegistry::ExportKey(writer, Hkcu("G").c_str(), &outcome, placement);
        writer.Close();
        return ok;
    };
    CExportOutcome outcome = CExportOutcome::KeyMissing;
    ASSERT_TRUE(exportWith(outcome));
    EXPECT_EQ(static_cast<int>(CExportOutcome::Complete), static_cast<int>(outcome));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_dir.Sub("reg.old").c_str()));
    const std::string first = FileText(RegXml());

    ASSERT_TRUE(CRegistry().SetStringValue(HKEY_CURRENT_USER, Sub("G"), "v", "zwei"));
    ASSERT_TRUE(exportWith(outcome));
    EXPECT_EQ(first, FileText(m_dir.Sub("reg.old")));
    EXPECT_NE(first, FileText(RegXml()));
    EXPECT_EQ((std::vector<std::string>{"reg.old", "reg.xml"}), DirectoryListing());
}

// A bare root name exports the root's tree; the predefined root is not the
// export's to close and stays usable.
TEST_F(SnapshotTest, BareRootNameExportsTheRootAndLeavesItOpen)
{
    ASSERT_TRUE(Export("HKEY_CURRENT_CONFIG", RegXml()));
    EXPECT_EQ(0u, FileText(RegXml()).find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n <k name=\"HKEY_CURRENT_CONFIG\">"));
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_CONFIG, "", 0, KEY_READ, &key));
    if (key)
        RegCloseKey(key);
    EXPECT_TRUE(CRegistry().SetStringValue(HKEY_CURRENT_USER, Sub("Danach"), "v", "1"));
}

// The import shows nothing itself: each text goes to the caller's report, as the kind it is,
// and with a report that keeps the texts no box appears.
TEST_F(SnapshotTest, ImportTellsItsReportAndShowsNothing)
{
    enum class Kind { Key, Value, Parse };
    const std::string outside = m_key.FullPath() + "Fremd";
    const struct {
        const char* name;
        std::string text;
        std::string allowed;
        Kind kind;
        std::string message;   // the start of the one text reported
        CImportOutcome outcome;
    } cases[] = {
        {"key outside the allowed one", SnapshotText(outside, {}), Hkcu(), Kind::Key,
         "couldn't create key " + outside, CImportOutcome::KeyRefused},
        {"value without bytes", SnapshotText(Hkcu(), {{1, "<v name=\"kurz\" value=\"1\" type=\"REG_BINARY\"/>"}}),
         Hkcu(), Kind::Value, "couldn't set value kurz", CImportOutcome::ValueRefused},
        {"parse error", SnapshotText(Hkcu(), {{1, "<v name=\"x\" value=\"1\"/><"}}), Hkcu(), Kind::Parse,
         "Parse error in line ", CImportOutcome::ParseError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMessageRecorder messages;
        ASSERT_TRUE(testsupport::WriteFileBytes(m_dir.Sub("in.xml"), c.text));
        testsupport::CRecordingImportReport report;
        XMLlib::XmlReader reader;
        CImportOutcome outcome = CImportOutcome::Complete;
        // The outcome tells more than the result.
        static_cast<void>(CRegistry::ImportKeys(reader, m_dir.Sub("in.xml").c_str(), c.allowed.c_str(), report, &outcome));
        EXPECT_EQ(static_cast<int>(c.outcome), static_cast<int>(outcome));
        ASSERT_EQ(1u, report.texts.size());
        EXPECT_EQ(0u, report.texts[0].rfind(c.message, 0)) << report.texts[0];
        EXPECT_EQ(c.kind == Kind::Key ? 1 : 0, report.keysRefused);
        EXPECT_EQ(c.kind == Kind::Value ? 1 : 0, report.valuesRefused);
        EXPECT_EQ(c.kind == Kind::Parse ? 1 : 0, report.parseErrors);
        EXPECT_TRUE(messages.Messages().empty());
    }
}
