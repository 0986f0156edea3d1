#include "launcher/OrbwusbApp.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "classlib/MessageBox.h"
#include "launcher/IncidentLog.h"
#include "launcher/OrbwusbNames.h"
#include "launcher/progress/OrbwusbDlg.h"
#include "launcher/progress/ProgressWindowThread.h"

namespace {


std::vector<std::string> MakeProgramFileList()
{
    return std::vector<std::string>(std::begin(orbnames::kProgramFiles), std::end(orbnames::kProgramFiles));
}

// The 32-bit build keeps its window on the run's thread: the compatibility layer
// it is tested under here (32-bit, in user-mode emulation) hangs a process with
// a window thread when one of its threads is suspended, so that build could not
// be tested with one.
#ifdef ORB_PROGRESS_WINDOW_THREAD
constexpr bool kProgressWindowOnOwnThread = true;
#else
constexpr bool kProgressWindowOnOwnThread = false;
#endif

// How long a start waits for another run on the same drive (a configuration of
// a large drive takes a minute or more on a slow stick).
constexpr DWORD kRunLockWaitMs = 180000;

DWORD RunLockWaitMs()
{
    char buffer[32] = {0};
    const DWORD length = GetEnvironmentVariableA(orbnames::kEnvRunLockWait, buffer, sizeof(buffer));
    return length > 0 && length < sizeof(buffer) ? static_cast<DWORD>(std::strtoul(buffer, nullptr, 10))
                                                 : kRunLockWaitMs;
}

std::string ReadTraceFileName()
{
    char buffer[MAX_PATH] = {0};
    DWORD length = GetEnvironmentVariableA(orbnames::kEnvTraceFile, buffer, sizeof(buffer));
    return (length > 0 && length < sizeof(buffer)) ? std::string(buffer, length) : std::string();
}

}  // namespace

COrbwusbApp::COrbwusbApp()
    : ProgramFiles(MakeProgramFileList())
{
}

// Out of line, where the progress window's type is complete.
COrbwusbApp::~COrbwusbApp() = default;

BOOL COrbwusbApp::InitInstance()
{
    PerformRun(m_lpCmdLine ? m_lpCmdLine : "");
    // The run is complete: end the program without a message loop.
    return FALSE;
}

void COrbwusbApp::PerformRun(const std::string& commandLine)
{
    // A trace file, when asked for, observes this run only.
    std::unique_ptr<CTraceFileObserver> traceFile;
    if (!m_observer) {
        const std::string traceFileName = ReadTraceFileName();
        if (!traceFileName.empty()) {
            traceFile.reset(new CTraceFileObserver(traceFileName));
            m_observer = traceFile.get();
        }
    }

    if (IsSupportCommand(commandLine)) {
        PerformSupport(commandLine, RunLockWaitMs());
        if (traceFile)
            m_observer = nullptr;
        return;
    }

    ParseCommandLine(commandLine);

    std::unique_ptr<CAppEnvironment> environment;
    if (m_deviceType == DeviceType::DeviceU3)
        environment.reset(new CU3Environment);
    else
        environment.reset(new CUsbEnvironment);   // also for a run without a switch
    if (m_observer)
        m_observer->OnEnvironment(*environment);

    // A start that cannot do what was asked says why and touches nothing.
    const std::string refusal = RunRefusal(*environment);
    if (!refusal.empty()) {
        if (m_action == RunAction::ActionNone)
            ShowInformationBox(refusal.c_str());
        else
            ShowErrorBox(refusal.c_str());
        if (traceFile)
            m_observer = nullptr;
        return;
    }

    std::unique_ptr<incidentlog::CIncidentLog> incidents;
    if (m_action != RunAction::ActionNone)
        incidents.reset(new incidentlog::CIncidentLog(environment->GetAppDataPath(), IncidentActionName()));

    // One run at a time per drive; a run that cannot have the drive touches nothing.
    if (m_action != RunAction::ActionNone) {
        m_keeper.reset(new CSessionKeeper(*environment, *this));
        const CRunLock::Result lock = m_keeper->BeginRun(RunLockWaitMs());
        if (lock != CRunLock::Result::Taken && lock != CRunLock::Result::TakenAbandoned) {
            ShowErrorBox(lock == CRunLock::Result::DriveBusy  ? orbnames::kMessageRunBusy
                         : lock == CRunLock::Result::UserBusy ? orbnames::kMessageUserBusy
                                                              : orbnames::kMessageNoRunLock);
            m_keeper.reset();
            if (traceFile)
                m_observer = nullptr;
            return;
        }
        if (!environment->GetRefusedFolder().empty())
            ShowErrorBox((orbnames::kMessageFolderUnusable + environment->GetRefusedFolder()).c_str());
    }

    if (m_deviceType == DeviceType::DeviceU3) {
        OpenProgressWindow();
        SetProgressPos(0);
        ShowStatusText(orbnames::kCaptionPrepare);
    }

    PerformActionSteps(*environment);

    if (m_progressWindow) {
        SetProgressPos(100);
        ShowStatusText(orbnames::kCaptionFinish);
    }
    incidents.reset();   // written while the drive is still this run's
    m_keeper.reset();    // lets the next run on this drive go on
    environment.reset();
    CloseProgressWindow();

    if (traceFile)
        m_observer = nullptr;
}

