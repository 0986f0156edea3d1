// The application object's support run: "-support" and its forms on the
// command line. The drive is the folder named, or found as the other actions
// find it (the U3 variables when the U3 platform set them, else the working
// folder), or, when that holds no saved settings, looked for on the PC's
// portable drives; every change waits for the drive's run lock like any other
// run. The script forms end with an exit code and never show a box.
#include <windows.h>

#include <cctype>
#include <cstring>
#include <memory>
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

enum class ReportTarget { Allowed, InDataFolder, NoFolder };

// A report is written anywhere but into the drive's data folder, where it could
// take the place of a snapshot or the log, and only into a folder that exists.
ReportTarget CheckReportTarget(const std::string& target, const std::string& dataPath)
{
    char full[MAX_PATH];
    char data[MAX_PATH];
    char* namePart = nullptr;
    const DWORD length = GetFullPathNameA(target.c_str(), sizeof(full), full, &namePart);
    if (target.empty() || length == 0 || length >= sizeof(full) || !namePart)
        return ReportTarget::NoFolder;
    const std::string folder(full, static_cast<size_t>(namePart - full));
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    const DWORD dataLength = dataPath.empty() ? 0 : GetFullPathNameA(dataPath.c_str(), sizeof(data), data, nullptr);
    if (dataLength > 0 && dataLength < sizeof(data)) {
        std::string dataFolder(data, dataLength);
        if (dataFolder.back() != '\\')
            dataFolder += '\\';
        if (_strnicmp(full, dataFolder.c_str(), dataFolder.size()) == 0)
            return ReportTarget::InDataFolder;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ReportTarget::NoFolder;
    return ReportTarget::Allowed;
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
    case support::SupportResult::PlaceTaken: return orbnames::kSupportPlaceTaken;
    case support::SupportResult::Done: break;
    }
    return nullptr;
}

int ExitCodeOf(support::SupportResult result)
{
    switch (result) {
    case support::SupportResult::Done: return orbnames::kSupportExitDone;
    case support::SupportResult::BadName: return orbnames::kSupportExitBadName;
    case support::SupportResult::NotFound: return orbnames::kSupportExitNotFound;
    case support::SupportResult::NotRestorable: return orbnames::kSupportExitNotRestorable;
    case support::SupportResult::SessionConfigured: return orbnames::kSupportExitSessionConfigured;
    case support::SupportResult::NothingToTake: return orbnames::kSupportExitNothingToTake;
    case support::SupportResult::CannotMerge: return orbnames::kSupportExitCannotMerge;
    case support::SupportResult::Failed:
    case support::SupportResult::PlaceTaken:   // only the window puts a file back
        break;
    }
    return orbnames::kSupportExitFailed;
}

enum class FormKind { Window, Report, Restore, Merge, KernelRestore, Unknown };

struct CSupportForm {
    FormKind kind = FormKind::Unknown;
    std::string argument;   // the report's file, the kept file's name, the kernel file's name (or "*")
    std::string folder;     // the data folder the window was told ("" to find it)
};

bool IsAbsoluteFolder(const std::string& text)
{
    return (text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
            (text[2] == '\\' || text[2] == '/')) ||
           text.compare(0, 2, "\\\\") == 0;
}

// "-support", "-support:<folder>" and the script forms; anything else is unknown,
// so that a typo never opens the window a script would wait for.
CSupportForm ParseForm(const std::string& line)
{
    CSupportForm form;
    const std::string rest = line.substr(std::strlen(orbnames::kSwitchSupport));
    if (Trimmed(rest).empty()) {
        form.kind = FormKind::Window;
        return form;
    }
    if (rest[0] != ':')
        return form;
    const std::string tail = rest.substr(1);
    const struct {
        const char* prefix;
        FormKind kind;
    } forms[] = {{orbnames::kSupportReport, FormKind::Report},
                 {orbnames::kSupportRestore, FormKind::Restore},
                 {orbnames::kSupportMerge, FormKind::Merge},
                 {orbnames::kSupportHbciRestore, FormKind::KernelRestore}};
    for (const auto& known : forms) {
        if (StartsWith(tail, known.prefix)) {
            form.kind = known.kind;
            form.argument = Trimmed(tail.substr(std::strlen(known.prefix)));
            return form;
        }
    }
    std::string folder = Trimmed(tail);
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    if (IsAbsoluteFolder(folder)) {
        form.kind = FormKind::Window;
        form.folder = folder;
    }
    return form;
}

