#include <gtest/gtest.h>

#include <string>

#include "banksetup/RegistryWriter.h"
#include "common/TestSupport.h"

using testsupport::CTestKey;

namespace {

// Type and raw bytes of a value below HKCU; false when it cannot be read.
bool ReadRaw(const std::string& subKey, const char* name, DWORD& type, std::string& bytes)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    char buffer[512];
    DWORD size = sizeof(buffer);
    LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return false;
    bytes.assign(buffer, size);
    return true;
}

TEST(RegistryWriterTest, StoresTheTextWithItsTerminatingZero)
{
    struct Case { const char* subKey; const char* name; const char* text; };
    const Case cases[] = {
        {"", "VurozUvezBlz", "12345678"},
        {"\\deeper\\still", "VurozUvezTmp", "C:\\Temp\\Setup1_mv"},
        {"", "", "default value"},
        {"", "empty", ""},
        {"", "umlaut", "Prüfung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subKey) + " " + c.name);
        CTestKey key;
        const std::string subKey = key.SubKey() + c.subKey;
        EXPECT_TRUE(CRegistryWriter::WriteString(HKEY_CURRENT_USER, subKey, c.name, c.text));
        DWORD type = 0;
        std::string bytes;
        ASSERT_TRUE(ReadRaw(subKey, c.name, type, bytes));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        EXPECT_EQ(std::string(c.text) + '\0', bytes);
    }
}

TEST(RegistryWriterTest, ReplacesAValueOfAnotherType)
{
    CTestKey key;
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key.SubKey().c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &handle, nullptr));
    const DWORD number = 7;
    RegSetValueExA(handle, "VurozUvezBlz", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    RegSetValueExA(handle, "other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    RegCloseKey(handle);

    EXPECT_TRUE(CRegistryWriter::WriteString(HKEY_CURRENT_USER, key.SubKey(), "VurozUvezBlz", "none"));

    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(ReadRaw(key.SubKey(), "VurozUvezBlz", type, bytes));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(std::string("none") + '\0', bytes);
    ASSERT_TRUE(ReadRaw(key.SubKey(), "other", type, bytes));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type) << "other values stay";
}

TEST(RegistryWriterTest, FailureWritesNothing)
{
    CTestKey key;
    // A volatile key takes no non-volatile sub-key: creating the key fails.
    HKEY volatileKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key.SubKey().c_str(), 0, nullptr,
                                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr));
    EXPECT_FALSE(CRegistryWriter::WriteString(volatileKey, "child", "VurozUvezBlz", "12345678"));
    RegCloseKey(volatileKey);
    DWORD type = 0;
    std::string bytes;
    EXPECT_FALSE(ReadRaw(key.SubKey() + "\\child", "VurozUvezBlz", type, bytes));

    // No root at all.
    EXPECT_FALSE(CRegistryWriter::WriteString(nullptr, key.SubKey(), "VurozUvezBlz", "12345678"));
    EXPECT_FALSE(ReadRaw(key.SubKey(), "VurozUvezBlz", type, bytes));
}

}  // namespace