void COrbwusbApp::PerformActionSteps(CAppEnvironment& environment)
{
    const bool u3 = m_deviceType == DeviceType::DeviceU3;
    switch (m_action) {
    case RunAction::ActionHostConfig:
        if (u3) {
            ShowStatusText(orbnames::kCaptionU3HostConfig);
            NoteOperation("ImportBankData");
            ImportBankData(environment);
            NoteOperation("CreateHostDataDirs");
            CreateHostDataDirs(environment);
            ShowStatusText(orbnames::kCaptionSetupRegistry);
            NoteOperation("ConfigureRegistry");
            ConfigureRegistry(environment);
            SetProgressPos(10);
            ShowStatusText(orbnames::kCaptionCopyFiles);
            NoteOperation("CopyProgramFiles");
            CopyProgramFiles(environment);
            NoteOperation("CopyHbciKernelToHost");
            CopyHbciKernelToHost(environment);
            ShowStatusText(orbnames::kCaptionSetupDatabases);
            NoteOperation("SetupDataSources");
            SetupDataSources(environment);
            NoteOperation("CopyDocuments");
            CopyDocuments(environment);
        } else {
            // USB stick and mIDentity: the programs run from the drive, nothing is copied.
            NoteOperation("ImportBankData");
            ImportBankData(environment);
            NoteOperation("ConfigureRegistry");
            ConfigureRegistry(environment);
            SetProgressPos(40);
            NoteOperation("SetupDataSources");
            SetupDataSources(environment);
        }
        break;

    case RunAction::ActionHostCleanup:
        ShowStatusText(orbnames::kCaptionHostCleanup);
        NoteOperation("BroadcastCleanUp");
        if (m_progressWindow)
            m_progressWindow->WaitForWindowSystem();
        BroadcastCleanUp();
        WaitForApplicationEnd(environment);
        // What the drive lacks is saved now, or kept on the host.
        m_cleanupPlan = Keeper().PrepareCleanup(
            u3 && !environment.GetHostExecPath().empty() ? environment.GetHostExecPath() + orbnames::kDirHbciKernel
                                                         : std::string());
        ShowStatusText(orbnames::kCaptionRemoveDataSources);
        NoteOperation("RemoveDataSources");
        RemoveDataSources();
        ShowStatusText(orbnames::kCaptionDeleteRegistry);
        NoteOperation("DeleteSettingsKey");
        DeleteSettingsKey();
        if (u3) {
            ShowStatusText(orbnames::kCaptionDeleteFiles);
            NoteOperation("RemoveHostFiles");
            RemoveHostFiles(environment);
        }
        break;

    case RunAction::ActionAppStop:
        ShowStatusText(orbnames::kCaptionUpdateData);
        ShowStatusText(orbnames::kCaptionSaveRegistry);
        NoteOperation("SaveRegistryToDevice");
        SaveRegistryToDevice(environment);
        if (u3) {
            SetProgressPos(30);
            ShowStatusText(orbnames::kCaptionCopyFiles);
            NoteOperation("CopyHbciKernelToDevice");
            CopyHbciKernelToDevice(environment);
            SetProgressPos(80);
        }
        Keeper().TellSaveFailures();
        break;

    case RunAction::ActionUpdate:
        // Only a folder given with the switch makes this a U3 run; without one
        // there is nothing to update.
        if (u3) {
            environment.SetHostExecPath(UpdatePath);
            NoteOperation("CopyProgramFiles");
            if (!CopyProgramFiles(environment))
                ShowErrorBox(orbnames::kMessageUpdateFailed);
        }
        break;

    case RunAction::ActionNone:
        break;
    }
}

