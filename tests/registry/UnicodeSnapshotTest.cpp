// Names and texts outside the ANSI code page in the reg.xml snapshot: written as
// UTF-8, read back through the wide registry functions unchanged, and a subkey
// the export cannot read marking the image incomplete.
#include <gtest/gtest.h>

#include <aclapi.h>

#include <map>

#include "RegistryTestSupport.h"
#include "common/TestSupport.h"
#include "common/ImportReports.h"
#include "registry/Registry.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

using regtest::CMessageRecorder;
using regtest::FileText;
using testsupport::CTempDir;
using testsupport::CTestKey;

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// The test's own conversion, independent of the code under test.
std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

std::string WideBytes(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// REG_SZ data as the wide functions store it: UTF-16 with its terminating zero.
std::string WideSz(const std::string& utf8)
{
    return WideBytes(Wide(utf8) + L'\0');
}

struct WideValue {
    DWORD type = 0;
    std::string data;
    bool operator==(const WideValue& other) const { return type == other.type && data == other.data; }
};

// A key tree as the wide functions see it.
struct WideTree {
    std::map<std::wstring, WideValue> values;   // L"" for the unnamed value
    std::map<std::wstring, WideTree> subkeys;
    bool operator==(const WideTree& other) const { return values == other.values && subkeys == other.subkeys; }
};

bool ReadWideTree(HKEY parent, const std::wstring& subKey, WideTree& tree)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    tree = WideTree();
    bool ok = true;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        std::string data(1 << 16, '\0');
        DWORD nameSize = 16384, dataSize = static_cast<DWORD>(data.size()), type = 0;
        const LONG status = RegEnumValueW(key, index, name, &nameSize, nullptr, &type,
                                          reinterpret_cast<BYTE*>(&data[0]), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS) {
            ok = false;
            break;
        }
        data.resize(dataSize);
        tree.values[std::wstring(name, nameSize)] = WideValue{type, data};
    }
    for (DWORD index = 0; ok; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        const LONG status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        const std::wstring child(name, length);
        ok = status == ERROR_SUCCESS && ReadWideTree(key, child, tree.subkeys[child]);
    }
    RegCloseKey(key);
    return ok;
}

bool ReadWideTree(const std::string& subKey, WideTree& tree)
{
    return ReadWideTree(HKEY_CURRENT_USER, Wide(subKey), tree);
}

