#include "launcher/RunningPrograms.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>

#include "classlib/Scoped.h"

bool ProgramRunsFrom(const std::string& folder)
{
    if (folder.empty())
        return false;
    const std::string prefix = folder + "\\";
    // Fails with INVALID_HANDLE_VALUE, as a file does.
    const CScopedFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId())
            continue;
        CScopedKernelObject process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process)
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

