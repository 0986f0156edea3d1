// A stand-in for the Access driver's setup library, for tests only. The ODBC
// installer loads it through the "Setup" value of the driver's entry under
// HKLM\Software\ODBC\ODBCINST.INI and calls ConfigDSN. Like the platform's
// driver it keeps data sources under Software\ODBC\ODBC.INI (HKCU, or HKLM in
// system mode) and refuses to remove one that does not exist. For the tests it
//  - appends every call to the file named by ORB_ODBC_LOG (see DriverLogFormat.h),
//  - fails every request for a data source named in ORB_ODBC_FAIL
//    (comma-separated names, "*" for all),
//  - first lets a running clean-up stand-in record what is in its queue.
#include <windows.h>
#include <odbcinst.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/cleanup_standin/StandinProtocol.h"
#include "tools/odbc_test_driver/DriverLogFormat.h"

namespace {

constexpr char kOdbcIniKey[] = "Software\\ODBC\\ODBC.INI";
constexpr char kDataSourcesKey[] = "Software\\ODBC\\ODBC.INI\\ODBC Data Sources";
// The longest data source name the installer accepts.
constexpr size_t kMaxNameLength = 32;

std::string EnvironmentValue(const char* name)
{
    char buffer[4096];
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
    return (length > 0 && length < sizeof(buffer)) ? std::string(buffer, length) : std::string();
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The list up to and including its final zero; an absent list is empty.
std::string RawAttributeList(const char* attributes)
{
    if (!attributes)
        return std::string();
    const char* p = attributes;
    while (*p)
        p += strlen(p) + 1;
    return std::string(attributes, p - attributes + 1);
}

// Keys upper-cased; the last of a repeated key wins.
std::map<std::string, std::string> ParseAttributes(const char* attributes)
{
    std::map<std::string, std::string> result;
    for (const char* p = attributes; p && *p; p += strlen(p) + 1) {
        const std::string pair(p);
        const size_t equals = pair.find('=');
        if (equals == std::string::npos)
            result[Upper(pair)] = std::string();
        else
            result[Upper(pair.substr(0, equals))] = pair.substr(equals + 1);
    }
    return result;
}

bool ShouldFail(const std::string& dsn)
{
    const std::string names = EnvironmentValue("ORB_ODBC_FAIL");
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(',', start);
        if (end == std::string::npos)
            end = names.size();
        const std::string name = names.substr(start, end - start);
        if (name == "*" || (!name.empty() && Upper(name) == Upper(dsn)))
            return true;
        start = end + 1;
    }
    return false;
}

// Lets the stand-in record the clean-up messages already posted to it while
// the ODBC state is still the one before this call. -1 without a stand-in.
long ProbeStandin()
{
    HWND standin = FindWindowA(standin::kWindowClass, nullptr);
    if (!standin)
        return -1;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(standin, standin::kProbeMessage, 0, 0, SMTO_NORMAL, 5000, &answer))
        return -1;
    return static_cast<long>(answer);
}

void AppendLog(WORD request, UWORD mode, BOOL result, long cleanUps, const char* driver, const char* attributes)
{
    const std::string logFile = EnvironmentValue("ORB_ODBC_LOG");
    if (logFile.empty())
        return;
    char head[96];
    std::snprintf(head, sizeof(head), "%u\t%u\t%d\t%ld\t", request, mode, result ? 1 : 0, cleanUps);
    const std::string line = std::string(head) + odbclog::Escape(driver ? driver : "") + "\t" +
                             odbclog::Escape(RawAttributeList(attributes)) + "\n";
    HANDLE file = CreateFileA(logFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

std::string OwnPath()
{
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnPath), &self);
    char path[MAX_PATH] = {0};
    const DWORD length = GetModuleFileNameA(self, path, sizeof(path));
    return std::string(path, length < sizeof(path) ? length : 0);
}

bool SetString(HKEY key, const char* name, const std::string& value)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool DataSourceExists(HKEY root, const std::string& dsn)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, (std::string(kOdbcIniKey) + "\\" + dsn).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Characters the installer does not allow in a data source name.
bool ValidName(const std::string& dsn)
{
    return !dsn.empty() && dsn.size() <= kMaxNameLength && dsn.find_first_of("[]{}(),;?*=!@\\") == std::string::npos;
}

bool WriteDataSource(HKEY root, const std::string& driver, const std::string& dsn,
                     const std::map<std::string, std::string>& attributes, bool replace)
{
    const std::string keyPath = std::string(kOdbcIniKey) + "\\" + dsn;
    if (replace)
        RegDeleteTreeA(root, keyPath.c_str());
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = SetString(key, "Driver", OwnPath());
    const auto dbq = attributes.find("DBQ");
    if (dbq != attributes.end())
        ok = SetString(key, "DBQ", dbq->second) && ok;
    const auto description = attributes.find("DESCRIPTION");
    if (description != attributes.end())
        ok = SetString(key, "Description", description->second) && ok;
    const auto readOnly = attributes.find("READONLY");
    if (readOnly != attributes.end() || replace)
        ok = SetString(key, "ReadOnly", readOnly != attributes.end() && readOnly->second == "1" ? "1" : "0") && ok;
    RegCloseKey(key);
    HKEY list = nullptr;
    if (RegCreateKeyExA(root, kDataSourcesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &list, nullptr) != ERROR_SUCCESS)
        return false;
    ok = SetString(list, dsn.c_str(), driver) && ok;
    RegCloseKey(list);
    return ok;
}

bool RemoveDataSource(HKEY root, const std::string& dsn)
{
    if (!DataSourceExists(root, dsn))
        return false;
    const std::string keyPath = std::string(kOdbcIniKey) + "\\" + dsn;
    RegDeleteTreeA(root, keyPath.c_str());   // removes the key itself as well
    const bool removed = !DataSourceExists(root, dsn);
    HKEY list = nullptr;
    if (RegOpenKeyExA(root, kDataSourcesKey, 0, KEY_SET_VALUE, &list) == ERROR_SUCCESS) {
        RegDeleteValueA(list, dsn.c_str());
        RegCloseKey(list);
    }
    return removed;
}

BOOL Perform(WORD request, UWORD mode, const char* driver, const char* attributes)
{
    const std::map<std::string, std::string> parsed = ParseAttributes(attributes);
    const auto dsnEntry = parsed.find("DSN");
    if (dsnEntry == parsed.end() || !ValidName(dsnEntry->second) || !driver)
        return FALSE;
    const std::string& dsn = dsnEntry->second;
    if (ShouldFail(dsn))
        return FALSE;
    HKEY root = mode == ODBC_SYSTEM_DSN ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    switch (request) {
    case ODBC_ADD_DSN:
        return WriteDataSource(root, driver, dsn, parsed, true) ? TRUE : FALSE;
    case ODBC_CONFIG_DSN:
        return DataSourceExists(root, dsn) && WriteDataSource(root, driver, dsn, parsed, false) ? TRUE : FALSE;
    case ODBC_REMOVE_DSN:
        return RemoveDataSource(root, dsn) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI ConfigDSN(HWND /*parent*/, WORD request, LPCSTR driver, LPCSTR attributes)
{
    const long cleanUps = ProbeStandin();
    UWORD mode = ODBC_BOTH_DSN;
    SQLGetConfigMode(&mode);
    const BOOL result = Perform(request, mode, driver, attributes);
    AppendLog(request, mode, result, cleanUps, driver, attributes);
    return result;
}