// Sets one value below HKCU\subKey (path and name in UTF-8), creating the key.
bool SetWide(const std::string& subKey, const std::string& name, DWORD type, const std::string& data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(subKey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring wideName = Wide(name);
    const LONG status = RegSetValueExW(key, name.empty() ? nullptr : wideName.c_str(), 0, type,
                                       reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// The path elements a snapshot of keyPath begins with (after the declaration).
std::string PathStartTags(const std::string& keyPath)
{
    const std::vector<std::string> levels = testsupport::SplitKeyPath(keyPath);
    std::string text;
    for (size_t i = 0; i < levels.size(); ++i)
        text += std::string(i + 1, ' ') + "<k name=\"" + levels[i] + "\">\r\n";
    return text;
}

std::string PathEndTags(const std::string& keyPath)
{
    std::string text;
    for (size_t i = testsupport::SplitKeyPath(keyPath).size(); i > 0; --i)
        text += std::string(i, ' ') + "</k>\r\n";
    return text;
}

// A snapshot of `from` made into one of `to`: the path elements are swapped, the content stays.
bool Rebase(const std::string& text, const std::string& from, const std::string& to, std::string& rebased)
{
    const std::string head = std::string(kDeclaration) + PathStartTags(from);
    const std::string tail = PathEndTags(from);
    if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    // The reader does not look at the indentation, so the content is taken as it is.
    const std::string content = text.substr(head.size(), text.size() - head.size() - tail.size());
    rebased = std::string(kDeclaration) + PathStartTags(to) + content + PathEndTags(to);
    return true;
}

class UnicodeSnapshotTest : public ::testing::Test {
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
        const bool ok = CRegistry::ExportKey(writer, keyPath.c_str());
        writer.Close();
        return ok;
    }
    bool Import(const std::string& file, const std::string& allowedRoot)
    {
        XMLlib::XmlReader reader;
        testsupport::CBoxImportReport boxes;
        return CRegistry::ImportKeys(reader, file.c_str(), allowedRoot.c_str(), boxes);
    }

    CTestKey m_key;
    CTempDir m_dir;
};

}  // namespace

// Key names, value names and texts with characters outside code page 1252 (and some
// inside it) are written as their UTF-8 bytes and come back equal.
TEST_F(UnicodeSnapshotTest, NamesAndTextsRoundTripAsUtf8)
{
    const struct {
        const char* key;     // below the exported key, UTF-8
        const char* name;    // "" for the unnamed value
        DWORD type;
        std::string data;    // as stored (UTF-16 for the string types)
        const char* line;    // the value's line in the file, without indentation
    } cases[] = {
        {"\xF0\x9F\x8C\x8E Welt", "W\xC3\xA4hrung \xE2\x82\xAC", REG_SZ, WideSz("z\xC5\x82oty"),
         "<v name=\"W\xC3\xA4hrung \xE2\x82\xAC\" value=\"z\xC5\x82oty\"/>"},
        {"\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k", "Kunde", REG_SZ, WideSz("\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k"),
         "<v name=\"Kunde\" value=\"\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k\"/>"},
        {"Emoji", "\xF0\x9F\x98\x80", REG_EXPAND_SZ, WideSz("%TEMP%\\\xF0\x9F\x98\x80 & <x>"),
         "<v name=\"\xF0\x9F\x98\x80\" value=\"%TEMP%\\\xF0\x9F\x98\x80 &amp; &lt;x>\" type=\"REG_EXPAND_SZ\"/>"},
        {"Liste", "St\xC3\xA4" "dte", REG_MULTI_SZ,
         WideBytes(Wide("Gda\xC5\x84sk") + L'\0' + Wide("Praha \xE2\x80\x93 Brno") + L'\0' + L'\0'),
         "<v name=\"St\xC3\xA4" "dte\" value=\"Gda\xC5\x84sk\r\nPraha \xE2\x80\x93 Brno\" type=\"REG_MULTI_SZ\"/>"},
        {"Standard", "", REG_SZ, WideSz("\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC"),
         "<v name=\"(Default)\" value=\"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC\"/>"},
        {"Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "\xC3\x9C" "berweisung", REG_SZ, WideSz("F\xC3\xBCr \xE2\x82\xAC 5"),
         "<v name=\"\xC3\x9C" "berweisung\" value=\"F\xC3\xBCr \xE2\x82\xAC 5\"/>"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE8\xAA\x9E", REG_DWORD, std::string("\x2a\0\0\0", 4),
         "<v name=\"\xE8\xAA\x9E\" value=\"0x0000002a (42)\" type=\"REG_DWORD\"/>"},
        // A lone surrogate has no UTF-8 form: it travels in the three-byte form of its number.
        {"Einzeln", "halb", REG_SZ, WideBytes(std::wstring(L"a") + wchar_t(0xD83C) + L"b" + L'\0'),
         "<v name=\"halb\" value=\"a\xED\xA0\xBC" "b\"/>"},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(SetWide(Sub("Uni\\") + c.key, c.name, c.type, c.data)) << c.key;
    WideTree before;
    ASSERT_TRUE(ReadWideTree(Sub("Uni"), before));
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), before.subkeys.size());

    ASSERT_TRUE(Export(Hkcu("Uni"), RegXml()));
    const std::string file = FileText(RegXml());
    const std::string indent(testsupport::SplitKeyPath(Hkcu("Uni")).size() + 1, ' ');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_NE(std::string::npos, file.find("\r\n" + indent + "<k name=\"" + c.key + "\">\r\n"));
        EXPECT_NE(std::string::npos, file.find("\r\n" + indent + " " + c.line + "\r\n"));
    }
    // Nothing became the ANSI default character.
    EXPECT_EQ(std::string::npos, file.find('?', strlen(kDeclaration))) << file;

    CMessageRecorder messages;
    ASSERT_TRUE(CRegistry().DeleteKey(HKEY_CURRENT_USER, Sub(), "Uni"));
    EXPECT_TRUE(Import(RegXml(), Hkcu()));
    EXPECT_TRUE(messages.Messages().empty());
    WideTree after;
    ASSERT_TRUE(ReadWideTree(Sub("Uni"), after));
    EXPECT_TRUE(before == after) << file;
}

