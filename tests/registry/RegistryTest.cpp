// CRegistry: the launcher's operations, the root table, the value-type table in
// both directions, listing values and writing values from text.
#include <gtest/gtest.h>

#include "RegistryTestSupport.h"
#include "common/TestSupport.h"
#include "common/ImportReports.h"
#include "registry/Registry.h"

using regtest::CMessageRecorder;
using regtest::RawValue;
using testsupport::CTestKey;

namespace {

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

std::string DataOf(const std::vector<BYTE>& data)
{
    return std::string(data.begin(), data.end());
}

CString ToText(DWORD type, const std::string& data)
{
    return CRegistry::ValueToText(type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
}

}  // namespace

TEST(RegistryLauncherOps, SetGetAndDeleteStringValues)
{
    CTestKey key;
    CRegistry registry;
    const std::string sub = key.SubKey() + "\\Deep\\Er";
    EXPECT_TRUE(registry.SetStringValue(HKEY_CURRENT_USER, sub, "Name", "Wert mit Ümlaut"));
    std::string text = "sentinel";
    EXPECT_TRUE(registry.GetStringValue(HKEY_CURRENT_USER, sub, "Name", text));
    EXPECT_EQ("Wert mit Ümlaut", text);

    RawValue raw;
    ASSERT_TRUE(regtest::GetRaw(sub, "Name", raw));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), raw.type);
    EXPECT_EQ(std::string("Wert mit Ümlaut") + '\0', raw.data);

    EXPECT_TRUE(registry.DeleteValue(HKEY_CURRENT_USER, sub, "Name"));
    text = "sentinel";
    EXPECT_FALSE(registry.GetStringValue(HKEY_CURRENT_USER, sub, "Name", text));
    EXPECT_EQ("", text);
    EXPECT_FALSE(registry.DeleteValue(HKEY_CURRENT_USER, sub, "Name"));
    EXPECT_FALSE(registry.DeleteValue(HKEY_CURRENT_USER, sub + "\\Missing", "Name"));
}

TEST(RegistryLauncherOps, SetNumberValueWritesDecimalText)
{
    CTestKey key;
    CRegistry registry;
    const struct {
        int number;
        const char* text;
    } cases[] = {{-5, "-5"}, {0, "0"}, {1234567, "1234567"}, {INT_MIN, "-2147483648"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(registry.SetNumberValue(HKEY_CURRENT_USER, key.SubKey(), "N", c.number));
        RawValue raw;
        ASSERT_TRUE(regtest::GetRaw(key.SubKey(), "N", raw));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), raw.type);
        EXPECT_EQ(std::string(c.text) + '\0', raw.data);
    }
}

TEST(RegistryLauncherOps, GetStringValueFailures)
{
    CTestKey key;
    CRegistry registry;
    ASSERT_TRUE(regtest::SetRaw(key.SubKey(), "Empty", REG_SZ, ""));
    ASSERT_TRUE(regtest::SetRaw(key.SubKey(), "NoZero", REG_BINARY, "abc"));
    ASSERT_TRUE(regtest::SetRaw(key.SubKey(), "Cut", REG_SZ, Bytes({'a', 0, 'b', 0})));
    std::string text = "sentinel";
    EXPECT_FALSE(registry.GetStringValue(HKEY_CURRENT_USER, key.SubKey() + "\\Missing", "X", text));
    EXPECT_EQ("", text);
    text = "sentinel";
    EXPECT_FALSE(registry.GetStringValue(HKEY_CURRENT_USER, key.SubKey(), "Missing", text));
    EXPECT_EQ("", text);
    text = "sentinel";
    EXPECT_FALSE(registry.GetStringValue(HKEY_CURRENT_USER, key.SubKey(), "Empty", text));
    EXPECT_EQ("", text);
    // The type is not looked at; the data ends at its first zero byte or its end.
    EXPECT_TRUE(registry.GetStringValue(HKEY_CURRENT_USER, key.SubKey(), "NoZero", text));
    EXPECT_EQ("abc", text);
    EXPECT_TRUE(registry.GetStringValue(HKEY_CURRENT_USER, key.SubKey(), "Cut", text));
    EXPECT_EQ("a", text);
}

