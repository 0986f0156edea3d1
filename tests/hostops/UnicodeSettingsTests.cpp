// Settings whose names and texts lie outside the ANSI code page travel with the
// drive: host configuration, application stop, clean-up and configuration again,
// read back through the wide registry functions.
#include "HostOpsSupport.h"

namespace hostops {
namespace {

using testsupport::WriteFileBytes;

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

// A REG_SZ value read through the wide functions, as UTF-16 without its terminating zero;
// false when the key or the value is missing or is no REG_SZ.
bool ReadWideSz(const std::string& subKey, const std::string& name, std::wstring& text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(subKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    wchar_t data[1024] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t), type = 0;
    const LONG status = RegQueryValueExW(key, Wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    text.assign(data, size / sizeof(wchar_t));
    if (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return true;
}

bool WriteWideSz(const std::string& subKey, const std::string& name, const std::string& text)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(subKey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const std::wstring data = Wide(text);
    const LONG status = RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool WideKeyExists(const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(subKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

const char kWorld[] = "\xF0\x9F\x8C\x8E Welt";                        // globe, " Welt"
const char kCurrency[] = "W\xC3\xA4hrung \xE2\x82\xAC";                // "Währung €"
const char kZloty[] = "z\xC5\x82oty";                                  // "złoty"
const char kCustomer[] = "\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k";         // Polish and Czech letters
const char kNote[] = "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";      // CJK and an emoji (a surrogate pair)

class UnicodeSettings : public CHostOpsTest {};

TEST_F(UnicodeSettings, SurviveConfigurationStopCleanupAndConfigurationAgain)
{
    FillDrive();
    const std::string snapshot = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") +
                                 " <k name=\"HKEY_CURRENT_USER\">\r\n"
                                 "  <k name=\"Software\">\r\n"
                                 "   <k name=\"Orbana_MV\">\r\n"
                                 "    <v name=\"Kunde\" value=\"" + kCustomer + "\"/>\r\n"
                                 "    <k name=\"" + kWorld + "\">\r\n"
                                 "     <v name=\"" + kCurrency + "\" value=\"" + kZloty + "\"/>\r\n"
                                 "    </k>\r\n"
                                 "   </k>\r\n"
                                 "  </k>\r\n"
                                 " </k>\r\n";
    // The USB stick's data folder is its program folder.
    ASSERT_TRUE(WriteFileBytes(Exec() + "\\reg.xml", snapshot));
    // A key of an earlier session named outside the code page is removed like any other.
    const std::string stale = std::string(kSettingsKey) + "\\Alt \xE2\x9C\x88";   // "Alt ✈"
    ASSERT_TRUE(WriteWideSz(stale, "x", "y"));

    // It holds what reg.xml does not, so it is kept beside it first, and the user
    // is told where.
    LauncherRun run = LaunchUsb("-usbhostconfig");
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_NE(std::string::npos, run.boxes[0].text.find("reg.lft")) << run.boxes[0].text;
    std::wstring text;
    ASSERT_TRUE(ReadWideSz(kSettingsKey, "Kunde", text));
    EXPECT_EQ(Wide(kCustomer), text);
    ASSERT_TRUE(ReadWideSz(std::string(kSettingsKey) + "\\" + kWorld, kCurrency, text));
    EXPECT_EQ(Wide(kZloty), text);
    EXPECT_FALSE(WideKeyExists(stale));

    // The application adds a setting; the stop carries it onto the drive as UTF-8.
    ASSERT_TRUE(WriteWideSz(std::string(kSettingsKey) + "\\" + kWorld, "Notiz", kNote));
    run = LaunchUsb("-usbappstop");
    EXPECT_TRUE(run.boxes.empty());
    std::string saved;
    ASSERT_TRUE(testsupport::ReadFileBytes(Exec() + "\\reg.xml", saved));
    EXPECT_NE(std::string::npos, saved.find("    <v name=\"Kunde\" value=\"" + std::string(kCustomer) + "\"/>\r\n"));
    EXPECT_NE(std::string::npos, saved.find("    <k name=\"" + std::string(kWorld) + "\">\r\n"));
    EXPECT_NE(std::string::npos, saved.find("     <v name=\"" + std::string(kCurrency) + "\" value=\"" + kZloty + "\"/>\r\n"));
    EXPECT_NE(std::string::npos, saved.find("     <v name=\"Notiz\" value=\"" + std::string(kNote) + "\"/>\r\n"));

    // The clean-up leaves nothing behind, whatever the names.
    run = LaunchUsb("-usbhostcleanup");
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_FALSE(WideKeyExists(kSettingsKey));

    run = LaunchUsb("-usbhostconfig");
    EXPECT_TRUE(run.boxes.empty());
    ASSERT_TRUE(ReadWideSz(kSettingsKey, "Kunde", text));
    EXPECT_EQ(Wide(kCustomer), text);
    ASSERT_TRUE(ReadWideSz(std::string(kSettingsKey) + "\\" + kWorld, kCurrency, text));
    EXPECT_EQ(Wide(kZloty), text);
    ASSERT_TRUE(ReadWideSz(std::string(kSettingsKey) + "\\" + kWorld, "Notiz", text));
    EXPECT_EQ(Wide(kNote), text);
}

}  // namespace
}  // namespace hostops