void COrbwusbApp::ParseCommandLine(const std::string& commandLine)
{
    struct SwitchRow {
        const char* text;
        RunAction action;
        DeviceType deviceType;
    };
    static const SwitchRow kSwitches[] = {
        {orbnames::kSwitchU3HostConfig, RunAction::ActionHostConfig, DeviceType::DeviceU3},
        {orbnames::kSwitchU3HostCleanup, RunAction::ActionHostCleanup, DeviceType::DeviceU3},
        {orbnames::kSwitchU3AppStop, RunAction::ActionAppStop, DeviceType::DeviceU3},
        {orbnames::kSwitchUsbHostConfig, RunAction::ActionHostConfig, DeviceType::DeviceUsb},
        {orbnames::kSwitchUsbHostCleanup, RunAction::ActionHostCleanup, DeviceType::DeviceUsb},
        {orbnames::kSwitchUsbAppStop, RunAction::ActionAppStop, DeviceType::DeviceUsb},
        {orbnames::kSwitchMIdentityHostConfig, RunAction::ActionHostConfig, DeviceType::DeviceMIdentity},
        {orbnames::kSwitchMIdentityHostCleanup, RunAction::ActionHostCleanup, DeviceType::DeviceMIdentity},
    };
    for (const SwitchRow& row : kSwitches) {
        if (commandLine.find(row.text) != std::string::npos) {
            m_action = row.action;
            m_deviceType = row.deviceType;
            return;
        }
    }

    if (commandLine.find(orbnames::kSwitchUpdate) == std::string::npos)
        return;
    m_action = RunAction::ActionUpdate;
    UpdatePath = UpdateFolderFrom(commandLine.substr(commandLine.find(orbnames::kSwitchUpdate) +
                                                     std::strlen(orbnames::kSwitchUpdate)));
    if (!UpdatePath.empty())
        m_deviceType = DeviceType::DeviceU3;
}

std::string COrbwusbApp::UpdateFolderFrom(std::string text)
{
    // A Windows path holds no quotes: whether the folder or the whole argument was
    // quoted, they go.
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    const std::string::size_type first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    return text;
}

std::string COrbwusbApp::RunRefusal(const CAppEnvironment& environment)
{
    if (m_action == RunAction::ActionNone)
        return orbnames::kMessageNoSwitch;
    if (m_action == RunAction::ActionUpdate && m_deviceType != DeviceType::DeviceU3)
        return orbnames::kMessageUpdateNoFolder;
    if (m_deviceType != DeviceType::DeviceU3 && environment.GetAppDataPath().empty() &&
        environment.GetRefusedFolder().empty()) {
        const std::string folder = environment.GetForeignFolder();
        return orbnames::kMessageNotOnDrive + (folder.empty() ? std::string(orbnames::kUnknownFolder) : folder) +
               orbnames::kMessageNotOnDriveAdvice;
    }
    if (m_deviceType == DeviceType::DeviceU3 && !environment.GetForeignFolder().empty())
        return orbnames::kMessageDataNotOnDrive + environment.GetForeignFolder() + orbnames::kMessageDataNotOnDriveAdvice;
    if (m_action == RunAction::ActionUpdate)
        return UpdateRefusal(environment);
    return std::string();
}

void COrbwusbApp::ShowStatusText(const std::string& text)
{
    if (m_observer)
        m_observer->OnCaption(text);
    if (m_progressWindow)
        m_progressWindow->SetStatusText(text);
}

void COrbwusbApp::SetProgressPos(int value)
{
    m_progress = value;
    if (m_observer)
        m_observer->OnProgress(value);
    if (m_progressWindow)
        m_progressWindow->SetProgress(value);
}

