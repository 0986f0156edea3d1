// Every value the registry holds comes back from reg.xml with its type and bytes,
// and the import tells a whole snapshot from every way a file falls short of one.
#include <gtest/gtest.h>

#include <map>
#include <random>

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

struct Raw {
    DWORD type = 0;
    std::string data;
    bool operator==(const Raw& o) const { return type == o.type && data == o.data; }
};

// A key tree as the wide functions hold it; L"" names the unnamed value.
struct Tree {
    std::map<std::wstring, Raw> values;
    std::map<std::wstring, Tree> subkeys;
    bool operator==(const Tree& o) const { return values == o.values && subkeys == o.subkeys; }
};

bool ReadTree(HKEY parent, const std::wstring& subKey, Tree& tree)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    tree = Tree();
    bool ok = true;
    std::vector<wchar_t> name(32768);
    std::string data(1 << 20, '\0');
    for (DWORD index = 0; ok; ++index) {
        DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
        const LONG status = RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type,
                                          reinterpret_cast<BYTE*>(&data[0]), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ok = status == ERROR_SUCCESS;
        if (ok)
            tree.values[std::wstring(name.data(), nameSize)] = Raw{type, data.substr(0, dataSize)};
    }
    for (DWORD index = 0; ok; ++index) {
        DWORD length = 256;
        const LONG status = RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        const std::wstring child(name.data(), length);
        ok = status == ERROR_SUCCESS && ReadTree(key, child, tree.subkeys[child]);
    }
    RegCloseKey(key);
    return ok;
}

bool WriteTree(HKEY parent, const std::wstring& subKey, const Tree& tree)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(parent, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = true;
    for (const auto& value : tree.values) {
        // Not zero after the data: the system adds a terminator to a string that seems to
        // have forgotten it when the next character in memory is zero.
        const std::string buffer = value.second.data + "\xff\xff";
        ok = ok && RegSetValueExW(key, value.first.empty() ? nullptr : value.first.c_str(), 0, value.second.type,
                                  reinterpret_cast<const BYTE*>(buffer.data()),
                                  static_cast<DWORD>(value.second.data.size())) == ERROR_SUCCESS;
    }
    for (const auto& child : tree.subkeys)
        ok = ok && WriteTree(key, child.first, child.second);
    RegCloseKey(key);
    return ok;
}

class ExactSnapshotTest : public ::testing::Test {
protected:
    std::string Hkcu(const std::string& relative = std::string()) const
    {
        return m_key.FullPath() + (relative.empty() ? "" : "\\" + relative);
    }
    std::wstring WideSub(const std::string& relative) const { return Wide(m_key.SubKey() + "\\" + relative); }
    std::string RegXml() const { return m_dir.Sub("reg.xml"); }

    CExportOutcome Export(const std::string& keyPath)
    {
        XMLlib::XmlWriter writer;
        writer.SetFileName(RegXml().c_str());
        CExportOutcome outcome = CExportOutcome::KeyMissing;
        CSnapshotPlacement placement;
        placement.incompleteImage = m_dir.Sub("reg.new").c_str();
        static_cast<void>(CRegistry::ExportKey(writer, keyPath.c_str(), &outcome, placement));   // the outcome tells
        writer.Close();
        return outcome;
    }
    CImportOutcome Import(const std::string& file, const std::string& allowedRoot)
    {
        XMLlib::XmlReader reader;
        CImportOutcome outcome = CImportOutcome::FileNotRead;
        testsupport::CBoxImportReport boxes;
        static_cast<void>(CRegistry::ImportKeys(reader, file.c_str(), allowedRoot.c_str(), boxes, &outcome));   // the outcome tells
        return outcome;
    }
    CImportOutcome ImportText(const std::string& text, const std::string& allowedRoot)
    {
        EXPECT_TRUE(testsupport::WriteFileBytes(m_dir.Sub("in.xml"), text));
        return Import(m_dir.Sub("in.xml"), allowedRoot);
    }
    // Clean-up between cases: a key left makes the next case fail on its own.
    void DeleteSub(const std::string& name)
    {
        static_cast<void>(CRegistry().DeleteKey(HKEY_CURRENT_USER, m_key.SubKey(), name));
    }

    CTestKey m_key;
    CTempDir m_dir;
};

int Code(CImportOutcome outcome)
{
    return static_cast<int>(outcome);
}

int Code(CExportOutcome outcome)
{
    return static_cast<int>(outcome);
}

}  // namespace