// The four paths in one folder the support desk was told or found.
class CSupportEnvironment : public CAppEnvironment {
public:
    explicit CSupportEnvironment(std::string folder) : m_folder(std::move(folder)) { InitPaths(); }
    void InitPaths() override
    {
        SetAppDataPath(m_folder);
        SetHostExecPath(m_folder);
        SetDeviceExecPath(m_folder);
        SetDeviceDocumentPath(m_folder);
    }

private:
    std::string m_folder;
};

// Text for a script's caller: to standard error when there is one (the program
// has no console of its own), in the console's characters when it is one.
void WriteStandardError(const std::string& text)
{
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return;
    const std::string line = text + "\r\n";
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(error, &mode)) {
        const int length = MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
        if (length > 0) {
            MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), &wide[0], length);
            WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        }
        return;
    }
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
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

void COrbwusbApp::RefuseSupportScript(int exitCode, const std::string& text)
{
    m_exitCode = exitCode;
    if (m_observer)
        m_observer->OnOperation(("SupportRefused " + std::to_string(exitCode)).c_str());
    WriteStandardError(text + "\n" + orbnames::kSupportExitCodeIs + std::to_string(exitCode));
    incidentlog::Note(orbnames::kLogSupportRefused + text + " (" + orbnames::kSupportExitCodeIs +
                      std::to_string(exitCode) + ")");
}

