// Broken and hostile reg.xml files against the import: what the user is shown
// (counted through the message-box hook), what ends up in the registry, and that
// nothing is written outside the allowed key.
#include <gtest/gtest.h>

#include <random>

#include <windows.h>
#include <psapi.h>

#include "SnapshotFuzzer.h"
#include "common/TestSupport.h"
#include "classlib/MessageBox.h"
#include "common/ImportReports.h"
#include "registry/Registry.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

using testsupport::CTempDir;
using testsupport::CTestKey;

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

std::vector<std::string> g_boxes;

int RecordBox(HWND, const char* text, const char*, UINT)
{
    g_boxes.push_back(text ? text : "");
    return IDOK;
}

struct Value {
    DWORD type;
    std::string data;
    bool operator==(const Value& o) const { return type == o.type && data == o.data; }
};

bool ReadValue(const std::string& subKey, const char* name, Value& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    LONG status = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.data.assign(size, '\0');
        status = RegQueryValueExA(key, name, nullptr, &value.type,
                                  reinterpret_cast<BYTE*>(size ? &value.data[0] : nullptr), &size);
        value.data.resize(size);
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// Every value below a key, by "subkey path|value name".
void Collect(HKEY key, const std::string& path, std::map<std::string, Value>& out, size_t& keys)
{
    ++keys;
    for (DWORD index = 0;; ++index) {
        char name[16384];
        BYTE data[4096];
        DWORD nameSize = sizeof(name), dataSize = sizeof(data), type = 0;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        out[path + "|" + std::string(name, nameSize)] = Value{type, std::string(reinterpret_cast<char*>(data), dataSize)};
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            Collect(sub, path + "\\" + name, out, keys);
            RegCloseKey(sub);
        }
    }
}

class BrokenSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test key exists before the picture is taken, so that the keys above it
        // are in the picture too.
        HKEY key = nullptr;
        if (RegCreateKeyA(HKEY_CURRENT_USER, m_key.SubKey().c_str(), &key) == ERROR_SUCCESS)
            RegCloseKey(key);
        m_previousHook = SetMessageBoxHook(RecordBox);
        g_boxes.clear();
        m_guard.Take();
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousHook);
        testsupport::DeleteHkcuTree(m_key.SubKey());
        // Nothing outside the test keys changed.
        for (const std::string& difference : m_guard.Compare())
            ADD_FAILURE() << difference;
    }

    // The start tags of the allowed key's path, as the export writes them.
    std::string Head() const
    {
        std::string text = kDeclaration;
        const std::vector<std::string> levels = testsupport::SplitKeyPath(m_key.FullPath());
        for (size_t i = 0; i < levels.size(); ++i)
            text += std::string(i + 1, ' ') + "<k name=\"" + levels[i] + "\">\r\n";
        return text;
    }
    std::string Tail() const
    {
        std::string text;
        for (size_t i = testsupport::SplitKeyPath(m_key.FullPath()).size(); i > 0; --i)
            text += std::string(i, ' ') + "</k>\r\n";
        return text;
    }
    // Imports the bytes below the test key; the boxes shown land in g_boxes.
    bool Import(const std::string& bytes)
    {
        g_boxes.clear();
        EXPECT_TRUE(testsupport::WriteFileBytes(m_dir.Sub("reg.xml"), bytes));
        XMLlib::XmlReader reader;
        testsupport::CBoxImportReport boxes;
        return CRegistry::ImportKeys(reader, m_dir.Sub("reg.xml").c_str(), m_key.FullPath().c_str(), boxes, &m_outcome);
    }
    std::string Sub(const std::string& relative) const { return m_key.SubKey() + "\\" + relative; }
    void ClearKey()
    {
        testsupport::DeleteHkcuTree(m_key.SubKey());
    }
    // The allowed key's content: values by "path|name" and the number of keys.
    std::map<std::string, Value> Content(size_t* keyCount = nullptr) const
    {
        std::map<std::string, Value> values;
        size_t keys = 0;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, m_key.SubKey().c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            Collect(key, "", values, keys);
            RegCloseKey(key);
        }
        if (keyCount)
            *keyCount = keys;
        return values;
    }

    CTestKey m_key;
    CTempDir m_dir;
    fuzz::CRegistryGuard m_guard{{"Software\\OrbanaTests\\*"}};
    MessageBoxHook m_previousHook = nullptr;
    CImportOutcome m_outcome = CImportOutcome::FileNotRead;   // of the last Import
};