// The shapes that changed on the way through the file: each comes back with its type and
// bytes, in the form shown (a text form where one carries it, the raw form otherwise).
TEST_F(ExactSnapshotTest, EveryShapeComesBackExactly)
{
    const std::string sz = WideBytes(std::wstring(L"a\nb") + L'\0');
    const struct {
        const char* label;
        std::wstring name;   // L"" for the unnamed value
        DWORD type;
        std::string data;
        const char* line;    // the value's line in the file, without indentation
    } cases[] = {
        {"sz with LF", L"lf", REG_SZ, sz, "<v name=\"lf\" value=\"a&#10;b\"/>"},
        {"sz with CR LF (today's form)", L"crlf", REG_SZ, WideBytes(std::wstring(L"a\r\nb") + L'\0'),
         "<v name=\"crlf\" value=\"a\r\nb\"/>"},
        {"sz beginning with a line break", L"lead", REG_SZ, WideBytes(std::wstring(L"\r\nx") + L'\0'),
         "<v name=\"lead\" value=\"&#13;&#10;x\"/>"},
        {"sz with an embedded zero", L"nul", REG_SZ, WideBytes(std::wstring(L"a\0b\0", 4)),
         "<v name=\"nul\" value=\"61 00 00 00 62 00 00 00\" type=\"hex(1)\"/>"},
        {"sz without terminator", L"open", REG_SZ, WideBytes(L"ab"), "<v name=\"open\" value=\"61 00 62 00\" type=\"hex(1)\"/>"},
        {"sz of no bytes", L"none", REG_SZ, "", "<v name=\"none\" value=\"\" type=\"hex(1)\"/>"},
        {"sz holding a reference", L"ref", REG_SZ, WideBytes(std::wstring(L"&#13;") + L'\0'),
         "<v name=\"ref\" value=\"&amp;#13;\"/>"},
        {"expand sz with a line break", L"exp", REG_EXPAND_SZ, WideBytes(std::wstring(L"%TEMP%\nx") + L'\0'),
         "<v name=\"exp\" value=\"%TEMP%&#10;x\" type=\"REG_EXPAND_SZ\"/>"},
        {"multi sz with one terminator", L"one", REG_MULTI_SZ, WideBytes(std::wstring(L"abc\0", 4)),
         "<v name=\"one\" value=\"61 00 62 00 63 00 00 00\" type=\"hex(7)\"/>"},
        {"multi sz with an empty string inside", L"gap", REG_MULTI_SZ, WideBytes(std::wstring(L"a\0\0b\0\0", 6)),
         "<v name=\"gap\" value=\"a&#13;&#10;&#13;&#10;b\" type=\"REG_MULTI_SZ\"/>"},
        {"multi sz with a line break in a string", L"brk", REG_MULTI_SZ, WideBytes(std::wstring(L"a\nb\0\0", 5)),
         "<v name=\"brk\" value=\"61 00 0a 00 62 00 00 00 00 00\" type=\"hex(7)\"/>"},
        {"none with data", L"nodata", REG_NONE, "\x01\x02", "<v name=\"nodata\" value=\"01 02\" type=\"hex(0)\"/>"},
        {"type of the program's own", L"own", 0x1234, "xyz", "<v name=\"own\" value=\"78 79 7a\" type=\"hex(1234)\"/>"},
        {"empty binary", L"bin", REG_BINARY, "", "<v name=\"bin\" value=\"\" type=\"hex(3)\"/>"},
        {"big-endian dword", L"be", REG_DWORD_BIG_ENDIAN, std::string("\x01\x02\x03\x04", 4),
         "<v name=\"be\" value=\"01 02 03 04\" type=\"hex(5)\"/>"},
        {"dword of three bytes", L"d3", REG_DWORD, std::string("\x01\x02\x03", 3),
         "<v name=\"d3\" value=\"01 02 03\" type=\"hex(4)\"/>"},
        {"link", L"link", REG_LINK, WideBytes(L"\\Registry\\x"),
         "<v name=\"link\" value=\"5c 00 52 00 65 00 67 00 69 00 73 00 74 00 72 00 79 00 5c 00 78 00\" type=\"hex(6)\"/>"},
        {"unnamed of no bytes", L"", REG_SZ, "", "<v name=\"(Default)\" value=\"\" type=\"hex(1)\"/>"},
        {"name with a line break", L"Zeile\neins", REG_SZ, WideBytes(std::wstring(L"1") + L'\0'),
         "<v name=\"Zeile&#10;eins\" value=\"1\"/>"},
        {"dword as today", L"dw", REG_DWORD, std::string("\x0a\0\0\0", 4), "<v name=\"dw\" value=\"0x0000000a (10)\" type=\"REG_DWORD\"/>"},
    };
    Tree before;
    for (const auto& c : cases)
        before.values[c.name] = Raw{c.type, c.data};
    before.subkeys[L"Schl\u00fcssel\nzwei"].values[L""] = Raw{REG_SZ, WideBytes(std::wstring(L"(value not set)") + L'\0')};
    ASSERT_TRUE(WriteTree(HKEY_CURRENT_USER, WideSub("Exakt"), before));
    Tree written;
    ASSERT_TRUE(ReadTree(HKEY_CURRENT_USER, WideSub("Exakt"), written));
    ASSERT_TRUE(written == before);

    ASSERT_EQ(Code(CExportOutcome::Complete), Code(Export(Hkcu("Exakt"))));
    const std::string file = FileText(RegXml());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NE(std::string::npos, file.find(std::string("     ") + c.line + "\r\n")) << file;
    }
    EXPECT_NE(std::string::npos, file.find("<k name=\"Schl\xC3\xBCssel&#10;zwei\">\r\n"));
    EXPECT_NE(std::string::npos, file.find("<v name=\"(Default)\" value=\"(value not set)\"/>"));

    CMessageRecorder messages;
    DeleteSub("Exakt");
    EXPECT_EQ(Code(CImportOutcome::Complete), Code(Import(RegXml(), Hkcu())));
    EXPECT_TRUE(messages.Messages().empty());
    Tree after;
    ASSERT_TRUE(ReadTree(HKEY_CURRENT_USER, WideSub("Exakt"), after));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(1u, after.values.count(c.name));
        EXPECT_EQ(c.type, after.values[c.name].type);
        EXPECT_EQ(c.data, after.values[c.name].data);
    }
    EXPECT_TRUE(after == before);
}

