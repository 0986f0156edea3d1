#include "ZelTestSupport.h"

#include <cstdio>

namespace zeltest {

bool MakeFile(const std::string& path, const std::string& content)
{
    const size_t slash = path.rfind('\\');
    if (slash != std::string::npos)
        testsupport::MakeDirs(path.substr(0, slash));
    return testsupport::WriteFileBytes(path, content);
}

std::string ReadAll(const std::string& path)
{
    std::string content;
    if (!testsupport::ReadFileBytes(path, content))
        return std::string();
    return content;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDir(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool SetReadOnly(const std::string& path)
{
    return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY) != FALSE;
}

bool IsReadOnly(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

bool SetWriteDateUtc(const std::string& path, const std::string& yyyymmdd)
{
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(std::stoi(yyyymmdd.substr(0, 4)));
    st.wMonth = static_cast<WORD>(std::stoi(yyyymmdd.substr(4, 2)));
    st.wDay = static_cast<WORD>(std::stoi(yyyymmdd.substr(6, 2)));
    st.wHour = 12;
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft))
        return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    bool ok = false;
    if (file != INVALID_HANDLE_VALUE) {
        ok = SetFileTime(file, nullptr, nullptr, &ft) != FALSE;
        CloseHandle(file);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(path.c_str(), attributes);
    return ok;
}

std::vector<std::string> ListingOrder(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

std::string CurrentDir()
{
    char buffer[MAX_PATH * 2] = {};
    GetCurrentDirectoryA(sizeof(buffer), buffer);
    return buffer;
}

CCurrentDirGuard::CCurrentDirGuard() : m_saved(CurrentDir()) {}

CCurrentDirGuard::~CCurrentDirGuard() { SetCurrentDirectoryA(m_saved.c_str()); }

CEnvGuard::CEnvGuard(std::vector<std::string> names)
{
    for (const std::string& name : names) {
        char buffer[32768];
        const DWORD got = GetEnvironmentVariableA(name.c_str(), buffer, sizeof(buffer));
        const bool set = got != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        m_saved.push_back(Saved{name, set, set ? std::string(buffer, got) : std::string()});
    }
}

CEnvGuard::~CEnvGuard()
{
    for (const Saved& s : m_saved) {
        if (s.set)
            Set(s.name, s.value);
        else
            Unset(s.name);
    }
}

// Both the platform's and the run-time library's copy of the environment.
void CEnvGuard::Set(const std::string& name, const std::string& value)
{
    SetEnvironmentVariableA(name.c_str(), value.c_str());
    _putenv_s(name.c_str(), value.c_str());
    if (value.empty())
        SetEnvironmentVariableA(name.c_str(), "");  // _putenv_s with "" removes it
}

void CEnvGuard::Unset(const std::string& name)
{
    _putenv_s(name.c_str(), "");
    SetEnvironmentVariableA(name.c_str(), nullptr);
}

CDriveScratch::CDriveScratch()
{
    const std::string drive = testsupport::TestDrive();
    if (drive.empty())
        return;
    char name[64];
    std::snprintf(name, sizeof(name), "\\zeltest_%lu", GetCurrentProcessId());
    m_path = drive + name;
    if (testsupport::MakeDirs(m_path))
        m_drive = drive;
}

CDriveScratch::~CDriveScratch()
{
    if (!m_path.empty())
        testsupport::RemoveTree(m_path);
}

}  // namespace zeltest