// Real data nobody here wrote: the prefix's own international settings, whose subkey is
// named with three globes.
TEST_F(UnicodeSnapshotTest, InternationalSettingsOfThePrefixRoundTrip)
{
    const std::string source = "Control Panel\\International";
    const std::string globes = "\xF0\x9F\x8C\x8E\xF0\x9F\x8C\x8F\xF0\x9F\x8C\x8D";
    WideTree original;
    ASSERT_TRUE(ReadWideTree(source, original));
    ASSERT_TRUE(original.subkeys.count(Wide(globes))) << "the prefix lacks the subkey this test reads";

    ASSERT_TRUE(Export("HKEY_CURRENT_USER\\" + source, RegXml()));
    const std::string file = FileText(RegXml());
    EXPECT_NE(std::string::npos, file.find("<k name=\"" + globes + "\""));

    std::string rebased;
    ASSERT_TRUE(Rebase(file, "HKEY_CURRENT_USER\\" + source, Hkcu("International"), rebased)) << file;
    ASSERT_TRUE(testsupport::WriteFileBytes(m_dir.Sub("in.xml"), rebased));
    CMessageRecorder messages;
    EXPECT_TRUE(Import(m_dir.Sub("in.xml"), Hkcu()));
    EXPECT_TRUE(messages.Messages().empty());
    WideTree copy;
    ASSERT_TRUE(ReadWideTree(Sub("International"), copy));
    EXPECT_TRUE(original == copy);
    EXPECT_TRUE(copy.subkeys.count(Wide(globes)));
}

// Bytes in the file that are not UTF-8 never make a backslash, so a name cannot reach
// another key; a backslash that is in the file is treated as before (a level separator
// inside the allowed root).
TEST_F(UnicodeSnapshotTest, NoBackslashFromBytesThatAreNotUtf8)
{
    // An overlong form of the backslash, a fullwidth reverse solidus (which a best-fit
    // mapping would turn into one), and a cut sequence.
    const std::string text = std::string(kDeclaration) + PathStartTags(Hkcu()) +
                             std::string(testsupport::SplitKeyPath(Hkcu()).size() + 1, ' ') +
                             "<k name=\"a\xC1\x9C" "b\xEF\xBC\xBC" "c\xE0\x81\x9C\">\r\n" +
                             std::string(testsupport::SplitKeyPath(Hkcu()).size() + 2, ' ') + "<v name=\"x\xC1\x9C\" value=\"1\"/>\r\n" +
                             std::string(testsupport::SplitKeyPath(Hkcu()).size() + 1, ' ') + "</k>\r\n" + PathEndTags(Hkcu());
    ASSERT_TRUE(testsupport::WriteFileBytes(m_dir.Sub("in.xml"), text));
    CMessageRecorder messages;
    EXPECT_TRUE(Import(m_dir.Sub("in.xml"), Hkcu()));
    EXPECT_TRUE(messages.Messages().empty());
    WideTree tree;
    ASSERT_TRUE(ReadWideTree(Sub(), tree));
    ASSERT_EQ(1u, tree.subkeys.size());
    const std::wstring name = tree.subkeys.begin()->first;
    EXPECT_EQ(std::wstring::npos, name.find(L'\\'));
    EXPECT_EQ(0u, name.find(L'a'));
    EXPECT_NE(std::wstring::npos, name.find(wchar_t(0xFF3C)));
    ASSERT_EQ(1u, tree.subkeys.begin()->second.values.size());
    EXPECT_EQ(std::wstring::npos, tree.subkeys.begin()->second.values.begin()->first.find(L'\\'));
    EXPECT_TRUE(tree.subkeys.begin()->second.subkeys.empty());
}

