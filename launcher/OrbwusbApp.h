#pragma once
// The launcher's application object. One start performs one run inside
// InitInstance: read the switch, make the device environment, show the progress
// window for U3 drives, perform the action's steps in their fixed order, tear
// down and end without a message loop. No step's failure ends the run early.
#include <memory>
#include <string>
#include <vector>

#include "classlib/WinApp.h"
#include "launcher/AppEnvironment.h"
#include "launcher/RunModes.h"
#include "launcher/RunObserver.h"
#include "launcher/SessionKeeper.h"
#include "registry/Registry.h"

class CProgressWindowThread;

class COrbwusbApp : public CWinApp, private ISessionReport {
public:
    COrbwusbApp();
    ~COrbwusbApp() override;

    // Performs the whole run with the command-line tail and returns FALSE.
    BOOL InitInstance() override;
    // The run's exit code: 0, or what a support form for scripts refused.
    int ExitInstance() override { return m_exitCode; }
    int ExitCode() const { return m_exitCode; }

    // The run itself, for a given command-line tail (InitInstance passes its own).
    void PerformRun(const std::string& commandLine);

    // Reads the switch into the action, the device type and UpdatePath. Switches
    // are searched case-sensitively as substrings, in a fixed order; the first
    // found decides. Members are only ever set, never reset.
    void ParseCommandLine(const std::string& commandLine);
    // The folder named after "-update:": quotes, surrounding blanks and trailing
    // separators removed; "" when none is left.
    static std::string UpdateFolderFrom(std::string text);

    // Plain store and load of the numbers (see RunModes.h).
    void SetAction(int action) { m_action = static_cast<RunAction>(action); }
    int GetAction() const { return static_cast<int>(m_action); }
    void SetDeviceType(int deviceType) { m_deviceType = static_cast<DeviceType>(deviceType); }
    int GetDeviceType() const { return static_cast<int>(m_deviceType); }

    // Shows the text in the progress window, if there is one.
    void ShowStatusText(const std::string& text);
    // Stores the value as the current progress, and shows it if there is a window.
    void SetProgressPos(int value);
    int GetProgressPos() const { return m_progress; }

    // Observation of the run (see RunObserver.h). Not owned; nullptr switches it
    // off. When none is set, ORBWUSB_TRACE may name a trace file for the run.
    void SetRunObserver(CRunObserver* observer) { m_observer = observer; }

    // ---- host configuration
    void ImportBankData(const CAppEnvironment& environment);
    void CreateHostDataDirs(const CAppEnvironment& environment);
    void ConfigureRegistry(const CAppEnvironment& environment);
    void WriteSettings(const CAppEnvironment& environment);
    static std::string SettingName(int index);                  // "" for an unknown index
    // Copies the program files from the drive to the host folder, one caption and
    // one progress step per file starting from the current progress. True when
    // every program file was copied.
    bool CopyProgramFiles(const CAppEnvironment& environment);
    void CopyHbciKernelToHost(const CAppEnvironment& environment);
    void CopyDocuments(const CAppEnvironment& environment);

    // ---- host clean-up and application stop
    // Posts the clean-up message to every top-level window. The result tells a
    // failure, not a success: true when the message could not be registered or
    // posted. The run ignores it.
    bool BroadcastCleanUp();
    // Waits, bounded, until no program runs from the application's folder any
    // more (the application ends on the clean-up message, writing as it goes).
    void WaitForApplicationEnd(const CAppEnvironment& environment);
    void DeleteSettingsKey();
    void RemoveHostFiles(const CAppEnvironment& environment);
    void SaveRegistryToDevice(const CAppEnvironment& environment);
    void CopyHbciKernelToDevice(const CAppEnvironment& environment);

    // ---- data sources
    bool SetupDataSources(const CAppEnvironment& environment);  // true when all three were registered
    bool RemoveDataSources();                                   // true when all three were removed
    static bool RemoveDataSource(const std::string& name);

    // The host folder given with "-update:" (without quotes and trailing separator).
    std::string UpdatePath;
    // The 71 program file names, in the order of copying and removal.
    const std::vector<std::string> ProgramFiles;

private:
    void PerformActionSteps(CAppEnvironment& environment);
    // The support forms of the command line (launcher/SupportRun.cpp).
    static bool IsSupportCommand(const std::string& commandLine);
    void PerformSupport(const std::string& commandLine, unsigned long lockWaitMs);
    // "-support:hbci-restore:<file>|*": the exit code; refusals go to standard
    // error and the incident log, never into a box.
    int PerformKernelRestore(const std::string& request, const std::string& dataPath, const std::string& driveId);
    void RefuseOnStandardError(const char* text);
    // The incident log's side of every box, and the run's name in it.
    void NoteBox(const char* text);
    std::string IncidentActionName() const;
    void OpenProgressWindow();
    void CloseProgressWindow();
    void NoteOperation(const char* name);
    int ShowErrorBox(const char* text);
    int ShowInformationBox(const char* text);
    // Why this start must do nothing at all (no switch, no update folder, no
    // drive), as the box says it; "" when it may run.
    std::string RunRefusal(const CAppEnvironment& environment);
    // The update's drive folder and target, checked (the target is made when
    // missing) before anything is copied; the box text, or "".
    std::string UpdateRefusal(const CAppEnvironment& environment);
    // The session keeper's word to the user: a box like every other.
    void Tell(const std::string& text) override;
    void Inform(const std::string& text) override;
    // The registry import's texts, in the plain box they have always had (the
    // application's caption, OK only), recorded like every other box.
    void KeyRefused(const CString& text) override;
    void ValueRefused(const CString& text) override;
    void ParseError(const CString& text) override;
    int ShowPlainBox(const char* text, bool arrowCursor);

    int m_exitCode = 0;
    RunAction m_action = RunAction::ActionNone;
    DeviceType m_deviceType = DeviceType::DeviceNone;
    int m_progress = 0;
    std::unique_ptr<CProgressWindowThread> m_progressWindow;   // U3 runs only
    CRunObserver* m_observer = nullptr;
    // The keeper of this run's session data; every action's steps go through it.
    // It exists from the run lock to the run's end, so a step never runs without it.
    CSessionKeeper& Keeper() { return *m_keeper; }
    std::unique_ptr<CSessionKeeper> m_keeper;
    CCleanupPlan m_cleanupPlan;
};
