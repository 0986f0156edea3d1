#include "OdbcTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/TestSupport.h"
#include "tools/odbc_test_driver/DriverLogFormat.h"

namespace odbctest {

namespace {

const std::string kInstKey = std::string("Software\\ODBC\\ODBCINST.INI\\") + kAccessDriver;
constexpr char kInstDriversKey[] = "Software\\ODBC\\ODBCINST.INI\\ODBC Drivers";
constexpr char kOdbcIniKey[] = "Software\\ODBC\\ODBC.INI";
constexpr char kDataSourcesKey[] = "Software\\ODBC\\ODBC.INI\\ODBC Data Sources";

// view: 0, or KEY_WOW64_32KEY for the registry a 32-bit process sees under HKLM.
bool ReadString(HKEY root, const std::string& keyPath, const char* name, std::string& value, REGSAM view = 0)
{
    char buffer[2048];
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    value.assign(buffer, size > 0 && buffer[size - 1] == '\0' ? size - 1 : size);
    return true;
}

bool WriteString(HKEY root, const std::string& keyPath, const char* name, const std::string& value, REGSAM view = 0)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void DeleteValue(HKEY root, const std::string& keyPath, const char* name, REGSAM view = 0)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_SET_VALUE | view, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

void Restore(HKEY root, const std::string& keyPath, const char* name, bool present, const std::string& value,
             REGSAM view)
{
    if (present)
        WriteString(root, keyPath, name, value, view);
    else
        DeleteValue(root, keyPath, name, view);
}

void DeleteKeyTree(HKEY root, const std::string& keyPath, REGSAM view)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
        RegDeleteTreeA(key, nullptr);
        RegCloseKey(key);
    }
    RegDeleteKeyExA(root, keyPath.c_str(), view, 0);
}

// A 32-bit driver is looked up by a 32-bit installer, which sees HKLM\Software
// through Wow6432Node; a 64-bit one in the native view.
REGSAM ViewForLibrary(const std::string& dll)
{
    REGSAM view = KEY_WOW64_64KEY;
    HANDLE file = CreateFileA(dll.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return view;
    IMAGE_DOS_HEADER dos = {};
    IMAGE_FILE_HEADER header = {};
    DWORD signature = 0;
    DWORD got = 0;
    if (ReadFile(file, &dos, sizeof(dos), &got, nullptr) && got == sizeof(dos) && dos.e_magic == IMAGE_DOS_SIGNATURE &&
        SetFilePointer(file, dos.e_lfanew, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        ReadFile(file, &signature, sizeof(signature), &got, nullptr) && signature == IMAGE_NT_SIGNATURE &&
        ReadFile(file, &header, sizeof(header), &got, nullptr) && got == sizeof(header) &&
        header.Machine == IMAGE_FILE_MACHINE_I386)
        view = KEY_WOW64_32KEY;
    CloseHandle(file);
    return view;
}

std::string UniqueLogFile()
{
    char folder[MAX_PATH + 1] = {0};
    GetTempPathA(sizeof(folder), folder);
    static LONG counter = 0;
    char name[MAX_PATH + 64];
    std::snprintf(name, sizeof(name), "%sorbodbc_%lu_%ld.log", folder, GetCurrentProcessId(),
                  InterlockedIncrement(&counter));
    return name;
}

}  // namespace

std::string AttributeList(const std::vector<std::string>& attributes)
{
    std::string list;
    for (const auto& attribute : attributes) {
        list += attribute;
        list += '\0';
    }
    list += '\0';
    return list;
}

std::vector<DriverCall> ReadDriverLog(const std::string& logFile)
{
    std::vector<DriverCall> calls;
    FILE* file = std::fopen(logFile.c_str(), "rb");
    if (!file)
        return calls;
    std::string content;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        content.append(buffer, got);
    std::fclose(file);

    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        DriverCall call;
        if (fields.size() != 6 || !odbclog::Unescape(fields[4], call.driver) ||
            !odbclog::Unescape(fields[5], call.attributes)) {
            call.request = -1;   // a malformed line shows up as a call no test expects
            calls.push_back(call);
            continue;
        }
        call.request = std::atoi(fields[0].c_str());
        call.configMode = std::atoi(fields[1].c_str());
        call.result = fields[2] == "1";
        call.cleanUpsSeen = std::atol(fields[3].c_str());
        calls.push_back(call);
    }
    return calls;
}