// A tree whose names and texts are all in code page 1252, written through the ANSI
// functions, exports byte for byte as the ANSI snapshot code wrote it (golden/cp1252-tree.xml
// was made by that code; ORB_WRITE_GOLDEN=<Windows path> writes what this build exports).
TEST_F(UnicodeSnapshotTest, CodePage1252TreeExportsAsBefore)
{
    const std::string key = Sub("Golden");
    std::string all;
    for (int c = 0x20; c <= 0xFF; ++c)
        all += static_cast<char>(c);
    for (size_t i = 0; i < all.size(); i += 16) {
        const std::string chunk = all.substr(i, 16);
        ASSERT_TRUE(regtest::SetRaw(key, ("n" + chunk).c_str(), REG_SZ,
                                    std::string(chunk.rbegin(), chunk.rend()) + '\0'));
    }
    // Names that the case-insensitive order puts between each other.
    const char* const names[] = {"\xC4pfel", "apfel", "Ab", "\xE4" "b", "ac", "Z\xFCrich", "\x8Cuvre", "\x80uro",
                                 "\xDF", "ss", "_x", "~y", "1", "(A"};
    for (const char* name : names) {
        ASSERT_TRUE(regtest::SetRaw(key, name, REG_SZ, std::string(name) + '\0'));
        std::string keyName(name);
        ASSERT_TRUE(regtest::SetRaw(key + "\\" + keyName, "v", REG_EXPAND_SZ, "%" + keyName + "%" + '\0'));
    }
    ASSERT_TRUE(regtest::SetRaw(key, nullptr, REG_SZ, std::string("Gr\xFC\xDF" "e \x80") + '\0'));
    ASSERT_TRUE(regtest::SetRaw(key, "Liste", REG_MULTI_SZ, std::string("\xC4\0\xD6\0\xDC\0\0", 7)));
    ASSERT_TRUE(regtest::SetRaw(key, "Zahl", REG_DWORD, std::string("\xE4\0\0\0", 4)));
    ASSERT_TRUE(regtest::SetRaw(key, "Bytes", REG_BINARY, std::string("\xE4\xF6\xFC", 3)));
    ASSERT_TRUE(regtest::SetRaw(key + "\\Leer \xE9", "x", REG_SZ, std::string("\0", 1)));

    ASSERT_TRUE(Export(Hkcu("Golden"), RegXml()));
    const std::string file = FileText(RegXml());
    const std::string head = std::string(kDeclaration) + PathStartTags(Hkcu("Golden"));
    const std::string tail = PathEndTags(Hkcu("Golden"));
    ASSERT_GT(file.size(), head.size() + tail.size());
    ASSERT_EQ(head, file.substr(0, head.size()));
    ASSERT_EQ(tail, file.substr(file.size() - tail.size()));
    // The content's indentation depends on the depth of the test key: compare it from the
    // first non-blank character of each line.
    std::string content;
    for (size_t start = head.size(); start < file.size() - tail.size();) {
        const size_t end = file.find("\r\n", start) + 2;
        const std::string line = file.substr(start, end - start);
        const size_t text = line.find_first_not_of(' ');
        content += std::to_string(text) + "|" + line.substr(text);
        start = end;
    }
    if (const char* out = getenv("ORB_WRITE_GOLDEN")) {
        ASSERT_TRUE(testsupport::WriteFileBytes(out, content));
    }
    std::string golden;
    ASSERT_TRUE(testsupport::ReadFileBytes(testsupport::UnixToWinePath(REGISTRY_GOLDEN_DIR "/cp1252-tree.xml"), golden));
    // Indentation relative to the test key's own depth.
    const std::string depth = std::to_string(testsupport::SplitKeyPath(Hkcu("Golden")).size() + 1) + "|";
    EXPECT_EQ(0u, content.find(depth));
    EXPECT_EQ(golden, content);
}