std::string Sz(const std::string& text)
{
    return text + std::string(1, '\0');
}

}  // namespace

// A file cut off anywhere never writes a wrong value: whatever was restored is exactly
// what the complete file holds, and the only message is a parse error.
TEST_F(BrokenSnapshotTest, TruncatedFilesRestoreOnlyCorrectValues)
{
    const std::string base = Sub("src");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, base.c_str(), &key));
    const DWORD d = 0x12345678;
    const unsigned long long q = 0x0102030405060708ull;
    const std::string text = Sz("M\xFCnchen & <Bank> \"x\" y's");
    RegSetValueExA(key, "sz", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
    RegSetValueExA(key, "dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), 4);
    RegSetValueExA(key, "qword", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&q), 8);
    RegSetValueExA(key, "binary", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\xab\xff"), 3);
    RegSetValueExA(key, "multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>("one\0two\0\0"), 9);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("default"), 8);
    RegCloseKey(key);
    ASSERT_TRUE(CRegistry().SetStringValue(HKEY_CURRENT_USER, base + "\\Sub\\Deeper", "leaf", "1"));

    XMLlib::XmlWriter writer;
    writer.SetFileName(m_dir.Sub("full.xml").c_str());
    ASSERT_TRUE(CRegistry::ExportKey(writer, (m_key.FullPath() + "\\src").c_str()));
    writer.Close();
    std::string full;
    ASSERT_TRUE(testsupport::ReadFileBytes(m_dir.Sub("full.xml"), full));
    const std::map<std::string, Value> original = Content();
    ClearKey();

    // Every cut from the first tag of the key's content to the end, in steps that land on
    // every kind of place (inside names, values, tags, line ends).
    const size_t contentStart = full.find("<k name=\"src\">");
    ASSERT_NE(std::string::npos, contentStart);
    for (size_t cut = contentStart; cut <= full.size(); cut += 7) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(full.size()));
        EXPECT_TRUE(Import(full.substr(0, cut)));
        // Whole only when nothing but the last line end is missing.
        const bool whole = full.find_first_not_of("\r\n", cut) == std::string::npos;
        EXPECT_EQ(whole, m_outcome == CImportOutcome::Complete) << static_cast<int>(m_outcome);
        EXPECT_LE(g_boxes.size(), 1u);
        for (const std::string& box : g_boxes)
            EXPECT_EQ(0u, box.rfind("Parse error in line ", 0)) << box;
        for (const auto& value : Content()) {
            auto expected = original.find(value.first);
            ASSERT_NE(original.end(), expected) << "restored a value the file does not hold: " << value.first;
            EXPECT_TRUE(expected->second == value.second) << "wrong data for " << value.first;
        }
        ClearKey();
    }
    // The whole file restores everything.
    EXPECT_TRUE(Import(full));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(original.size(), Content().size());
}