TEST(RegistryLauncherOps, DeleteKeyRemovesTreeAndReportsMissingKey)
{
    CTestKey key;
    CRegistry registry;
    ASSERT_TRUE(registry.SetStringValue(HKEY_CURRENT_USER, key.SubKey() + "\\T\\A\\B\\C", "v", "1"));
    ASSERT_TRUE(registry.SetStringValue(HKEY_CURRENT_USER, key.SubKey() + "\\T\\A\\B2", "v", "1"));
    ASSERT_TRUE(registry.SetStringValue(HKEY_CURRENT_USER, key.SubKey() + "\\T", "v", "1"));
    ASSERT_TRUE(registry.SetStringValue(HKEY_CURRENT_USER, key.SubKey() + "\\Sibling", "v", "1"));

    EXPECT_TRUE(registry.DeleteKey(HKEY_CURRENT_USER, key.SubKey(), "T"));
    EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, key.SubKey() + "\\T"));
    EXPECT_TRUE(testsupport::KeyExists(HKEY_CURRENT_USER, key.SubKey() + "\\Sibling"));

    EXPECT_FALSE(registry.DeleteKey(HKEY_CURRENT_USER, key.SubKey(), "T"));
    EXPECT_FALSE(registry.DeleteKey(HKEY_CURRENT_USER, key.SubKey() + "\\Missing", "T"));
    // An empty name must not take the parent with it.
    EXPECT_FALSE(registry.DeleteKey(HKEY_CURRENT_USER, key.SubKey(), ""));
    EXPECT_TRUE(testsupport::KeyExists(HKEY_CURRENT_USER, key.SubKey() + "\\Sibling"));
}

TEST(RegistryBuildingBlocks, OpenKeyByRootName)
{
    CTestKey key;
    ASSERT_TRUE(regtest::SetRaw(key.SubKey(), "x", REG_SZ, Bytes({'1', 0})));
    const struct {
        const char* root;
        std::string sub;
        LONG status;
    } cases[] = {
        {"HKEY_CURRENT_USER", "", 0},
        {"hkey_current_user", "", 0},
        {"HKEY_CURRENT_USER", key.SubKey(), 0},
        {"Hkey_Local_Machine", "Software", 0},
        {"HKEY_USERS", "", 0},
        {"HKEY_CLASSES_ROOT", "", 0},
        {"HKEY_CURRENT_CONFIG", "", 0},
        {"HKEY_PERFORMANCE_DATA", "", 1},
        {"HKCU", "Software", 1},
        {"", "", 1},
        {"HKEY_CURRENT_USER", key.SubKey() + "\\Missing", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.root) + "\\" + c.sub);
        HKEY opened = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));
        EXPECT_EQ(c.status, CRegistry::OpenKeyByRootName(c.root, c.sub.c_str(), &opened));
        if (c.status == 0) {
            EXPECT_NE(nullptr, opened);
            RegCloseKey(opened);
        } else {
            EXPECT_EQ(nullptr, opened);   // cleared first
        }
    }
    EXPECT_EQ(1, CRegistry::OpenKeyByRootName("HKEY_CURRENT_USER", "", nullptr));
}