CTestDriverRegistration::CTestDriverRegistration(const std::string& driverDll)
    : m_view(ViewForLibrary(driverDll))
{
    m_setup.present = ReadString(HKEY_LOCAL_MACHINE, kInstKey, "Setup", m_setup.value, m_view);
    m_driver.present = ReadString(HKEY_LOCAL_MACHINE, kInstKey, "Driver", m_driver.value, m_view);
    m_listed.present = ReadString(HKEY_LOCAL_MACHINE, kInstDriversKey, kAccessDriver, m_listed.value, m_view);
    m_createdDriverKey = !testsupport::KeyExists(HKEY_LOCAL_MACHINE, kInstKey, m_view);
    m_registered = WriteString(HKEY_LOCAL_MACHINE, kInstKey, "Setup", driverDll, m_view) &&
                   WriteString(HKEY_LOCAL_MACHINE, kInstKey, "Driver", driverDll, m_view) &&
                   WriteString(HKEY_LOCAL_MACHINE, kInstDriversKey, kAccessDriver, "Installed", m_view);
    m_logFile = UniqueLogFile();
    DeleteFileA(m_logFile.c_str());
    SetEnvironmentVariableA(kEnvLog, m_logFile.c_str());
    SetEnvironmentVariableA(kEnvFail, nullptr);
}

CTestDriverRegistration::~CTestDriverRegistration()
{
    SetEnvironmentVariableA(kEnvLog, nullptr);
    SetEnvironmentVariableA(kEnvFail, nullptr);
    DeleteFileA(m_logFile.c_str());
    if (m_createdDriverKey) {
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kInstKey, m_view);
    } else {
        Restore(HKEY_LOCAL_MACHINE, kInstKey, "Setup", m_setup.present, m_setup.value, m_view);
        Restore(HKEY_LOCAL_MACHINE, kInstKey, "Driver", m_driver.present, m_driver.value, m_view);
    }
    Restore(HKEY_LOCAL_MACHINE, kInstDriversKey, kAccessDriver, m_listed.present, m_listed.value, m_view);
}

void CTestDriverRegistration::ClearLog() const
{
    DeleteFileA(m_logFile.c_str());
}

void CTestDriverRegistration::FailDataSources(const std::string& names) const
{
    SetEnvironmentVariableA(kEnvFail, names.empty() ? nullptr : names.c_str());
}

bool UserDataSource(const std::string& name, std::map<std::string, std::string>* values)
{
    const std::string keyPath = std::string(kOdbcIniKey) + "\\" + name;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    if (values) {
        values->clear();
        for (DWORD index = 0;; ++index) {
            char valueName[256];
            DWORD nameLength = sizeof(valueName);
            BYTE data[2048];
            DWORD dataSize = sizeof(data);
            DWORD type = 0;
            if (RegEnumValueA(key, index, valueName, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
                break;
            std::string text(reinterpret_cast<char*>(data), dataSize);
            if (!text.empty() && text.back() == '\0')
                text.pop_back();
            (*values)[std::string(valueName, nameLength)] = text;
        }
    }
    RegCloseKey(key);
    return true;
}

bool UserDataSourceListed(const std::string& name)
{
    std::string value;
    return ReadString(HKEY_CURRENT_USER, kDataSourcesKey, name.c_str(), value);
}

void DeleteUserDataSource(const std::string& name)
{
    const std::string keyPath = std::string(kOdbcIniKey) + "\\" + name;
    RegDeleteTreeA(HKEY_CURRENT_USER, keyPath.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, keyPath.c_str());
    DeleteValue(HKEY_CURRENT_USER, kDataSourcesKey, name.c_str());
}

}  // namespace odbctest
