// The application object's support run: "-support" and its forms on the
// command line. The drive is found as the other actions find it (the U3
// variables when the U3 platform set them, else the working folder), and every
// change waits for the drive's run lock like any other run.
#include <windows.h>

#include <cstring>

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

}  // namespace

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
    const CRunLock::Result lock = keeper.BeginRun(lockWaitMs);
    if (lock != CRunLock::Result::Taken && lock != CRunLock::Result::TakenAbandoned) {
        ShowErrorBox(lock == CRunLock::Result::DriveBusy  ? orbnames::kMessageRunBusy
                     : lock == CRunLock::Result::UserBusy ? orbnames::kMessageUserBusy
                                                          : orbnames::kMessageNoRunLock);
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
            // "Achtung!" stands on a fault only; questions and information carry the name.
            const UINT icon = type & MB_ICONMASK;
            const char* caption = icon == MB_ICONERROR || icon == MB_ICONWARNING ? orbnames::kMessageCaption
                                                                                 : orbnames::kInformationCaption;
            return ShowMessageBox(GetActiveWindow(), text.c_str(), caption, type);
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