void COrbwusbApp::OpenProgressWindow()
{
    // In the 64-bit build the window comes up on its own thread while the run
    // begins its steps; a window that cannot be created leaves the run without
    // display.
    m_progressWindow.reset(new CProgressWindowThread(kProgressWindowOnOwnThread));
}

void COrbwusbApp::CloseProgressWindow()
{
    if (!m_progressWindow)
        return;
    // Set only once a box has settled the window.
    if (m_pMainWnd && m_pMainWnd == m_progressWindow->Window())
        m_pMainWnd = nullptr;
    m_progressWindow->Close();
    m_progressWindow.reset();
}

void COrbwusbApp::NoteOperation(const char* name)
{
    if (m_observer)
        m_observer->OnOperation(name);
}

void COrbwusbApp::Tell(const std::string& text)
{
    ShowErrorBox(text.c_str());
}

void COrbwusbApp::Inform(const std::string& text)
{
    ShowInformationBox(text.c_str());
}

void COrbwusbApp::Trace(const char* event)
{
    if (m_observer)
        m_observer->OnKeeperEvent(event);
}

void COrbwusbApp::KeyRefused(const CString& text)
{
    NoteBox(text);
    ShowPlainBox(text, true);
}

void COrbwusbApp::ValueRefused(const CString& text)
{
    NoteBox(text);
    ShowPlainBox(text, true);
}

void COrbwusbApp::ParseError(const CString& text)
{
    NoteBox(text);
    ShowPlainBox(text, false);
}

int COrbwusbApp::ShowPlainBox(const char* text, bool arrowCursor)
{
    if (m_observer)
        m_observer->OnMessageBox(text);
    // The box is owned by the progress window, which shows the newest state under it.
    if (m_progressWindow && m_progressWindow->Settle())
        m_pMainWnd = m_progressWindow->Window();
    // A refused key or value may come while a wait cursor shows.
    if (arrowCursor)
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return AfxMessageBox(text, MB_OK);
}

int COrbwusbApp::ShowInformationBox(const char* text)
{
    if (m_observer)
        m_observer->OnMessageBox(text);
    NoteBox(text);
    HWND owner = m_progressWindow ? m_progressWindow->Settle() : nullptr;
    return ShowMessageBox(owner, text, orbnames::kInformationCaption, MB_OK | MB_ICONINFORMATION);
}

int COrbwusbApp::ShowErrorBox(const char* text)
{
    if (m_observer)
        m_observer->OnMessageBox(text);
    NoteBox(text);
    // The box is owned by the progress window, which shows the newest state under it.
    HWND owner = m_progressWindow ? m_progressWindow->Settle() : nullptr;
    return ShowMessageBox(owner, text, orbnames::kMessageCaption, MB_OK | MB_ICONERROR);
}

void COrbwusbApp::NoteBox(const char* text)
{
    // The log takes a parse error's line number, not the piece of the file it
    // quotes (a box may carry the import's text as its last line).
    std::string logged = text;
    const size_t parse = logged.find(orbnames::kParseErrorLead);
    const size_t quote = parse == std::string::npos ? parse : logged.find(" : (", parse);
    if (quote != std::string::npos) {
        const size_t end = logged.find('\n', quote);
        logged.erase(quote, end == std::string::npos ? std::string::npos : end - quote);
    }
    incidentlog::Note(orbnames::kLogBoxShown + logged);
    incidentlog::FlushNow();
}

std::string COrbwusbApp::IncidentActionName() const
{
    const char* action = "";
    switch (m_action) {
    case RunAction::ActionHostConfig: action = orbnames::kLogActionConfig; break;
    case RunAction::ActionHostCleanup: action = orbnames::kLogActionCleanup; break;
    case RunAction::ActionAppStop: action = orbnames::kLogActionStop; break;
    case RunAction::ActionUpdate: action = orbnames::kLogActionUpdate; break;
    case RunAction::ActionNone: break;
    }
    const char* device = m_deviceType == DeviceType::DeviceU3    ? " U3"
                         : m_deviceType == DeviceType::DeviceUsb ? " USB"
                         : m_deviceType == DeviceType::DeviceMIdentity ? " mIDentity"
                                                                       : "";
    return std::string(action) + device;
}