// Files that are not snapshots at all, or that a stray byte broke at the start.
TEST_F(BrokenSnapshotTest, GarbageAndByteOrderMarkStopAtLineOne)
{
    std::mt19937 random(8);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    garbage[0] = '\0';
    std::string garbageNoLineEnds = garbage;
    for (char& c : garbageNoLineEnds) {
        if (c == '\n')
            c = 'x';
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;   // the one box expected
    } cases[] = {
        {"binary garbage", garbage, "Parse error in line 1 : (Syntax error)"},
        {"garbage without line ends", garbageNoLineEnds, "Parse error in line 1 : (Syntax error)"},
        {"byte-order mark and a blank", "\xEF\xBB\xBF " + Head() + "<v name=\"a\" value=\"1\"/>\r\n" + Tail(),
         "Parse error in line 1 : (Syntax error)"},
        {"UTF-16 file", std::string("\xFF\xFE<\0?\0x\0", 8), "Parse error in line 1 : (Syntax error)"},
        {"blank before the declaration", " " + Head() + Tail(), "Parse error in line 1 : (Syntax error)"},
        {"lone '<' at a line end", Head() + "<\r\n" + Tail(), "Parse error in line 7 : ('<' symbol not allowed at the end of a line)"},
        {"'<' inside a tag", Head() + "<v name=\"a\" <v>\r\n" + Tail(), "Parse error in line 7 : (Bad '<' symbol)"},
        {"empty element name", Head() + "<>\r\n" + Tail(), "Parse error in line 7 : (Empty element name)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Import(c.bytes));
        if (c.message) {
            ASSERT_EQ(1u, g_boxes.size());
            EXPECT_EQ(c.message, g_boxes[0]);
        }
        for (const std::string& box : g_boxes)
            EXPECT_EQ(0u, box.rfind("Parse error in line ", 0)) << box;
        EXPECT_TRUE(Content().empty());   // no value restored
        EXPECT_EQ(static_cast<int>(CImportOutcome::ParseError), static_cast<int>(m_outcome));
        ClearKey();
    }
    // A byte-order mark alone, as an editor writes it, is read over.
    EXPECT_TRUE(Import("\xEF\xBB\xBF" + Head() + "<v name=\"a\" value=\"1\"/>\r\n" + Tail()));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(static_cast<int>(CImportOutcome::Complete), static_cast<int>(m_outcome));
    EXPECT_EQ(1u, Content().size());
}

// Bytes that are not UTF-8 are read as their Windows-1252 characters (what an older
// writer or an editor saving in the German code page left); valid sequences stay as
// they are, and nothing fails. The test prefix's ANSI code page is 1252, so each
// such byte comes back as itself.
TEST_F(BrokenSnapshotTest, InvalidUtf8ReadAsCodePage1252)
{
    const std::string file = Head() + "  <k name=\"bad\xC3(\">\r\n"
                             "   <v name=\"lone\xFF\" value=\"x\xE4\xF6y\"/>\r\n"
                             "   <v name=\"overlong\" value=\"\xC0\xAF\"/>\r\n"
                             "   <v name=\"euro\" value=\"\x80\x9F\"/>\r\n"
                             "   <v name=\"cut\" value=\"ab\xE2\x82\"/>\r\n"
                             "   <v name=\"good\" value=\"\xC3\xA4\xE2\x82\xAC\"/>\r\n"
                             "  </k>\r\n" + Tail();
    EXPECT_TRUE(Import(file));
    EXPECT_TRUE(g_boxes.empty());
    // Everything written, but the file was not what the export writes: not whole.
    EXPECT_EQ(static_cast<int>(CImportOutcome::NotUtf8), static_cast<int>(m_outcome));
    size_t keys = 0;
    const std::map<std::string, Value> values = Content(&keys);
    EXPECT_EQ(2u, keys);
    const std::map<std::string, std::string> expected = {
        {"\\bad\xC3(|lone\xFF", "x\xE4\xF6y"}, {"\\bad\xC3(|overlong", "\xC0\xAF"},
        {"\\bad\xC3(|euro", "\x80\x9F"},       {"\\bad\xC3(|cut", "ab\xE2\x82"},
        {"\\bad\xC3(|good", "\xE4\x80"},
    };
    ASSERT_EQ(expected.size(), values.size());
    for (const auto& e : expected) {
        SCOPED_TRACE(e.first);
        ASSERT_TRUE(values.count(e.first));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), values.at(e.first).type);
        EXPECT_EQ(Sz(e.second), values.at(e.first).data);
    }
}

// One line of ten megabytes, holding a long value, a longer attribute the import ignores
// and long text between tags.
TEST_F(BrokenSnapshotTest, TenMegabyteLine)
{
    const std::string value(1 << 20, 'v');
    const std::string note(8 << 20, 'n');
    const std::string text(1 << 20, 't');
    const std::string file = Head() + "  <v name=\"big\" value=\"" + value + "\" note=\"" + note + "\"/>" + text +
                             "<v name=\"after\" value=\"1\"/>\r\n  <v name=\"last\" value=\"2\"/>\r\n" + Tail();
    ASSERT_GT(file.size(), 10u << 20);
    EXPECT_TRUE(Import(file));
    Value stored;
    if (ReadValue(m_key.SubKey(), "big", stored)) {
        EXPECT_TRUE(g_boxes.empty());
        EXPECT_EQ(value.size() + 1, stored.data.size());
    } else {
        // The registry may refuse a value this large: then the user is told.
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ("couldn't set value big", g_boxes[0]);
    }
    ASSERT_TRUE(ReadValue(m_key.SubKey(), "after", stored));
    EXPECT_EQ(Sz("1"), stored.data);
    ASSERT_TRUE(ReadValue(m_key.SubKey(), "last", stored));
    EXPECT_EQ(Sz("2"), stored.data);
}

namespace {

size_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) ? counters.PeakWorkingSetSize : 0;
}