void COrbwusbApp::PerformSupport(const std::string& commandLine, unsigned long lockWaitMs)
{
    const std::string line = Trimmed(commandLine);
    const CSupportForm form = ParseForm(line);
    // The drive's data folder: the one named, the one the start was given when it
    // holds the drive's settings, else the one found on the PC's drives.
    char u3Data[4] = {0};
    std::unique_ptr<CAppEnvironment> environment;
    if (GetEnvironmentVariableA(orbnames::kEnvU3AppDataPath, u3Data, sizeof(u3Data)) > 0)
        environment.reset(new CU3Environment);
    else
        environment.reset(new CUsbEnvironment);
    if (form.kind == FormKind::Unknown) {
        // Noted in the log of the drive it was started for, when that is plain and
        // no other run has the drive at the moment (a typo waits for nobody).
        const std::string given = environment->GetAppDataPath();
        CSessionKeeper keeper(*environment, *this);
        const CRunLock::Result lock =
            support::HoldsDriveData(given) ? keeper.BeginRun(0) : CRunLock::Result::Unavailable;
        const bool logged = lock == CRunLock::Result::Taken || lock == CRunLock::Result::TakenAbandoned;
        incidentlog::CIncidentLog incidents(logged ? given : std::string(), orbnames::kLogActionSupport);
        RefuseSupportScript(orbnames::kSupportExitUnknownForm, orbnames::kSupportUnknownForm + line);
        return;
    }
    const bool script = form.kind != FormKind::Window;
    std::string notice;
    if (!form.folder.empty()) {
        environment.reset(new CSupportEnvironment(form.folder));
        if (!support::HoldsDriveData(form.folder))
            notice = orbnames::kSupportFolderNotData + form.folder;
    } else if (!support::HoldsDriveData(environment->GetAppDataPath())) {
        const std::vector<std::string> found = support::FindDataFolders();
        std::string chosen;
        if (found.size() == 1) {
            chosen = found.front();
        } else if (found.empty()) {
            if (script) {
                RefuseSupportScript(orbnames::kSupportExitNoDataFolder, orbnames::kSupportNoDataFolder);
                return;
            }
            notice = orbnames::kSupportNoDriveFound;
        } else if (script) {
            std::string text = orbnames::kSupportSeveralDataFolders;
            for (const std::string& folder : found)
                text += "\n" + folder;
            RefuseSupportScript(orbnames::kSupportExitSeveralDataFolders, text);
            return;
        } else {
            NoteOperation("SupportChoose");
            chosen = ChooseDataFolder(found);
            if (chosen.empty())
                return;   // support closed the choice: nothing shown, nothing done
        }
        environment.reset(new CSupportEnvironment(chosen));
    }
    if (m_observer)
        m_observer->OnEnvironment(*environment);
    const std::string dataPath = environment->GetAppDataPath();

    // Made after the keeper, so that it is written before the keeper lets the drive go.
    CSessionKeeper keeper(*environment, *this);
    incidentlog::CIncidentLog incidents(dataPath, orbnames::kLogActionSupport);
    const CRunLock::Result lock = keeper.BeginRun(lockWaitMs);
    if (lock != CRunLock::Result::Taken && lock != CRunLock::Result::TakenAbandoned) {
        const char* text = lock == CRunLock::Result::DriveBusy  ? orbnames::kMessageRunBusy
                           : lock == CRunLock::Result::UserBusy ? orbnames::kMessageUserBusy
                                                                : orbnames::kMessageNoRunLock;
        if (script)
            RefuseSupportScript(orbnames::kSupportExitDriveBusy, text);
        else
            ShowErrorBox(text);
        return;
    }

    if (form.kind == FormKind::Report) {
        NoteOperation("SupportReport");
        const ReportTarget target = CheckReportTarget(form.argument, dataPath);
        if (target == ReportTarget::InDataFolder)
            RefuseSupportScript(orbnames::kSupportExitReportInDataFolder, orbnames::kSupportReportRefused + form.argument);
        else if (target == ReportTarget::NoFolder)
            RefuseSupportScript(orbnames::kSupportExitReportNoFolder, orbnames::kSupportReportNoFolder + form.argument);
        else if (!support::WriteReport(dataPath, keeper.DriveId(), form.argument))
            RefuseSupportScript(orbnames::kSupportExitReportNotWritten, orbnames::kSupportReportNotWritten + form.argument);
        return;
    }
    if (form.kind == FormKind::KernelRestore) {
        NoteOperation("SupportHbciRestore");
        std::vector<std::string> requested;
        if (form.argument != orbnames::kSupportHbciEvery)
            requested.push_back(form.argument);
        std::vector<std::string> restored;
        // An empty name is no name: it never means every file.
        const support::SupportResult result =
            form.argument.empty() ? support::SupportResult::BadName
                                  : support::RestoreKernelFiles(dataPath, keeper.DriveId(), requested, restored);
        const char* refusal = result == support::SupportResult::Done                ? nullptr
                              : result == support::SupportResult::NothingToTake     ? orbnames::kSupportHbciNothing
                              : result == support::SupportResult::SessionConfigured ? orbnames::kSupportSessionConfigured
                              : result == support::SupportResult::BadName           ? orbnames::kSupportHbciUnknown
                                                                                    : orbnames::kSupportHbciFailed;
        if (refusal)
            RefuseSupportScript(ExitCodeOf(result), result == support::SupportResult::BadName ? refusal + form.argument
                                                                                               : std::string(refusal));
        return;
    }
    support::SupportResult result = support::SupportResult::Done;
    if (form.kind == FormKind::Restore) {
        NoteOperation("SupportRestore");
        result = support::Restore(dataPath, keeper.DriveId(), form.argument);
    } else if (form.kind == FormKind::Merge) {
        NoteOperation("SupportMerge");
        long long taken = 0;
        result = support::Merge(dataPath, keeper.DriveId(), form.argument, {}, taken);
    } else {
        // The window, its boxes shown and noted like every other.
        NoteOperation("SupportWindow");
        CSupportWindow window(dataPath, keeper.DriveId(), notice, [this](const std::string& text, UINT type) {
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
        RefuseSupportScript(ExitCodeOf(result), namesFile ? refusal + form.argument : std::string(refusal));
    }
}

std::string COrbwusbApp::ChooseDataFolder(const std::vector<std::string>& folders)
{
    CSupportFolderChoice choice(folders);
    return choice.DoModal() == IDOK ? choice.Chosen() : std::string();
}
