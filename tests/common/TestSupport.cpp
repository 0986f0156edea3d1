#include "common/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "classlib/Scoped.h"
#include "common/ProcessRun.h"

namespace testsupport {

std::string UnixToWinePath(const std::string& unixPath)
{
    std::string result = "Z:" + unixPath;
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
}

static std::string TempRoot()
{
    char buffer[MAX_PATH + 1] = {0};
    DWORD length = GetTempPathA(sizeof(buffer), buffer);
    std::string root = (length > 0 && length < sizeof(buffer)) ? std::string(buffer, length) : "C:\\";
    if (!root.empty() && root.back() == '\\')
        root.pop_back();
    return root;
}

CTempDir::CTempDir()
{
    static LONG counter = 0;
    const std::string root = TempRoot();
    for (;;) {
        char name[64];
        snprintf(name, sizeof(name), "\\orbtest_%lu_%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
        m_path = root + name;
        if (CreateDirectoryA(m_path.c_str(), nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
}

CTempDir::~CTempDir() { RemoveTree(m_path); }

CTestKey::CTestKey()
{
    static LONG counter = 0;
    char name[96];
    snprintf(name, sizeof(name), "Software\\OrbanaTests\\%lu\\%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
    m_subKey = name;
    DeleteHkcuTree(m_subKey);
}

CTestKey::~CTestKey()
{
    DeleteHkcuTree(m_subKey);
    char parent[64];
    snprintf(parent, sizeof(parent), "Software\\OrbanaTests\\%lu", GetCurrentProcessId());
    RegDeleteKeyA(HKEY_CURRENT_USER, parent);        // only succeeds once empty
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrbanaTests");
}

void DeleteHkcuTree(const std::string& subKey)
{
    RegDeleteTreeA(HKEY_CURRENT_USER, subKey.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, subKey.c_str());
}

bool KeyExists(HKEY root, const std::string& subKey, REGSAM view)
{
    CScopedKey key;
    return RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ | view, key.Out()) == ERROR_SUCCESS;
}

std::vector<std::string> SplitKeyPath(const std::string& path)
{
    std::vector<std::string> levels;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('\\', start);
        levels.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos)
            return levels;
        start = slash + 1;
    }
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool ReadFileBytes(const std::string& path, std::string& bytes, DWORD share)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof(buffer), &got, nullptr) != FALSE) && got > 0)
        content.append(buffer, got);
    CloseHandle(file);
    if (ok)
        bytes.swap(content);
    return ok;
}

bool MakeDirs(const std::string& path)
{
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            std::string part = path.substr(0, i);
            if (part.empty() || (part.size() == 2 && part[1] == ':'))
                continue;
            CreateDirectoryA(part.c_str(), nullptr);
        }
    }
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveTree(const std::string& path)
{
    if (path.size() < 4)   // never a drive root
        return false;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!strcmp(data.cFileName, ".") || !strcmp(data.cFileName, ".."))
                continue;
            const std::string child = path + "\\" + data.cFileName;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return RemoveDirectoryA(path.c_str()) != FALSE;
}

// A link (reparse point) is listed as "name@" and not entered when stopAtLinks.
static void ListInto(const std::string& root, const std::string& relative, bool stopAtLinks,
                     std::vector<std::string>& out)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((root + (relative.empty() ? "" : "\\" + relative) + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!strcmp(data.cFileName, ".") || !strcmp(data.cFileName, ".."))
            continue;
        const std::string name = relative.empty() ? data.cFileName : relative + "\\" + data.cFileName;
        if (stopAtLinks && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            out.push_back(name + "@");
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.push_back(name + "\\");
            ListInto(root, name, stopAtLinks, out);
        } else {
            out.push_back(name);
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

std::vector<std::string> ListTree(const std::string& root)
{
    std::vector<std::string> names;
    ListInto(root, "", false, names);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ListTreeStoppingAtLinks(const std::string& root)
{
    std::vector<std::string> names;
    ListInto(root, "", true, names);
    std::sort(names.begin(), names.end());
    return names;
}

ProcessResult RunProgram(const std::string& exe, const std::string& args, const std::string& workDir,
                         const std::vector<EnvChange>& env, DWORD timeoutMs)
{
    const ProcessOutcome outcome = RunProcess({exe, args, workDir, env}, timeoutMs);
    ProcessResult result;
    result.started = outcome.started;
    result.finished = outcome.finished;
    if (outcome.finished)
        result.exitCode = outcome.exitCode;
    return result;
}

static std::string ShortVariable(const char* name)
{
    char value[16] = {0};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return (length > 0 && length < sizeof(value)) ? std::string(value, length) : std::string();
}

std::string TestDrive()
{
    return ShortVariable("ORB_TEST_DRIVE");
}

std::string SecondTestDrive()
{
    return ShortVariable("ORB_TEST_DRIVE2");
}

static bool IsFatKind(const std::string& kind)
{
    return kind == "fat32" || kind == "exfat";
}

bool IsFatTestDrive(const std::string& drive)
{
    if (drive.empty())
        return false;
    if (_stricmp(drive.c_str(), TestDrive().c_str()) == 0)
        return IsFatKind(ShortVariable("ORB_TEST_DRIVE_KIND"));
    if (_stricmp(drive.c_str(), SecondTestDrive().c_str()) == 0)
        return IsFatKind(ShortVariable("ORB_TEST_DRIVE2_KIND"));
    return false;
}

std::string LinkDrive()
{
    return ShortVariable("ORB_LINK_DRIVE");
}

CHeldFile::CHeldFile(const std::string& path, Kind kind)
{
    if (kind == Folder)
        m_handle =
            CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    else
        m_handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

void CHeldFile::Release()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

bool WriteWideFile(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

std::string ReadWideFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

}  // namespace testsupport
