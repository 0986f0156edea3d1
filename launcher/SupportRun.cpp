// The application object's support run: "-support" and its forms on the
// command line. The drive is found as the other actions find it (the U3
// variables when the U3 platform set them, else the working folder), and every
// change waits for the drive's run lock like any other run.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/IncidentLog.h"
#include "launcher/OrbwusbApp.h"
#include "launcher/OrbwusbNames.h"
#include "launcher/SupportDesk.h"
#include "launcher/SupportWindow.h"
#include "classlib/MessageBox.h"

namespace {

std::string Trimmed(const std::string& text)
{
    const char* const kBlanks = " \t\"";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A report is written anywhere but into the drive's data folder, where it could
// take the place of a snapshot or the log.
bool ReportTargetAllowed(const std::string& target, const std::string& dataPath)
{
    char full[MAX_PATH];
    char data[MAX_PATH];
    const DWORD length = GetFullPathNameA(target.c_str(), sizeof(full), full, nullptr);
    if (target.empty() || length == 0 || length >= sizeof(full))
        return false;
    const DWORD dataLength = dataPath.empty() ? 0 : GetFullPathNameA(dataPath.c_str(), sizeof(data), data, nullptr);
    if (dataLength == 0 || dataLength >= sizeof(data))
        return true;
    std::string folder(data, dataLength);
    if (folder.back() != '\\')
        folder += '\\';
    return _strnicmp(full, folder.c_str(), folder.size()) != 0;
}

const char* RefusalText(support::SupportResult result)
{
    switch (result) {
    case support::SupportResult::BadName: return orbnames::kSupportBadName;
    case support::SupportResult::NotFound: return orbnames::kSupportNotFound;
    case support::SupportResult::NotRestorable: return orbnames::kSupportNotRestorable;
    case support::SupportResult::SessionConfigured: return orbnames::kSupportSessionConfigured;
    case support::SupportResult::NothingToTake: return orbnames::kSupportNothingToTake;
    case support::SupportResult::CannotMerge: return orbnames::kSupportCannotMerge;
    case support::SupportResult::Failed: return orbnames::kSupportFailed;
    case support::SupportResult::Done: break;
    }
    return nullptr;
}

// The exit codes of the form for scripts, one per kind of refusal.
enum SupportExit : int {
    kExitDone = 0,
    kExitUnknownName = 2,       // not a file the listing names
    kExitNothingToRestore = 3,  // no kernel file differs from its previous generation
    kExitConfigured = 4,        // the drive's session is configured on this PC
    kExitDriveRefused = 5,      // the drive refused a step; nothing changed
    kExitDriveBusy = 6,         // another run holds the drive, or the lock could not be made
};

}  // namespace

void COrbwusbApp::RefuseOnStandardError(const char* text)
{
    incidentlog::Note(orbnames::kLogRefused + std::string(text));
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return;
    std::string line = text;
    for (size_t at = 0; (at = line.find('\n', at)) != std::string::npos; at += 2)
        line.insert(at, 1, '\r');
    line += "\r\n";
    DWORD written = 0;
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

int COrbwusbApp::PerformKernelRestore(const std::string& request, const std::string& dataPath,
                                      const std::string& driveId)
{
    NoteOperation("SupportHbciRestore");
    std::vector<std::string> requested;
    if (request != orbnames::kSupportHbciEvery)
        requested.push_back(request);
    std::vector<std::string> restored;
    // An empty name is no name: it never means every file.
    const support::SupportResult result = request.empty()
                                              ? support::SupportResult::BadName
                                              : support::RestoreKernelFiles(dataPath, driveId, requested, restored);
    switch (result) {
    case support::SupportResult::Done:
        return kExitDone;
    case support::SupportResult::NothingToTake:
        RefuseOnStandardError(orbnames::kSupportHbciNothing);
        return kExitNothingToRestore;
    case support::SupportResult::SessionConfigured:
        RefuseOnStandardError(orbnames::kSupportSessionConfigured);
        return kExitConfigured;
    case support::SupportResult::Failed:
        RefuseOnStandardError(orbnames::kSupportHbciFailed);
        return kExitDriveRefused;
    default:
        RefuseOnStandardError((orbnames::kSupportHbciUnknown + request).c_str());
        return kExitUnknownName;
    }
}

bool COrbwusbApp::IsSupportCommand(const std::string& commandLine)
{
    const std::string line = Trimmed(commandLine);
    if (!StartsWith(line, orbnames::kSwitchSupport))
        return false;
    const char next = line.size() > std::strlen(orbnames::kSwitchSupport) ? line[std::strlen(orbnames::kSwitchSupport)] : 0;
    return next == 0 || next == ':' || next == ' ';
}

void COrbwusbApp::PerformSupport(const std::string& commandLine, unsigned long lockWaitMs)
{
    char u3Data[4] = {0};
    std::unique_ptr<CAppEnvironment> environment;
    if (GetEnvironmentVariableA(orbnames::kEnvU3AppDataPath, u3Data, sizeof(u3Data)) > 0)
        environment.reset(new CU3Environment);
    else
        environment.reset(new CUsbEnvironment);
    if (m_observer)
        m_observer->OnEnvironment(*environment);
    const std::string dataPath = environment->GetAppDataPath();
    const std::string line = Trimmed(commandLine);
    std::string form = line.size() > std::strlen(orbnames::kSwitchSupport) + 1
                           ? line.substr(std::strlen(orbnames::kSwitchSupport) + 1)
                           : std::string();
    // Made after the keeper, so that it is written before the keeper lets the drive go.
    CSessionKeeper keeper(*environment, *this);
    incidentlog::CIncidentLog incidents(dataPath, orbnames::kLogActionSupport);
    const bool kernelRestore = StartsWith(form, orbnames::kSupportHbciRestore);
    const CRunLock::Result lock = keeper.BeginRun(lockWaitMs);
    if (lock != CRunLock::Result::Taken && lock != CRunLock::Result::TakenAbandoned) {
        const char* text = lock == CRunLock::Result::DriveBusy  ? orbnames::kMessageRunBusy
                           : lock == CRunLock::Result::UserBusy ? orbnames::kMessageUserBusy
                                                                : orbnames::kMessageNoRunLock;
        if (kernelRestore) {
            RefuseOnStandardError(text);
            m_exitCode = kExitDriveBusy;
            return;
        }
        ShowErrorBox(text);
        return;
    }
    if (kernelRestore) {
        m_exitCode = PerformKernelRestore(Trimmed(form.substr(std::strlen(orbnames::kSupportHbciRestore))), dataPath,
                                          keeper.DriveId());
        return;
    }

    if (StartsWith(form, orbnames::kSupportReport)) {
        const std::string target = Trimmed(form.substr(std::strlen(orbnames::kSupportReport)));
        NoteOperation("SupportReport");
        if (!ReportTargetAllowed(target, dataPath) || !support::WriteReport(dataPath, keeper.DriveId(), target))
            ShowErrorBox((orbnames::kSupportReportRefused + target).c_str());
        return;
    }
    support::SupportResult result = support::SupportResult::Done;
    std::string name;
    if (StartsWith(form, orbnames::kSupportRestore)) {
        name = Trimmed(form.substr(std::strlen(orbnames::kSupportRestore)));
        NoteOperation("SupportRestore");
        result = support::Restore(dataPath, keeper.DriveId(), name);
    } else if (StartsWith(form, orbnames::kSupportMerge)) {
        name = Trimmed(form.substr(std::strlen(orbnames::kSupportMerge)));
        NoteOperation("SupportMerge");
        long long taken = 0;
        result = support::Merge(dataPath, keeper.DriveId(), name, {}, taken);
    } else {
        // Without a form: the window, its boxes shown and noted like every other.
        NoteOperation("SupportWindow");
        CSupportWindow window(dataPath, keeper.DriveId(), [this](const std::string& text, UINT type) {
            if (m_observer)
                m_observer->OnMessageBox(text);
            NoteBox(text.c_str());
            return ShowMessageBox(GetActiveWindow(), text.c_str(), orbnames::kMessageCaption, type);
        });
        window.DoModal();
        return;
    }
    const char* refusal = RefusalText(result);
    if (refusal) {
        const bool namesFile = result != support::SupportResult::SessionConfigured &&
                               result != support::SupportResult::Failed;
        ShowErrorBox(namesFile ? (refusal + name).c_str() : refusal);
    }
}