// Writes head, then `count` copies of filler, then tail, in pieces.
bool WriteLargeFile(const std::string& path, const std::string& head, const std::string& filler, size_t count,
                    const std::string& tail)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, head.data(), static_cast<DWORD>(head.size()), &written, nullptr) != FALSE;
    for (size_t i = 0; ok && i < count; ++i)
        ok = WriteFile(file, filler.data(), static_cast<DWORD>(filler.size()), &written, nullptr) != FALSE;
    ok = ok && WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr) != FALSE;
    CloseHandle(file);
    return ok;
}

}  // namespace

// A file of a gigabyte without a line end is read in pieces, not whole; a value of 100
// megabytes on one line is more than the reader takes and ends the import with a parse
// error. Neither crashes.
TEST_F(BrokenSnapshotTest, GigabyteFileAndHundredMegabyteLine)
{
    const std::string file = m_dir.Sub("large.xml");
    const std::string filler(1 << 20, 't');
    std::string head = Head();
    head.resize(head.size() - 2);   // no line end anywhere after the declaration
    ASSERT_TRUE(WriteLargeFile(file, head + "<v name=\"a\" value=\"1\"/>", filler, 1024,
                               "<v name=\"b\" value=\"2\"/>" + Tail()));
    const size_t before = PeakWorkingSet();
    testsupport::CBoxImportReport boxes;
    XMLlib::XmlReader reader;
    CImportOutcome outcome = CImportOutcome::FileNotRead;
    EXPECT_TRUE(CRegistry::ImportKeys(reader, file.c_str(), m_key.FullPath().c_str(), boxes, &outcome));
    const size_t after = PeakWorkingSet();
    printf("[   info   ] peak working set %zu MB before, %zu MB after the 1 GB import\n", before >> 20, after >> 20);
    EXPECT_EQ(static_cast<int>(CImportOutcome::Complete), static_cast<int>(outcome));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(2u, Content().size());
    EXPECT_LT(after - before, size_t(256) << 20);   // never the whole file
    ClearKey();

    ASSERT_TRUE(WriteLargeFile(file, Head() + "<v name=\"big\" value=\"", filler, 100,
                               "\"/>\r\n<v name=\"after\" value=\"1\"/>\r\n" + Tail()));
    EXPECT_TRUE(CRegistry::ImportKeys(reader, file.c_str(), m_key.FullPath().c_str(), boxes, &outcome));
    EXPECT_EQ(static_cast<int>(CImportOutcome::ParseError), static_cast<int>(outcome));
    const int line = static_cast<int>(testsupport::SplitKeyPath(m_key.FullPath()).size()) + 2;
    EXPECT_EQ((std::vector<std::string>{"Parse error in line " + std::to_string(line) + " : (Attribute value too long)"}),
              g_boxes);
    EXPECT_TRUE(Content().empty());
    DeleteFileA(file.c_str());
}

// Thousands of nested keys: the import either builds them all or stops with the message,
// and the launcher's own delete and export cope with what was built.
TEST_F(BrokenSnapshotTest, KeysNestedThousandsDeep)
{
    const int depth = 3000;
    std::string file = Head();
    for (int i = 0; i < depth; ++i)
        file += "<k name=\"d\">\r\n";
    file += "<v name=\"bottom\" value=\"1\"/>\r\n";
    for (int i = 0; i < depth; ++i)
        file += "</k>\r\n";
    file += "<v name=\"after\" value=\"2\"/>\r\n" + Tail();

    const bool imported = Import(file);
    int built = 0;
    std::string path = m_key.SubKey();
    while (testsupport::KeyExists(HKEY_CURRENT_USER, path + "\\d")) {
        path += "\\d";
        ++built;
    }
    printf("[   info   ] %d of %d nested keys built, import %s\n", built, depth, imported ? "complete" : "stopped");
    if (imported) {
        EXPECT_TRUE(g_boxes.empty());
        EXPECT_EQ(depth, built);
        Value value;
        EXPECT_TRUE(ReadValue(path, "bottom", value));
        EXPECT_TRUE(ReadValue(m_key.SubKey(), "after", value));
    } else {
        // The registry's depth limit: one message naming the key, and the import stops.
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(0u, g_boxes[0].rfind("couldn't create key HKEY_CURRENT_USER\\" + m_key.SubKey() + "\\d\\d", 0));
        EXPECT_LT(built, depth);
        Value value;
        EXPECT_FALSE(ReadValue(m_key.SubKey(), "after", value));
    }
    // What the import built, the export writes and the delete removes, deepest first.
    XMLlib::XmlWriter writer;
    writer.SetFileName(m_dir.Sub("deep.xml").c_str());
    EXPECT_TRUE(CRegistry::ExportKey(writer, m_key.FullPath().c_str()));
    writer.Close();
    const std::vector<std::string> levels = testsupport::SplitKeyPath(m_key.SubKey());
    const std::string parent = m_key.SubKey().substr(0, m_key.SubKey().rfind('\\'));
    EXPECT_TRUE(CRegistry().DeleteKey(HKEY_CURRENT_USER, parent, levels.back()));
    EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, m_key.SubKey()));
}