TEST(RegistryBuildingBlocks, OpenOrCreateKeyPath)
{
    CTestKey key;
    CMessageRecorder messages;
    std::vector<CString> names = {"HKEY_CURRENT_USER"};
    size_t start = 0;
    const std::string sub = key.SubKey();
    while (start <= sub.size()) {
        size_t slash = sub.find('\\', start);
        if (slash == std::string::npos)
            slash = sub.size();
        names.push_back(sub.substr(start, slash - start).c_str());
        start = slash + 1;
    }
    names.push_back("");        // an empty entry adds nothing
    names.push_back("Neu");
    names.push_back("Tiefer");
    testsupport::CBoxImportReport boxes;
    CScopedKey created = CRegistry::OpenOrCreateKeyPath(names, boxes);
    ASSERT_NE(nullptr, created.Get());
    created.Reset();
    EXPECT_TRUE(testsupport::KeyExists(HKEY_CURRENT_USER, sub + "\\Neu\\Tiefer"));

    CScopedKey opened = CRegistry::OpenOrCreateKeyPath(names, boxes);   // now it exists
    ASSERT_NE(nullptr, opened.Get());
    opened.Reset();

    EXPECT_EQ(nullptr, CRegistry::OpenOrCreateKeyPath({"HKEY_NOWHERE", "Software"}, boxes).Get());
    EXPECT_TRUE(messages.Messages().empty());   // unknown roots stay silent

    // A volatile key cannot get a lasting subkey: creation fails and the user is told.
    HKEY volatileKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (sub + "\\Fluechtig").c_str(), 0, nullptr,
                                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr));
    RegCloseKey(volatileKey);
    std::vector<CString> blocked = {"HKEY_CURRENT_USER", (sub + "\\Fluechtig").c_str(), "Kind"};
    EXPECT_EQ(nullptr, CRegistry::OpenOrCreateKeyPath(blocked, boxes).Get());
    ASSERT_EQ(1u, messages.Messages().size());
    EXPECT_EQ("couldn't create key HKEY_CURRENT_USER\\" + sub + "\\Fluechtig\\Kind", messages.Messages()[0]);
}

TEST(RegistryValueTypes, TypeNamesBothWays)
{
    const struct {
        DWORD type;
        const char* name;
    } toName[] = {
        {REG_NONE, "REG_SZ"}, {REG_SZ, "REG_SZ"}, {REG_EXPAND_SZ, "REG_EXPAND_SZ"}, {REG_BINARY, "REG_BINARY"},
        {REG_DWORD, "REG_DWORD"}, {REG_DWORD_BIG_ENDIAN, "REG_DWORD"}, {REG_LINK, "REG_SZ"},
        {REG_MULTI_SZ, "REG_MULTI_SZ"}, {REG_RESOURCE_LIST, "REG_RESOURCE_LIST"},
        {REG_FULL_RESOURCE_DESCRIPTOR, ""},
        {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST"}, {REG_QWORD, "REG_QWORD"},
        {12, ""}, {0x12345, ""},
    };
    for (const auto& c : toName) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.name, CRegistry::TypeToName(c.type));
    }
    const struct {
        const char* name;
        DWORD type;
    } toType[] = {
        {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"reg_dword", REG_DWORD}, {"REG_SZ", REG_SZ},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ}, {"REG_MULTI_SZ", REG_MULTI_SZ}, {"Reg_Qword", REG_QWORD},
        {"REG_RESOURCE_LIST", REG_RESOURCE_LIST},
        {"REG_RESOURCE_REQUIREMENTS_LIST", REG_RESOURCE_REQUIREMENTS_LIST},
        {"REG_LINK", REG_SZ}, {"REG_NONE", REG_SZ}, {"REG_DWORD_BIG_ENDIAN", REG_SZ}, {"", REG_SZ}, {"junk", REG_SZ},
    };
    for (const auto& c : toType) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type, CRegistry::NameToType(c.name));
    }
}

TEST(RegistryValueTypes, HexPairToByte)
{
    EXPECT_EQ(0x00, CRegistry::HexPairToByte('0', '0'));
    EXPECT_EQ(0xab, CRegistry::HexPairToByte('a', 'b'));
    EXPECT_EQ(0xAB, CRegistry::HexPairToByte('A', 'B'));
    EXPECT_EQ(0x9f, CRegistry::HexPairToByte('9', 'F'));
    EXPECT_EQ(0x0f, CRegistry::HexPairToByte('g', 'f'));   // other characters count 0
    EXPECT_EQ(0x10, CRegistry::HexPairToByte('1', ' '));
    EXPECT_EQ(0x00, CRegistry::HexPairToByte('\0', '\0'));
}