// A subkey the export cannot open is left out and marks the image incomplete; everything
// else is still written.
TEST_F(UnicodeSnapshotTest, UnreadableSubkeyMarksTheImageIncomplete)
{
    ASSERT_TRUE(SetWide(Sub("Teil\\A"), "a", REG_SZ, WideSz("1")));
    ASSERT_TRUE(SetWide(Sub("Teil\\Gesperrt"), "g", REG_SZ, WideSz("2")));
    ASSERT_TRUE(SetWide(Sub("Teil\\Z\xC5\x82"), "z", REG_SZ, WideSz("3")));

    const std::wstring locked = Wide(Sub("Teil\\Gesperrt"));
    auto setDacl = [&locked](PACL dacl) {
        HKEY key = nullptr;
        LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, locked.c_str(), 0, WRITE_DAC, &key);
        if (status != ERROR_SUCCESS)
            return status;
        SECURITY_DESCRIPTOR sd;
        InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&sd, TRUE, dacl, FALSE);
        status = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd);
        RegCloseKey(key);
        return status;
    };

    // Complete first: the flag stays clear.
    {
        bool incomplete = false;
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, Wide(Sub("Teil")).c_str(), 0, KEY_READ, &key));
        XMLlib::XmlWriter writer;
        writer.SetFileName(m_dir.Sub("whole.xml").c_str());
        EXPECT_TRUE(CRegistry::ExportKeyTree(writer, "Teil", key, incomplete));
        writer.Close();
        RegCloseKey(key);
        EXPECT_FALSE(incomplete);
        EXPECT_NE(std::string::npos, FileText(m_dir.Sub("whole.xml")).find("<k name=\"Gesperrt\">"));
    }

    // An empty access list lets nobody read the key (its owner may still change the list).
    BYTE aclBuffer[64];
    PACL empty = reinterpret_cast<PACL>(aclBuffer);
    ASSERT_TRUE(InitializeAcl(empty, sizeof(aclBuffer), ACL_REVISION));
    ASSERT_EQ(ERROR_SUCCESS, setDacl(empty));
    HKEY probe = nullptr;
    const LONG denied = RegOpenKeyExW(HKEY_CURRENT_USER, locked.c_str(), 0, KEY_READ, &probe);
    if (denied == ERROR_SUCCESS)
        RegCloseKey(probe);
    ASSERT_EQ(ERROR_ACCESS_DENIED, denied) << "the fault did not happen: the key can still be read";

    bool incomplete = false;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, Wide(Sub("Teil")).c_str(), 0, KEY_READ, &key));
    XMLlib::XmlWriter writer;
    writer.SetFileName(RegXml().c_str());
    const bool written = CRegistry::ExportKeyTree(writer, "Teil", key, incomplete);
    writer.Close();
    RegCloseKey(key);
    EXPECT_TRUE(written);
    EXPECT_TRUE(incomplete);
    const std::string file = FileText(RegXml());
    EXPECT_EQ(std::string(kDeclaration) +
                  " <k name=\"Teil\">\r\n"
                  "  <k name=\"A\">\r\n"
                  "   <v name=\"a\" value=\"1\"/>\r\n"
                  "  </k>\r\n"
                  "  <k name=\"Z\xC5\x82\">\r\n"
                  "   <v name=\"z\" value=\"3\"/>\r\n"
                  "  </k>\r\n"
                  " </k>\r\n",
              file);

    // A null access list opens the key to everyone again, so that it can be removed.
    EXPECT_EQ(ERROR_SUCCESS, setDacl(nullptr));
}