// A value no form of the file carries is left out, and the export says so: the image is
// not put in place of reg.xml.
TEST_F(ExactSnapshotTest, ValueTheFileCannotCarryMakesTheExportIncomplete)
{
    for (const wchar_t* name : {L"(Default)", L"(DEFAULT)"}) {
        Tree tree;
        tree.values[L"kept"] = Raw{REG_SZ, WideBytes(std::wstring(L"1") + L'\0')};
        tree.values[name] = Raw{REG_SZ, WideBytes(std::wstring(L"named") + L'\0')};
        DeleteSub("Teil");
        ASSERT_TRUE(WriteTree(HKEY_CURRENT_USER, WideSub("Teil"), tree));
        ASSERT_TRUE(testsupport::WriteFileBytes(RegXml(), "previous"));
        EXPECT_EQ(Code(CExportOutcome::Incomplete), Code(Export(Hkcu("Teil"))));
        EXPECT_EQ("previous", FileText(RegXml()));
        const std::string image = FileText(m_dir.Sub("reg.new"));
        EXPECT_NE(std::string::npos, image.find("<v name=\"kept\" value=\"1\"/>"));
        EXPECT_EQ(std::string::npos, image.find("named"));
    }
}

namespace {

// Random trees: names of every kind of UTF-16 unit (line breaks, quotes, markup, letters
// outside code page 1252, surrogates, lone ones included), values of every type number
// the table knows and some it does not, of random sizes and bytes.
class CRandomTree {
public:
    explicit CRandomTree(unsigned seed) : m_random(seed) {}

