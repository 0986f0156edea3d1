// The clean-up request to the running banking application.
#include "launcher/OrbwusbApp.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>

#include "classlib/Scoped.h"
#include "launcher/OrbwusbNames.h"

namespace {

// The application writes its last settings and kernel files as it ends on the
// clean-up message; a clean-up that saves before then would save too little.
constexpr DWORD kApplicationEndWaitMs = 10000;
constexpr DWORD kApplicationEndStepMs = 100;

// A process other than this one runs a program from the folder.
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

}  // namespace

bool COrbwusbApp::BroadcastCleanUp()
{
    // Posted, not sent: the launcher waits for no reaction.
    const UINT message = RegisterWindowMessageA(orbnames::kCleanUpMessage);
    const bool failed = message == 0 || PostMessageA(HWND_BROADCAST, message, 0, 0) == FALSE;
    return failed;
}

void COrbwusbApp::WaitForApplicationEnd(const CAppEnvironment& environment)
{
    // U3: the application runs from the host folder; other drives: from the drive.
    const std::string folder = m_deviceType == DeviceType::DeviceU3 ? environment.GetHostExecPath()
                                                                    : environment.GetDeviceExecPath();
    const DWORD start = GetTickCount();
    while (ProgramRunsFrom(folder) && GetTickCount() - start < kApplicationEndWaitMs)
        Sleep(kApplicationEndStepMs);
}
