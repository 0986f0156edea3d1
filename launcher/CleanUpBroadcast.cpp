// The clean-up request to the running banking application.
#include "launcher/OrbwusbApp.h"

#include <windows.h>

#include "launcher/OrbwusbNames.h"
#include "launcher/RunningPrograms.h"

namespace {

// The application writes its last settings and kernel files as it ends on the
// clean-up message; a clean-up that saves before then would save too little.
constexpr DWORD kApplicationEndWaitMs = 10000;
constexpr DWORD kApplicationEndStepMs = 100;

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