// Every row of the value-type table: data -> text, and text -> data where the type restores.
TEST(RegistryValueTypes, DataToTextAndBack)
{
    const struct {
        const char* label;
        DWORD type;
        std::string data;
        const char* text;
        DWORD readType;          // the type whose rule reads the text back
        std::string readBack;    // the data TextToValue gives for text
    } cases[] = {
        {"none", REG_NONE, Bytes({'a', 'b', 0}), "ab", REG_SZ, Bytes({'a', 'b', 0})},
        {"sz", REG_SZ, Bytes({'W', 0xE4, 'r', 0}), "W\xE4r", REG_SZ, Bytes({'W', 0xE4, 'r', 0})},
        {"sz no zero", REG_SZ, "abc", "abc", REG_SZ, Bytes({'a', 'b', 'c', 0})},
        {"sz cut", REG_SZ, Bytes({'a', 0, 'b', 0}), "a", REG_SZ, Bytes({'a', 0})},
        {"sz empty", REG_SZ, "", "", REG_SZ, Bytes({0})},
        {"expand", REG_EXPAND_SZ, Bytes({'%', 'T', '%', 0}), "%T%", REG_EXPAND_SZ, Bytes({'%', 'T', '%', 0})},
        {"binary", REG_BINARY, Bytes({1, 171, 255}), "01 ab ff", REG_BINARY, Bytes({1, 171, 255})},
        {"binary empty", REG_BINARY, "", "", REG_BINARY, Bytes({0})},
        {"dword 10", REG_DWORD, Bytes({10, 0, 0, 0}), "0x0000000a (10)", REG_DWORD, Bytes({10, 0, 0, 0})},
        {"dword max", REG_DWORD, Bytes({255, 255, 255, 255}), "0xffffffff (-1)", REG_DWORD,
         Bytes({255, 255, 255, 255})},
        {"dword mixed", REG_DWORD, Bytes({0x78, 0x56, 0x34, 0x12}), "0x12345678 (305419896)", REG_DWORD,
         Bytes({0x78, 0x56, 0x34, 0x12})},
        {"big endian", REG_DWORD_BIG_ENDIAN, Bytes({0, 0, 1, 2}), "0x00000102 (258)", REG_DWORD, Bytes({2, 1, 0, 0})},
        {"link", REG_LINK, Bytes({'a', 0, 0xE4, 0, 0, 0}), "a\xE4", REG_SZ, Bytes({'a', 0xE4, 0})},
        {"multi", REG_MULTI_SZ, Bytes({'a', 0, 'b', 0, 0}), "a\r\nb", REG_MULTI_SZ, Bytes({'a', 0, 'b', 0, 0})},
        {"multi one", REG_MULTI_SZ, Bytes({'x', 'y', 0, 0}), "xy", REG_MULTI_SZ, Bytes({'x', 'y', 0, 0})},
        {"multi empty", REG_MULTI_SZ, Bytes({0, 0}), "", REG_MULTI_SZ, Bytes({0})},
        {"resource list", REG_RESOURCE_LIST, Bytes({0, 16}), "00 10", REG_RESOURCE_LIST, Bytes({0, 16})},
        {"full descriptor", REG_FULL_RESOURCE_DESCRIPTOR, Bytes({'q', 0, 'r'}), "q", REG_SZ, Bytes({'q', 0})},
        {"requirements", REG_RESOURCE_REQUIREMENTS_LIST, Bytes({0xfe}), "fe", REG_RESOURCE_REQUIREMENTS_LIST,
         Bytes({0xfe})},
        {"qword", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 0x80}), "0x8007060504030201", REG_QWORD,
         Bytes({1, 2, 3, 4, 5, 6, 7, 0x80})},
        {"unknown type", 42, Bytes({'z', 0}), "z", REG_SZ, Bytes({'z', 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CString text = ToText(c.type, c.data);
        EXPECT_EQ(std::string(c.text), text.str());
        // Read back by the type the file names for it.
        const DWORD readType = CRegistry::NameToType(CRegistry::TypeToName(c.type));
        EXPECT_EQ(c.readType, readType);
        std::vector<BYTE> data;
        ASSERT_TRUE(CRegistry::TextToValue(text, readType, data));
        EXPECT_EQ(c.readBack, DataOf(data));
    }
}

TEST(RegistryValueTypes, TextToValueReadingRules)
{
    const struct {
        const char* label;
        const char* text;
        DWORD type;
        std::string data;
    } cases[] = {
        {"binary upper case", "01 AB ff", REG_BINARY, Bytes({1, 171, 255})},
        {"binary one char", "1", REG_BINARY, ""},
        {"binary odd tail", "01 a", REG_BINARY, Bytes({1})},
        {"binary two chars", "7f", REG_BINARY, Bytes({0x7f})},
        {"dword decimal ignored", "0x0000000a (99)", REG_DWORD, Bytes({10, 0, 0, 0})},
        {"dword empty", "", REG_DWORD, Bytes({0, 0, 0, 0})},
        // Short texts read their missing digits as 0 instead of ending the import.
        {"dword one short", "0x0000000", REG_DWORD, Bytes({0, 0, 0, 0})},
        {"dword one short nonzero", "0x1234567", REG_DWORD, Bytes({0x70, 0x56, 0x34, 0x12})},
        {"dword very short", "0x1", REG_DWORD, Bytes({0, 0, 0, 0x10})},
        {"dword prefix only", "0x", REG_DWORD, Bytes({0, 0, 0, 0})},
        {"qword empty", "", REG_QWORD, Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
        {"qword short", "0xff", REG_QWORD, Bytes({0, 0, 0, 0, 0, 0, 0, 0xff})},
        {"qword one short", "0x800706050403020", REG_QWORD, Bytes({0, 2, 3, 4, 5, 6, 7, 0x80})},
        {"multi lf only", "a\nb\n", REG_MULTI_SZ, Bytes({'a', 0, 'b', 0, 0, 0})},
        {"multi empty line", "a\r\n\r\nb", REG_MULTI_SZ, Bytes({'a', 0, 0, 'b', 0, 0})},
        {"multi empty", "", REG_MULTI_SZ, Bytes({0})},
        {"sz", "x y", REG_SZ, Bytes({'x', ' ', 'y', 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<BYTE> data = {0xcc};
        EXPECT_TRUE(CRegistry::TextToValue(c.text, c.type, data));
        EXPECT_EQ(c.data, DataOf(data));
    }
    std::vector<BYTE> data = {0xcc};
    EXPECT_FALSE(CRegistry::TextToValue("x", 12, data));
    EXPECT_TRUE(data.empty());
}

TEST(RegistryEnumerate, ListsValuesWithDefaultEntry)
{
    CTestKey key;
    auto list = [&](const std::string& sub) {
        HKEY k = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_READ, &k));
        CRegValueList values;
        CRegistry::EnumerateValues(k, values);
        RegCloseKey(k);
        std::string joined;
        for (const CRegValue& v : values)
            joined += std::string(v.name) + "=" + std::string(v.text) + ":" + std::to_string(v.type) + ";";
        return joined;
    };

    ASSERT_TRUE(regtest::SetRaw(key.SubKey() + "\\Empty", "x", REG_SZ, Bytes({0})));
    HKEY k = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, (key.SubKey() + "\\Empty").c_str(), 0, KEY_ALL_ACCESS, &k);
    RegDeleteValueA(k, "x");
    RegCloseKey(k);
    EXPECT_EQ("(Default)=(value not set):1;", list(key.SubKey() + "\\Empty"));

    ASSERT_TRUE(regtest::SetRaw(key.SubKey() + "\\OnlyDefault", nullptr, REG_SZ, Bytes({'x', 0})));
    EXPECT_EQ("(Default)=x:1;", list(key.SubKey() + "\\OnlyDefault"));

    const std::string mixed = key.SubKey() + "\\Mixed";
    ASSERT_TRUE(regtest::SetRaw(mixed, "zeta", REG_SZ, Bytes({'z', 0})));
    ASSERT_TRUE(regtest::SetRaw(mixed, "Alpha", REG_DWORD, Bytes({1, 0, 0, 0})));
    ASSERT_TRUE(regtest::SetRaw(mixed, "beta", REG_BINARY, Bytes({0xab})));
    ASSERT_TRUE(regtest::SetRaw(mixed, nullptr, REG_SZ, Bytes({'d', 0})));
    EXPECT_EQ("(Default)=d:1;Alpha=0x00000001 (1):4;beta=ab:3;zeta=z:1;", list(mixed));

    // A name that sorts before "(Default)": the missing default entry is put in front of it;
    // a set one comes first here because the system lists the unnamed value first.
    const std::string early = key.SubKey() + "\\Early";
    ASSERT_TRUE(regtest::SetRaw(early, "b", REG_SZ, Bytes({'2', 0})));
    ASSERT_TRUE(regtest::SetRaw(early, "!first", REG_SZ, Bytes({'1', 0})));
    EXPECT_EQ("(Default)=(value not set):1;!first=1:1;b=2:1;", list(early));
    ASSERT_TRUE(regtest::SetRaw(early, nullptr, REG_SZ, Bytes({'0', 0})));
    EXPECT_EQ("(Default)=0:1;!first=1:1;b=2:1;", list(early));

    // The unnamed value of another type is shown in the form of its type.
    const std::string typed = key.SubKey() + "\\TypedDefault";
    ASSERT_TRUE(regtest::SetRaw(typed, nullptr, REG_DWORD, Bytes({10, 0, 0, 0})));
    EXPECT_EQ("(Default)=0x0000000a (10):4;", list(typed));
}

TEST(RegistrySetValueFromText, WritesEveryRestorableType)
{
    CTestKey key;
    CMessageRecorder messages;
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, key.SubKey().c_str(), &k));
    const struct {
        const char* name;
        const char* text;
        const char* typeName;
        DWORD type;
        std::string data;
    } cases[] = {
        {"s", "Text", "", REG_SZ, Bytes({'T', 'e', 'x', 't', 0})},
        {"e", "%PATH%", "REG_EXPAND_SZ", REG_EXPAND_SZ, Bytes({'%', 'P', 'A', 'T', 'H', '%', 0})},
        {"b", "01 ab ff", "REG_BINARY", REG_BINARY, Bytes({1, 171, 255})},
        {"d", "0xffffffff (-1)", "reg_dword", REG_DWORD, Bytes({255, 255, 255, 255})},
        {"m", "a\r\nb", "REG_MULTI_SZ", REG_MULTI_SZ, Bytes({'a', 0, 'b', 0, 0})},
        {"q", "0x0000000100000002", "REG_QWORD", REG_QWORD, Bytes({2, 0, 0, 0, 1, 0, 0, 0})},
        {"r", "00 01", "REG_RESOURCE_LIST", REG_RESOURCE_LIST, Bytes({0, 1})},
        {"rr", "02", "REG_RESOURCE_REQUIREMENTS_LIST", REG_RESOURCE_REQUIREMENTS_LIST, Bytes({2})},
        {"l", "x", "REG_LINK", REG_SZ, Bytes({'x', 0})},
        {"(default)", "unnamed", "", REG_SZ, Bytes({'u', 'n', 'n', 'a', 'm', 'e', 'd', 0})},
    };
    testsupport::CBoxImportReport boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(CRegistry::SetValueFromText(k, c.name, c.text, c.typeName, boxes));
        RawValue raw;
        const bool unnamed = std::string(c.name) == "(default)";
        ASSERT_TRUE(regtest::GetRaw(key.SubKey(), unnamed ? nullptr : c.name, raw));
        EXPECT_EQ(c.type, raw.type);
        EXPECT_EQ(c.data, raw.data);
    }
    EXPECT_TRUE(messages.Messages().empty());

    // A binary text of one character gives no bytes: reported, nothing written.
    EXPECT_FALSE(CRegistry::SetValueFromText(k, "kurz", "1", "REG_BINARY", boxes));
    ASSERT_EQ(1u, messages.Messages().size());
    EXPECT_EQ("couldn't set value kurz", messages.Messages()[0]);
    RawValue raw;
    EXPECT_FALSE(regtest::GetRaw(key.SubKey(), "kurz", raw));

    EXPECT_TRUE(CRegistry::SetValueFromText(nullptr, "nirgends", "1", "", boxes));   // no key: nothing at all
    EXPECT_EQ(1u, messages.Messages().size());
    RegCloseKey(k);
}
