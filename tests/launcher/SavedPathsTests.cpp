// The string work behind paths that follow the drive, and the key-times walk
// the stop and the clean-up compare: in-process, on a key of the test's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "classlib/Scoped.h"
#include "launcher/SavedPaths.h"
#include "registry/KeyTimes.h"
#include "common/TestSupport.h"

namespace {

const std::vector<CFolderMove> kEToF = {
    {L"E:\\Orbana\\Exec", L"F:\\Orbana\\Exec"},
    {L"E:\\Orbana\\Data", L"F:\\Orbana\\Data"},
    {L"C:\\Host\\A", L"D:\\Other Host\\\u00dcbung"},
    {L"E:\\Orbana\\Stays", L"E:\\Orbana\\Stays"},
    {L"E:", L"F:"},
};

struct TextCase {
    const wchar_t* text;
    const wchar_t* expected;   // nullptr: unchanged
};

TEST(SavedPaths, LeadingFolderInEachSpelling)
{
    const TextCase cases[] = {
        {L"E:\\Orbana\\Exec", L"F:\\Orbana\\Exec"},
        {L"E:\\Orbana\\Exec\\export\\konto.csv", L"F:\\Orbana\\Exec\\export\\konto.csv"},
        {L"e:\\ORBANA\\exec\\x", L"F:\\Orbana\\Exec\\x"},
        {L"E:/Orbana/Data/backup", L"F:/Orbana/Data/backup"},
        {L"E:\\\\Orbana\\\\Data\\\\backup", L"F:\\\\Orbana\\\\Data\\\\backup"},
        {L"C:\\Host\\A\\temp\\x.txt", L"D:\\Other Host\\\u00dcbung\\temp\\x.txt"},
        {L"C:/Host/A", L"D:/Other Host/\u00dcbung"},
        {L"E:\\Anderes\\brief.doc", L"F:\\Anderes\\brief.doc"},   // the drive root
        {L"E:/Anderes", L"F:/Anderes"},
        {L"E:\\\\Anderes", L"F:\\\\Anderes"},
        {L"E:", L"F:"},
        {L"E:\\", L"F:\\"},
        {L"E:\\Orbana\\Stays\\x", nullptr},      // a folder that stays shields it from the root's move
        {L"E:\\Orbana\\ExecOther\\x", L"F:\\Orbana\\ExecOther\\x"},   // no folder boundary: only the root fits
        {L"C:\\Host\\AB", nullptr},               // not at a boundary, and C: does not move
        {L"C:\\Windows", nullptr},
        {L"Export nach E:\\Orbana\\Exec", nullptr},   // later in the text
        {L" E:\\Orbana\\Exec", nullptr},
        {L"Efeu", nullptr},
        {L"E:relative", nullptr},
        {L"\\\\server\\E:\\x", nullptr},
        {L"", nullptr},
        {L"E:\\Z\u00fcrich \U0001F30D\\\u0142", L"F:\\Z\u00fcrich \U0001F30D\\\u0142"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        std::wstring text = c.text;
        const bool moved = savedpaths::MoveLeadingFolder(text, kEToF);
        EXPECT_EQ(c.expected != nullptr, moved);
        EXPECT_EQ(std::wstring(c.expected ? c.expected : c.text), text);
    }
}

std::vector<BYTE> Bytes(const std::wstring& units)
{
    std::vector<BYTE> data(units.size() * sizeof(wchar_t));
    if (!data.empty())
        std::memcpy(data.data(), units.data(), data.size());
    return data;
}

TEST(SavedPaths, ValueDataKeepEverythingButTheFolder)
{
    struct DataCase {
        const char* says;
        DWORD type;
        std::wstring data;
        std::wstring expected;   // empty: unchanged
    };
    const std::wstring sz(L"E:\\Orbana\\Data\\a\0", 17);
    const DataCase cases[] = {
        {"REG_SZ with its zero", REG_SZ, sz, std::wstring(L"F:\\Orbana\\Data\\a\0", 17)},
        {"REG_SZ without a zero", REG_SZ, L"E:\\x", L"F:\\x"},
        {"REG_SZ with bytes after its zero", REG_SZ, std::wstring(L"E:\\x\0junk", 9),
         std::wstring(L"F:\\x\0junk", 9)},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, std::wstring(L"E:/x/%USERNAME%\0", 16),
         std::wstring(L"F:/x/%USERNAME%\0", 16)},
        {"REG_MULTI_SZ: each string", REG_MULTI_SZ, std::wstring(L"E:\\a\0keep\0C:\\Host\\A\0\0", 21),
         std::wstring(L"F:\\a\0keep\0D:\\Other Host\\\u00dcbung\0\0", 31)},
        {"REG_MULTI_SZ where nothing moves", REG_MULTI_SZ, std::wstring(L"a\0b\0\0", 5), L""},
        {"REG_BINARY with the same bytes", REG_BINARY, sz, L""},
        {"REG_LINK", REG_LINK, sz, L""},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<BYTE> moved(3, 0xcc);
        const bool changed = savedpaths::MoveFoldersInData(c.type, Bytes(c.data), kEToF, moved);
        EXPECT_EQ(!c.expected.empty(), changed);
        EXPECT_EQ(c.expected.empty() ? std::vector<BYTE>() : Bytes(c.expected), moved);
    }
    std::vector<BYTE> odd = Bytes(sz);
    odd.push_back(0);
    std::vector<BYTE> moved;
    EXPECT_FALSE(savedpaths::MoveFoldersInData(REG_SZ, odd, kEToF, moved));   // not UTF-16 text
    EXPECT_FALSE(savedpaths::MoveFoldersInData(REG_SZ, Bytes(sz), {}, moved));
}

struct CValue {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
};

std::vector<CValue> ReadValues(HKEY key)
{
    std::vector<CValue> values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256, size = 4096, type = 0;
        std::vector<BYTE> data(size);
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        data.resize(size);
        values.push_back({std::wstring(name, nameLength), type, data});
    }
    return values;
}

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

