#include "launcher/RunningPrograms.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>

#include "classlib/Scoped.h"

namespace {

ULONGLONG CreationTime(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The number of the process that started this one; 0 when not listed. That
// process may have ended and its number gone to a later one.
DWORD StarterOf(HANDLE snapshot)
{
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId())
            return entry.th32ParentProcessID;
    }
    return 0;
}

}  // namespace

bool ProgramRunsFrom(const std::string& folder)
{
    if (folder.empty())
        return false;
    const std::string prefix = folder + "\\";
    // Fails with INVALID_HANDLE_VALUE, as a file does.
    const CScopedFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    // The program that started this run (the drive's starter, in the same
    // folder) waits for it to end: it is no application to wait for.
    const DWORD starter = StarterOf(snapshot.Get());
    const ULONGLONG ownStart = CreationTime(GetCurrentProcess());
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId())
            continue;
        CScopedKernelObject process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process)
            continue;
        if (entry.th32ProcessID == starter && CreationTime(process.Get()) <= ownStart)
            continue;
        char image[MAX_PATH * 2] = {0};
        DWORD length = sizeof(image);
        if (!QueryFullProcessImageNameA(process.Get(), 0, image, &length))
            continue;
        if (length > prefix.size() && _strnicmp(image, prefix.c_str(), prefix.size()) == 0 &&
            std::strchr(image + prefix.size(), '\\') == nullptr)
            return true;
    }
    return false;
}