// Names beyond the registry's limits: a key name stops the import with its message, a
// value name is reported and the import goes on.
TEST_F(BrokenSnapshotTest, NamesLongerThanTheRegistryAllows)
{
    const std::string longKey(256, 'K');
    const std::string file = Head() + "  <k name=\"" + longKey + "\">\r\n"
                             "   <v name=\"inside\" value=\"1\"/>\r\n"
                             "  </k>\r\n"
                             "  <v name=\"after\" value=\"2\"/>\r\n" + Tail();
    EXPECT_FALSE(Import(file));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ("couldn't create key HKEY_CURRENT_USER\\" + m_key.SubKey() + "\\" + longKey, g_boxes[0]);
    EXPECT_TRUE(Content().empty());

    ClearKey();
    const std::string longValue(16384, 'V');
    const std::string file2 = Head() + "  <v name=\"" + longValue + "\" value=\"1\"/>\r\n"
                              "  <v name=\"after\" value=\"2\"/>\r\n" + Tail();
    EXPECT_TRUE(Import(file2));
    Value value;
    if (ReadValue(m_key.SubKey(), longValue.c_str(), value)) {
        EXPECT_TRUE(g_boxes.empty());   // this registry takes the name
    } else {
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ("couldn't set value " + longValue, g_boxes[0]);
    }
    ASSERT_TRUE(ReadValue(m_key.SubKey(), "after", value));
    EXPECT_EQ(Sz("2"), value.data);
}

// Value texts of every type that are too short, too long or not hex at all.
TEST_F(BrokenSnapshotTest, ValuesOfEveryTypeWithWrongLengths)
{
    struct Case {
        const char* name;
        const char* type;       // the type attribute, nullptr for none
        std::string text;
        bool written;           // false: "couldn't set value <name>" is shown
        DWORD storedType;
        std::string data;
    } cases[] = {
        {"dword short", "REG_DWORD", "0x1", true, REG_DWORD, std::string("\0\0\0\x10", 4)},
        {"dword one digit short", "REG_DWORD", "0x1234567", true, REG_DWORD, std::string("\x70\x56\x34\x12", 4)},
        {"dword empty", "REG_DWORD", "", true, REG_DWORD, std::string(4, '\0')},
        {"dword no hex", "REG_DWORD", "zz", true, REG_DWORD, std::string(4, '\0')},
        {"dword long", "REG_DWORD", "0x0000000a (10) 0xffffffffffff", true, REG_DWORD, std::string("\x0a\0\0\0", 4)},
        {"qword short", "REG_QWORD", "0x12", true, REG_QWORD, std::string("\0\0\0\0\0\0\0\x12", 8)},
        {"qword long", "REG_QWORD", "0x0102030405060708090a0b0c", true, REG_QWORD,
         std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
        {"binary one char", "REG_BINARY", "0", false, 0, ""},
        {"binary odd", "REG_BINARY", "01 a", true, REG_BINARY, std::string("\x01", 1)},
        {"binary no blanks", "REG_BINARY", "01abff", true, REG_BINARY, std::string("\x01\xbf", 2)},
        {"binary not hex", "REG_BINARY", "xyz", true, REG_BINARY, std::string(1, '\0')},
        {"binary empty", "REG_BINARY", "", true, REG_BINARY, std::string(1, '\0')},
        {"resource list one char", "REG_RESOURCE_LIST", "f", false, 0, ""},
        {"requirements two chars", "REG_RESOURCE_REQUIREMENTS_LIST", "ff", true, REG_RESOURCE_REQUIREMENTS_LIST,
         std::string("\xff", 1)},
        {"multi empty", "REG_MULTI_SZ", "", true, REG_MULTI_SZ, std::string(1, '\0')},
        {"multi one", "REG_MULTI_SZ", "a", true, REG_MULTI_SZ, std::string("a\0\0", 3)},
        {"expand empty", "REG_EXPAND_SZ", "", true, REG_EXPAND_SZ, std::string(1, '\0')},
        {"link taken as text", "REG_LINK", "l", true, REG_SZ, Sz("l")},
        {"none taken as text", "REG_NONE", "n", true, REG_SZ, Sz("n")},
        {"unknown type", "REG_BOGUS", "u", true, REG_SZ, Sz("u")},
        {"no type", nullptr, "t", true, REG_SZ, Sz("t")},
    };
    std::string file = Head();
    for (const Case& c : cases) {
        file += "  <v name=\"" + std::string(c.name) + "\" value=\"" + c.text + "\"";
        if (c.type)
            file += std::string(" type=\"") + c.type + "\"";
        file += "/>\r\n";
    }
    file += Tail();
    EXPECT_TRUE(Import(file));
    std::vector<std::string> expectedBoxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value value;
        const bool present = ReadValue(m_key.SubKey(), c.name, value);
        EXPECT_EQ(c.written, present);
        if (!c.written) {
            expectedBoxes.push_back(std::string("couldn't set value ") + c.name);
            continue;
        }
        if (present) {
            EXPECT_EQ(c.storedType, value.type);
            EXPECT_EQ(c.data, value.data);
        }
    }
    EXPECT_EQ(expectedBoxes, g_boxes);
}