TEST(SavedPaths, TreeWalkRewritesOnlyMovedValuesWithTheirType)
{
    testsupport::CTestKey test;
    CScopedKey root, sub;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, Wide(test.SubKey()).c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, root.Out(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root.Get(), L"Einstellungen\\\u00c4ltere", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, sub.Out(), nullptr));
    const auto set = [](HKEY key, const wchar_t* name, DWORD type, const std::wstring& data) {
        const std::vector<BYTE> bytes = Bytes(data);
        return RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    };
    ASSERT_EQ(ERROR_SUCCESS, set(root.Get(), L"LocalDataPath", REG_SZ, std::wstring(L"E:\\Orbana\\Data\0", 15)));
    ASSERT_EQ(ERROR_SUCCESS, set(root.Get(), L"Export", REG_SZ, std::wstring(L"E:\\Orbana\\Data\\out\0", 19)));
    ASSERT_EQ(ERROR_SUCCESS, set(root.Get(), L"Mitte", REG_SZ, std::wstring(L"x E:\\Orbana\\Data\0", 17)));
    ASSERT_EQ(ERROR_SUCCESS, set(sub.Get(), L"Zuletzt \U0001F30D", REG_EXPAND_SZ, std::wstring(L"E:/Orbana/Exec\0", 15)));
    ASSERT_EQ(ERROR_SUCCESS, set(sub.Get(), L"Roh", REG_BINARY, std::wstring(L"E:\\Orbana\\Data\0", 15)));
    const std::vector<CValue> before = ReadValues(sub.Get());

    bool failed = false;
    EXPECT_EQ(2, savedpaths::MoveFoldersInTree(root.Get(), kEToF, {L"localdatapath"}, failed));
    EXPECT_FALSE(failed);

    for (const CValue& value : ReadValues(root.Get())) {
        SCOPED_TRACE(testing::PrintToString(value.name));
        if (value.name == L"Export")
            EXPECT_EQ(Bytes(std::wstring(L"F:\\Orbana\\Data\\out\0", 19)), value.data);
        else if (value.name == L"LocalDataPath")   // the launcher's own: written afresh by the caller
            EXPECT_EQ(Bytes(std::wstring(L"E:\\Orbana\\Data\0", 15)), value.data);
        else
            EXPECT_EQ(Bytes(std::wstring(L"x E:\\Orbana\\Data\0", 17)), value.data);
    }
    const std::vector<CValue> after = ReadValues(sub.Get());
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(after[i].name));
        EXPECT_EQ(before[i].type, after[i].type);
        if (after[i].type == REG_BINARY)
            EXPECT_EQ(before[i].data, after[i].data);
        else
            EXPECT_EQ(Bytes(std::wstring(L"F:/Orbana/Exec\0", 15)), after[i].data);
    }
}

TEST(KeyTimes, EveryChangeOfTheTreeChangesTheText)
{
    testsupport::CTestKey test;
    const std::wstring path = Wide(test.SubKey());
    CScopedKey root, deep;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             root.Out(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root.Get(), L"A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, deep.Out(),
                                             nullptr));
    const DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(deep.Get(), L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    std::string last = keytimes::OfTree(HKEY_CURRENT_USER, path.c_str());
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last, keytimes::OfTree(HKEY_CURRENT_USER, path.c_str()));   // reading changes nothing

    struct Change {
        const char* says;
        bool (*apply)(HKEY root, HKEY deep);
    };
    const Change changes[] = {
        {"a value set deep in the tree",
         [](HKEY, HKEY d) { const DWORD two = 2; return RegSetValueExW(d, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4) == 0; }},
        {"a value added", [](HKEY, HKEY d) { return RegSetValueExW(d, L"w", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4) == 0; }},
        {"a value deleted", [](HKEY, HKEY d) { return RegDeleteValueW(d, L"w") == 0; }},
        {"a subkey added", [](HKEY r, HKEY) {
             CScopedKey k;
             return RegCreateKeyExW(r, L"A\\Neu", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.Out(), nullptr) == 0; }},
        {"a subkey removed", [](HKEY r, HKEY) { return RegDeleteKeyW(r, L"A\\Neu") == 0; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.says);
        Sleep(20);   // a later time than the one read before, even on a coarse clock
        ASSERT_TRUE(change.apply(root.Get(), deep.Get()));
        const std::string now = keytimes::OfTree(HKEY_CURRENT_USER, path.c_str());
        ASSERT_FALSE(now.empty());
        EXPECT_NE(last, now);
        last = now;
    }
    EXPECT_EQ("", keytimes::OfTree(HKEY_CURRENT_USER, (path + L"\\Fehlt").c_str()));
}

}  // namespace