    Tree Make(int depth)
    {
        Tree tree;
        const int values = Pick(0, 8);
        for (int i = 0; i < values; ++i) {
            std::wstring name = Name(1, 24) + L"#" + std::to_wstring(i);
            tree.values[name] = Value();
        }
        if (Pick(0, 2) == 0)
            tree.values[L""] = Value();
        const int children = depth > 0 ? Pick(0, 3) : 0;
        for (int i = 0; i < children; ++i) {
            std::wstring name = Name(1, 12);
            for (wchar_t& unit : name) {
                if (unit == L'\\')
                    unit = L'/';
            }
            tree.subkeys[name + L"#" + std::to_wstring(i)] = Make(depth - 1);
        }
        return tree;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    wchar_t Unit()
    {
        static const wchar_t kSpecial[] = L"&\"<>'= \t\r\n\u00e4\u00df\u20ac\u0142\u65e5\u03a9";
        switch (Pick(0, 9)) {
        case 0: return kSpecial[Pick(0, static_cast<int>(sizeof(kSpecial) / sizeof(wchar_t)) - 2)];
        case 1: return static_cast<wchar_t>(Pick(0x80, 0xD7FF));
        case 2: return static_cast<wchar_t>(Pick(0xD800, 0xDFFF));   // surrogates, paired or not
        case 3: return static_cast<wchar_t>(Pick(0xE000, 0xFFFD));
        default: return static_cast<wchar_t>(Pick(0x20, 0x7E));
        }
    }
    std::wstring Name(int low, int high)
    {
        std::wstring name;
        const int length = Pick(low, high);
        for (int i = 0; i < length; ++i)
            name += Unit();
        return name;
    }
    std::string Bytes(int length)
    {
        std::string s;
        for (int i = 0; i < length; ++i)
            s.push_back(static_cast<char>(Pick(0, 255)));
        return s;
    }
    Raw Value()
    {
        static const DWORD kTypes[] = {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_DWORD_BIG_ENDIAN,
                                       REG_LINK, REG_MULTI_SZ, REG_RESOURCE_LIST, REG_FULL_RESOURCE_DESCRIPTOR,
                                       REG_RESOURCE_REQUIREMENTS_LIST, REG_QWORD, 0x1234, 0xFFFFFFFF};
        Raw raw;
        raw.type = kTypes[Pick(0, static_cast<int>(sizeof(kTypes) / sizeof(kTypes[0])) - 1)];
        switch (Pick(0, 3)) {
        case 0:   // data of the size the type asks for, as programs mostly write it
            if (raw.type == REG_SZ || raw.type == REG_EXPAND_SZ) {
                raw.data = WideBytes(Name(0, 40) + L'\0');
            } else if (raw.type == REG_MULTI_SZ) {
                std::wstring list;
                for (int i = Pick(0, 4); i > 0; --i)
                    list += Name(0, 8) + L'\0';
                raw.data = WideBytes(list + L'\0');
            } else {
                raw.data = Bytes(raw.type == REG_QWORD ? 8 : 4);
            }
            break;
        case 1: raw.data = WideBytes(Name(0, 30)); break;   // text without its terminator
        case 2: raw.data = Bytes(Pick(0, 3)); break;
        default: raw.data = Bytes(Pick(0, 1) ? Pick(0, 64) : Pick(1000, 5000)); break;
        }
        return raw;
    }

    std::mt19937 m_random;
};

}  // namespace

TEST_F(ExactSnapshotTest, RandomTreesComeBackByteForByte)
{
    CMessageRecorder messages;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Tree tree = CRandomTree(seed).Make(3);
        DeleteSub("Zufall");
        ASSERT_TRUE(WriteTree(HKEY_CURRENT_USER, WideSub("Zufall"), tree));
        Tree before;
        ASSERT_TRUE(ReadTree(HKEY_CURRENT_USER, WideSub("Zufall"), before));
        ASSERT_TRUE(before == tree);

        ASSERT_EQ(Code(CExportOutcome::Complete), Code(Export(Hkcu("Zufall"))));
        DeleteSub("Zufall");
        EXPECT_EQ(Code(CImportOutcome::Complete), Code(Import(RegXml(), Hkcu())));
        Tree after;
        ASSERT_TRUE(ReadTree(HKEY_CURRENT_USER, WideSub("Zufall"), after));
        EXPECT_TRUE(before == after) << FileText(RegXml());
        EXPECT_TRUE(messages.Messages().empty());
    }
}