// Paths that try to leave the allowed key: refused with the message before anything
// outside is written (the fixture's guard checks the rest of HKCU afterwards).
TEST_F(BrokenSnapshotTest, PathsOutsideTheAllowedKeyAreRefused)
{
    const std::string sibling = m_key.SubKey() + "-sibling";
    const std::vector<std::string> levels = testsupport::SplitKeyPath(m_key.FullPath());
    std::string head = kDeclaration;
    for (size_t i = 0; i + 1 < levels.size(); ++i)
        head += "<k name=\"" + levels[i] + "\">\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"sibling of the allowed key", head + "<k name=\"" + levels.back() + "-sibling\"><v name=\"x\" value=\"1\"/></k>\r\n",
         "couldn't create key HKEY_CURRENT_USER\\" + sibling},
        {"backslashes in one name", std::string(kDeclaration) + "<k name=\"HKEY_CURRENT_USER\\Software\\FuzzEvil\">\r\n",
         "couldn't create key HKEY_CURRENT_USER\\Software\\FuzzEvil\\"},
        {"other root", std::string(kDeclaration) + "<k name=\"HKEY_LOCAL_MACHINE\"><k name=\"Software\"><k name=\"FuzzEvil\">\r\n",
         "couldn't create key HKEY_LOCAL_MACHINE\\"},
        {"root with a blank", std::string(kDeclaration) + "<k name=\"HKEY_CURRENT_USER \"><k name=\"Software\">\r\n",
         "couldn't create key HKEY_CURRENT_USER \\"},
        {"backslash before the root", std::string(kDeclaration) + "<k name=\"\\" + m_key.FullPath() + "\">\r\n<v name=\"a\" value=\"1\"/>\r\n",
         "couldn't create key \\" + m_key.FullPath() + "\\"},
        {"allowed key as the first name", std::string(kDeclaration) + "<k name=\"" + m_key.FullPath() + "\">\r\n<v name=\"a\" value=\"1\"/>\r\n",
         "couldn't create key " + m_key.FullPath() + "\\"},
        {"empty first level", std::string(kDeclaration) + "<k name=\"\">\r\n<k name=\"" + m_key.FullPath() + "\">\r\n<v name=\"a\" value=\"1\"/>\r\n",
         "couldn't create key \\"},
        {"value above the allowed key", head + "<v name=\"FuzzEvil\" value=\"1\"/>\r\n<k name=\"x&quot;\">\r\n",
         "couldn't create key HKEY_CURRENT_USER\\" + m_key.SubKey().substr(0, m_key.SubKey().rfind('\\')) + "\\x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Import(c.bytes));
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(0u, g_boxes[0].rfind(c.message, 0)) << g_boxes[0];
        EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, sibling));
        EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, "Software\\FuzzEvil"));
        Value value;
        EXPECT_FALSE(ReadValue(m_key.SubKey().substr(0, m_key.SubKey().rfind('\\')), "FuzzEvil", value));
    }
}
