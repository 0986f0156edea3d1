// orbstart: one start of Orbana Software from a plain USB stick or a mIDentity
// device. What the U3 platform does for a U3 drive it does for the others: the
// launcher's host configuration, then the application, waited for however it
// ends (a crash as well), then the application stop (USB only: a mIDentity
// device has none; its clean-up saves) and the host clean-up. Every program runs
// in the starter's own folder on the drive, which the launcher's USB and
// mIDentity actions take as the drive's program and data folder.
//
//   orbstart.exe              a USB stick
//   orbstart.exe -midentity   a mIDentity device
//
// Exit code: kStarterExitDone, kStarterExitNoApplication or kStarterExitDriveGone.
#include <windows.h>

#include <cstring>
#include <string>

#include "launcher/OrbwusbNames.h"

namespace {

// The folder this program lies in, without a trailing separator; "" when unknown.
std::string OwnFolder()
{
    char path[MAX_PATH] = {0};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    std::string folder(path, length);
    const std::string::size_type slash = folder.find_last_of("\\/");
    if (slash == std::string::npos)
        return std::string();
    folder.erase(slash);
    // A drive's root keeps its separator, as the launcher names it.
    if (folder.size() == 2 && folder[1] == ':')
        folder += '\\';
    return folder;
}

std::string InFolder(const std::string& folder, const char* name)
{
    return folder + (folder.back() == '\\' ? "" : "\\") + name;
}

// Runs the program in the folder and waits until it ended, however it ended.
// False (with the Windows error kept) when it could not be started.
bool RunAndWait(const std::string& program, const char* argument, const std::string& folder)
{
    std::string commandLine = "\"" + program + "\"";
    if (argument && *argument)
        commandLine += std::string(" ") + argument;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    return true;
}

std::string WindowsErrorText(DWORD error)
{
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length && buffer ? std::string(buffer, length) : std::string();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

void ShowFault(const std::string& text)
{
    MessageBoxA(nullptr, text.c_str(), orbnames::kMessageCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    const bool mIdentity = commandLine && std::strstr(commandLine, orbnames::kStarterSwitchMIdentity) != nullptr;
    const std::string folder = OwnFolder();
    if (folder.empty())
        return orbnames::kStarterExitDriveGone;
    SetCurrentDirectoryA(folder.c_str());
    const std::string launcher = InFolder(folder, orbnames::kLauncherFileName);

    // The launcher says itself what went wrong in its configuration; the
    // application runs after it in every case, as on a U3 drive.
    RunAndWait(launcher, mIdentity ? orbnames::kSwitchMIdentityHostConfig : orbnames::kSwitchUsbHostConfig, folder);

    int exitCode = orbnames::kStarterExitDone;
    const std::string application = InFolder(folder, orbnames::kApplicationFileName);
    if (!RunAndWait(application, "", folder)) {
        const std::string why = WindowsErrorText(GetLastError());
        ShowFault(std::string(orbnames::kMessageStarterNoApplication) + "\n" + application + "\n" +
                  (why.empty() ? std::string() : why + "\n") + orbnames::kMessageStarterNoApplicationAdvice);
        exitCode = orbnames::kStarterExitNoApplication;
    }

    // The stop and the clean-up run whatever the application did; a drive that
    // is gone lets neither start, and its settings stay on this PC.
    bool reached = true;
    if (!mIdentity)
        reached = RunAndWait(launcher, orbnames::kSwitchUsbAppStop, folder) && reached;
    reached = RunAndWait(launcher, mIdentity ? orbnames::kSwitchMIdentityHostCleanup : orbnames::kSwitchUsbHostCleanup,
                         folder) && reached;
    if (!reached) {
        ShowFault(orbnames::kMessageStarterDriveGone);
        return orbnames::kStarterExitDriveGone;
    }
    return exitCode;
}