// Complete only for the whole snapshot of the allowed key; each way short of it has its
// own outcome, and the messages are the ones the import always showed.
TEST_F(ExactSnapshotTest, ImportTellsAWholeSnapshotFromABrokenOne)
{
    std::string head = kDeclaration, tail;
    const std::string path = Hkcu();
    size_t levels = 0;
    for (size_t start = 0;; ++levels) {
        const size_t slash = path.find('\\', start);
        head += std::string(levels + 1, ' ') + "<k name=\"" + path.substr(start, slash - start) + "\">\r\n";
        tail = std::string(levels + 1, ' ') + "</k>\r\n" + tail;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    const std::string body = "  <v name=\"a\" value=\"1\"/>\r\n  <k name=\"S\">\r\n   <v name=\"b\" value=\"2\"/>\r\n  </k>\r\n";
    const std::string whole = head + body + tail;
    const std::string parent = path.substr(0, path.rfind('\\'));
    std::string parentOnly = kDeclaration;
    for (size_t i = 0, start = 0; i < levels; ++i) {
        const size_t slash = parent.find('\\', start);
        parentOnly += "<k name=\"" + parent.substr(start, slash - start) + "\">\r\n";
        start = slash + 1;
    }
    for (size_t i = 0; i < levels; ++i)
        parentOnly += "</k>\r\n";
    const std::string longName(70000, 'N');

    struct Case {
        const char* label;
        std::string text;
        CImportOutcome outcome;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"whole", whole, CImportOutcome::Complete, {}},
        {"whole after a byte-order mark", "\xEF\xBB\xBF" + whole, CImportOutcome::Complete, {}},
        {"white space after the end", whole + "\r\n  \r\n\t", CImportOutcome::Complete, {}},
        {"0 bytes", "", CImportOutcome::NotThisKey, {}},
        {"the declaration only", kDeclaration, CImportOutcome::NotThisKey, {}},
        {"no declaration", whole.substr(strlen(kDeclaration) + 1), CImportOutcome::NotThisKey, {}},
        {"only the keys above", parentOnly, CImportOutcome::NotThisKey, {}},
        {"a value above the key", head.substr(0, head.rfind(" <k")) + "<v name=\"x\" value=\"1\"/>\r\n" +
             head.substr(head.rfind(" <k")) + body + tail, CImportOutcome::NotThisKey, {}},
        {"cut in a tag", whole.substr(0, whole.find("<v name=\"b\"") + 5), CImportOutcome::CutShort, {}},
        {"cut in a value", whole.substr(0, whole.find("value=\"2") + 7), CImportOutcome::CutShort, {}},
        {"cut before the last end tag", whole.substr(0, whole.rfind(" </k>")), CImportOutcome::CutShort, {}},
        {"text after the end", whole + "x", CImportOutcome::Malformed, {}},
        {"an element after the end", whole + "<k name=\"HKEY_CURRENT_USER\"/>", CImportOutcome::Malformed, {}},
        {"an end tag without its start", whole + "</k>\r\n", CImportOutcome::Malformed, {}},
        {"a key without a name", head + "  <k name=\"S\">\r\n   <k>\r\n   </k>\r\n  </k>\r\n" + tail,
         CImportOutcome::Malformed, {}},
        {"a value without its text", head + "  <v name=\"c\"/>\r\n" + tail, CImportOutcome::Malformed, {}},
        {"raw bytes not in the binary form", head + "  <v name=\"c\" value=\"0g\" type=\"hex(3)\"/>\r\n" + tail,
         CImportOutcome::Malformed, {"couldn't set value c"}},
        {"a name that is not UTF-8", head + "  <v name=\"bad\xFF\" value=\"1\"/>\r\n" + tail, CImportOutcome::NotUtf8, {}},
        {"a key name that is not UTF-8", head + "  <k name=\"bad\xC3(\"/>\r\n" + tail, CImportOutcome::NotUtf8, {}},
        {"a value refused", head + "  <v name=\"odd\" value=\"1\" type=\"REG_BINARY\"/>\r\n" + tail,
         CImportOutcome::ValueRefused, {"couldn't set value odd"}},
        {"a parse error", head + "  <\r\n" + tail, CImportOutcome::ParseError,
         {"Parse error in line " + std::to_string(levels + 3) + " : ('<' symbol not allowed at the end of a line)"}},
        {"a key refused", std::string(kDeclaration) + "<k name=\"HKEY_LOCAL_MACHINE\"><k name=\"Software\">\r\n",
         CImportOutcome::KeyRefused, {"couldn't create key HKEY_LOCAL_MACHINE\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeleteSub("S");
        CMessageRecorder messages;
        EXPECT_EQ(Code(c.outcome), Code(ImportText(c.text, Hkcu())));
        EXPECT_EQ(c.messages, messages.Messages());
    }

    // A value name longer than the registry allows: refused with its message, not whole.
    CMessageRecorder messages;
    const CImportOutcome outcome = ImportText(head + "  <v name=\"" + longName + "\" value=\"1\"/>\r\n" + tail, Hkcu());
    EXPECT_EQ(Code(CImportOutcome::ValueRefused), Code(outcome));
    EXPECT_EQ((std::vector<std::string>{"couldn't set value " + longName}), messages.Messages());
}
