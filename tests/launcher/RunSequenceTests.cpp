// The run in-process: per action and device type the exact captions, progress
// values, operations and message boxes, the window's life, the stored progress,
// and the program-file copy loop. Compiled twice: with the dialog resources
// linked (the U3 window appears) and without (its creation fails).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "EnvTestSupport.h"
#include "RunRecorder.h"
#include "classlib/MessageBox.h"
#include "classlib/Wnd.h"
#include "common/TestSupport.h"
#include "launcher/OrbwusbApp.h"
#include "OdbcTestSupport.h"

using namespace launchertest;

namespace {

struct BoxCall {
    HWND owner;
    bool ownerWasWindow;
    std::string text;
    std::string caption;
    UINT type;
};
std::vector<BoxCall> g_boxes;

int AnswerBox(HWND owner, const char* text, const char* caption, UINT type)
{
    g_boxes.push_back({owner, owner != nullptr && IsWindow(owner) != FALSE, text ? text : "", caption ? caption : "", type});
    return IDOK;
}

// A visible window of this process holding the progress bar (control 1000),
// or nullptr. The run's window lives on a thread of its own.
HWND FindProgressWindow()
{
    struct Search {
        DWORD process;
        HWND found;
    } search{GetCurrentProcessId(), nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s.process || !IsWindowVisible(window) || !GetDlgItem(window, 1000))
                return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string StatusTextOf(HWND window)
{
    char text[512] = {0};
    GetDlgItemTextA(window, 1001, text, sizeof(text));
    return text;
}

// Records, at every event, whether a progress window was on the screen.
class CWindowWatcher : public CRunRecorder {
public:
    void OnCaption(const std::string& text) override { Look(); CRunRecorder::OnCaption(text); }
    void OnProgress(int value) override { Look(); CRunRecorder::OnProgress(value); }
    void OnOperation(const char* name) override { Look(); CRunRecorder::OnOperation(name); }
    int eventsWithVisibleWindow = 0;
    HWND lastWindow = nullptr;

private:
    void Look()
    {
        if (HWND window = FindProgressWindow()) {
            ++eventsWithVisibleWindow;
            lastWindow = window;
        }
    }
};

// Holds the run at its first operation until its window shows the caption
// handed over last (the run itself goes on without waiting for the window).
class CWindowAwaiter : public CRunRecorder {
public:
    void OnCaption(const std::string& text) override
    {
        CRunRecorder::OnCaption(text);
        m_lastCaption = text;
    }
    void OnOperation(const char* name) override
    {
        CRunRecorder::OnOperation(name);
        if (awaited)
            return;
        awaited = true;
        if (!expectWindow)
            return;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 20000) {
            HWND window = FindProgressWindow();
            if (window && StatusTextOf(window) == m_lastCaption) {
                shownCaption = m_lastCaption;
                shownWindow = window;
                return;
            }
            Sleep(10);
        }
    }
    bool expectWindow = true;
    bool awaited = false;
    std::string shownCaption;
    HWND shownWindow = nullptr;

private:
    std::string m_lastCaption;
};

// An environment with given paths, for calling operations directly.
class CFixedEnvironment : public CAppEnvironment {
public:
    CFixedEnvironment(const std::string& deviceExec, const std::string& hostExec)
    {
        SetDeviceExecPath(deviceExec);
        SetHostExecPath(hostExec);
    }
    void InitPaths() override {}
};

#ifdef ORB_TEST_HAS_DIALOG_RESOURCES
constexpr bool kWindowExpected = true;
#define RUN_SEQUENCE RunSequence
#define RUN_SEQUENCE_MISSING_FILES RunSequenceMissingFiles
#else
// Other test names, so that both programs' cases can be told apart.
constexpr bool kWindowExpected = false;
#define RUN_SEQUENCE RunSequenceNoWindow
#define RUN_SEQUENCE_MISSING_FILES RunSequenceNoWindowMissingFiles
#endif

class RUN_SEQUENCE : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::DeleteHkcuTree("Software\\Orbana_MV");
        g_boxes.clear();
        m_previousHook = SetMessageBoxHook(AnswerBox);
        // The run registers its data sources in this process: a driver of its kind.
        m_driver.reset(new odbctest::CTestDriverRegistration(ODBC_TEST_DRIVER_DLL));
        ASSERT_TRUE(m_driver->Registered());
        ASSERT_TRUE(testsupport::MakeDirs(Data()));
        ASSERT_TRUE(testsupport::MakeDirs(Host()));
        ASSERT_TRUE(testsupport::MakeDirs(Docs()));
        ASSERT_TRUE(testsupport::MakeDirs(Stick()));
        ASSERT_TRUE(testsupport::MakeDirs(Update()));
        ASSERT_TRUE(FillProgramFolder(Exec(), COrbwusbApp().ProgramFiles, m_missingOnDrive));
        ApplyU3Paths(m_variables, {Data().c_str(), Host().c_str(), Exec().c_str(), Docs().c_str()});
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousHook);
        // Host configurations write the settings key; leave the prefix as found.
        testsupport::DeleteHkcuTree("Software\\Orbana_MV");
        testsupport::DeleteHkcuTree("Software\\Orbana_MV_Launcher");
        if (!testsupport::TestDrive().empty())
            testsupport::RemoveTree(Stick());
    }

    std::string Data() const { return m_root.Sub("Data"); }
    std::string Host() const { return m_root.Sub("Host"); }
    std::string Exec() const { return m_root.Sub("Exec"); }
    std::string Docs() const { return m_root.Sub("Docs"); }
    // A USB stick's program folder: on the mapped removable drive, since a
    // working folder of the host is refused.
    std::string Stick() const
    {
        const std::string drive = testsupport::TestDrive();
        return drive.empty() ? m_root.Sub("Stick") : drive + "\\seq_stick_" + std::to_string(GetCurrentProcessId());
    }
    std::string Update() const { return m_root.Sub("Update"); }

    std::vector<std::string> U3EnvironmentLines() const { return EnvironmentLines(Data(), Host(), Exec(), Docs()); }
    std::vector<std::string> StickEnvironmentLines() const { return EnvironmentLines(Stick(), Stick(), Stick(), Stick()); }

    testsupport::CTempDir m_root;
    CScopedEnvironment m_variables;
    std::vector<std::string> m_missingOnDrive;
    MessageBoxHook m_previousHook = nullptr;
    std::unique_ptr<odbctest::CTestDriverRegistration> m_driver;
};


TEST_F(RUN_SEQUENCE, PerActionAndDeviceType)
{
    const std::string updateLine = "-update:" + Update() + "\\";
    // A start that cannot do anything says why in one box (before any window) and
    // takes no step.
    const std::string noSwitch =
        "Dieses Programm richtet Orbana Software auf diesem PC für das mobile Laufwerk ein, sichert beim Beenden "
        "Ihre Daten auf das Laufwerk und räumt den PC danach wieder auf.\n"
        "Es wird von der Software des mobilen Laufwerks gestartet und tut nichts, wenn man es selbst aufruft.";
    const std::string noFolder =
        "Die Programmdateien können nicht aktualisiert werden, weil nach -update: kein Zielordner angegeben ist.\n"
        "Beispiel: -update:C:\\Programme\\Orbana\\";
    const std::string relative =
        "Die Programmdateien können nicht in diesen Ordner kopiert werden:\nX\n"
        "Bitte geben Sie den Ordner vollständig mit Laufwerk an, zum Beispiel -update:C:\\Programme\\Orbana\\";
    struct Case { std::string commandLine; Action action; Device device; int finalProgress; std::string refusal; };
    const Case cases[] = {
        {"", Action::None, Device::None, 0, noSwitch},
        {"-help", Action::None, Device::None, 0, noSwitch},
        {"-update:", Action::None, Device::None, 0, noFolder},
        {"-update:X", Action::None, Device::U3, 0, relative},
        {"-u3hostconfig", Action::HostConfig, Device::U3, 100, ""},
        {"-u3hostcleanup", Action::HostCleanup, Device::U3, 100, ""},
        {"-u3appstop", Action::AppStop, Device::U3, 100, ""},
        {updateLine, Action::Update, Device::U3, 100, ""},
        {"-usbhostconfig", Action::HostConfig, Device::Usb, 40, ""},
        {"-usbhostcleanup", Action::HostCleanup, Device::Usb, 0, ""},
        {"-usbappstop", Action::AppStop, Device::Usb, 0, ""},
        {"-midentityhostconfig", Action::HostConfig, Device::MIdentity, 40, ""},
        {"-midentityhostcleanup", Action::HostCleanup, Device::MIdentity, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("command line: [" + c.commandLine + "]");
        CScopedWorkingDirectory cwd(Stick());
        ASSERT_TRUE(cwd.Changed());
        COrbwusbApp app;
        CWindowWatcher watcher;
        app.SetRunObserver(&watcher);
        app.PerformRun(c.commandLine);

        const bool u3 = c.device == Device::U3;
        EXPECT_EQ(u3 ? U3EnvironmentLines() : StickEnvironmentLines(), watcher.record.environment);
        // The stored progress, also where no window shows it.
        EXPECT_EQ(c.finalProgress, app.GetProgressPos());
        if (c.refusal.empty()) {
            EXPECT_EQ(ExpectedEvents(c.action, c.device, app.ProgramFiles), watcher.record.events);
            EXPECT_TRUE(g_boxes.empty());
        } else {
            std::string traced = c.refusal;
            for (std::string::size_type at = traced.find('\n'); at != std::string::npos; at = traced.find('\n', at + 2))
                traced.replace(at, 1, "\\n");
            EXPECT_EQ(std::vector<std::string>{"msgbox " + traced}, watcher.record.events);
            ASSERT_EQ(1u, g_boxes.size());
            EXPECT_EQ(c.refusal, g_boxes[0].text);
            // Only the start without a switch is no fault.
            EXPECT_EQ(c.refusal == noSwitch ? UINT(MB_OK | MB_ICONINFORMATION) : UINT(MB_OK | MB_ICONERROR),
                      g_boxes[0].type);
            g_boxes.clear();
        }

        // Only U3 runs have a window; whether it is up by a given step is the
        // window thread's business. None is left when the run ends.
        if (!u3 || !kWindowExpected) {
            EXPECT_EQ(0, watcher.eventsWithVisibleWindow);
        }
        if (watcher.lastWindow) {
            EXPECT_FALSE(IsWindow(watcher.lastWindow));
        }
        EXPECT_EQ(nullptr, FindProgressWindow());
        EXPECT_EQ(nullptr, app.m_pMainWnd);
    }
}

TEST_F(RUN_SEQUENCE, U3RunsShowTheNewestCaptionWhileTheyWork)
{
    // A step that takes long shows its caption without the run waiting for a paint.
    const std::string commandLines[] = {"-u3hostconfig", "-u3appstop", "-u3hostcleanup",
                                        "-update:" + Update() + "\\"};
    for (const std::string& commandLine : commandLines) {
        SCOPED_TRACE(commandLine);
        CScopedWorkingDirectory cwd(Stick());
        COrbwusbApp app;
        CWindowAwaiter awaiter;
        awaiter.expectWindow = kWindowExpected;
        app.SetRunObserver(&awaiter);
        app.PerformRun(commandLine);
        ASSERT_TRUE(awaiter.awaited);
        if (kWindowExpected) {
            EXPECT_FALSE(awaiter.shownCaption.empty()) << "no window showed the run's caption";
            EXPECT_FALSE(IsWindow(awaiter.shownWindow)) << "the window outlived the run";
        }
        EXPECT_EQ(nullptr, FindProgressWindow());
        EXPECT_EQ(nullptr, app.m_pMainWnd);
        EXPECT_TRUE(g_boxes.empty());
    }
}

TEST_F(RUN_SEQUENCE, HostConfigurationCopiesTheProgramFilesToTheHost)
{
    testsupport::WriteFileBytes(Host() + "\\orbcore.dll", "old content");   // overwritten
    COrbwusbApp app;
    app.PerformRun("-u3hostconfig");
    for (const std::string& name : app.ProgramFiles) {
        SCOPED_TRACE(name);
        std::string content;
        ASSERT_TRUE(testsupport::ReadFileBytes(Host() + "\\" + name, content));
        EXPECT_EQ(name, content);
    }
    EXPECT_TRUE(NoProgramFilesIn(Update(), app.ProgramFiles));
}

TEST_F(RUN_SEQUENCE, UpdateCopiesIntoTheGivenFolderOnly)
{
    COrbwusbApp app;
    app.PerformRun("-update:" + Update() + "\\");
    EXPECT_EQ(Update(), app.UpdatePath);
    EXPECT_EQ(app.ProgramFiles.size(), ProgramFilesIn(Update(), app.ProgramFiles));
    EXPECT_TRUE(NoProgramFilesIn(Host(), app.ProgramFiles));
    EXPECT_TRUE(g_boxes.empty());
}

class RUN_SEQUENCE_MISSING_FILES : public RUN_SEQUENCE {
protected:
    RUN_SEQUENCE_MISSING_FILES() { m_missingOnDrive = {"orbkurs.dll", "msvcrt.dll"}; }
};

TEST_F(RUN_SEQUENCE_MISSING_FILES, UpdateReportsEachFileThenTheUpdateFailure)
{
    COrbwusbApp app;
    CRunRecorder recorder;
    app.SetRunObserver(&recorder);
    app.PerformRun("-update:" + Update() + "\\");

    EXPECT_EQ(ExpectedEvents(Action::Update, Device::U3, app.ProgramFiles, m_missingOnDrive), recorder.record.events);
    ASSERT_EQ(3u, g_boxes.size());
    const char* updateText =
        "Orbana Software kann die Dateien auf dem Host-PC nicht aktualisieren.\n"
        "Bitte entfernen Sie zunächst das mobile Laufwerk ordnungsgemäß.\n"
        "Beim nächsten Starten der Software wird die Aktualisierung erneut versucht.";
    // Each copy box names its file.
    const char* texts[] = {"Beim Kopieren einer Datei ist ein Fehler aufgetreten\norbkurs.dll",
                           "Beim Kopieren einer Datei ist ein Fehler aufgetreten\nmsvcrt.dll", updateText};
    for (size_t i = 0; i < g_boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i], g_boxes[i].text);
        EXPECT_EQ("Achtung!", g_boxes[i].caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), g_boxes[i].type);
        EXPECT_EQ(0x10u, g_boxes[i].type);
        // Owned by the progress window when there is one.
        EXPECT_EQ(kWindowExpected, g_boxes[i].ownerWasWindow);
    }
    // The other files are still copied.
    EXPECT_EQ(app.ProgramFiles.size() - 2, ProgramFilesIn(Update(), app.ProgramFiles));
}

TEST_F(RUN_SEQUENCE_MISSING_FILES, HostConfigurationShowsNoUpdateFailure)
{
    COrbwusbApp app;
    CRunRecorder recorder;
    app.SetRunObserver(&recorder);
    app.PerformRun("-u3hostconfig");
    EXPECT_EQ(ExpectedEvents(Action::HostConfig, Device::U3, app.ProgramFiles, m_missingOnDrive),
              recorder.record.events);
    // One box for both files.
    EXPECT_EQ(1u, g_boxes.size());
}

TEST_F(RUN_SEQUENCE, CopyLoopStepsFromTheCurrentProgress)
{
    // step = (100 - start) / 71 in whole numbers; one step per file.
    struct Case { int start; int step; };
    const Case cases[] = {{0, 1}, {10, 1}, {29, 1}, {30, 0}, {50, 0}, {100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        testsupport::CTempDir host;
        CFixedEnvironment environment(Exec(), host.Path());
        COrbwusbApp app;
        CRunRecorder recorder;
        app.SetRunObserver(&recorder);
        app.SetProgressPos(c.start);
        recorder.record.events.clear();

        EXPECT_TRUE(app.CopyProgramFiles(environment));
        const int count = static_cast<int>(app.ProgramFiles.size());
        ASSERT_EQ(2u * count, recorder.record.events.size());
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ("caption Kopiere " + app.ProgramFiles[i], recorder.record.events[2 * i]);
            EXPECT_EQ("progress " + std::to_string(c.start + (i + 1) * c.step), recorder.record.events[2 * i + 1]);
        }
        EXPECT_EQ(c.start + count * c.step, app.GetProgressPos());
    }
}

TEST_F(RUN_SEQUENCE, CopyLoopWithoutHostFolderCopiesNothing)
{
    // An empty host path would name the root of the current drive.
    CFixedEnvironment environment(Exec(), "");
    COrbwusbApp app;
    CRunRecorder recorder;
    app.SetRunObserver(&recorder);
    CScopedWorkingDirectory cwd(Stick());
    EXPECT_FALSE(app.CopyProgramFiles(environment));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(2 * app.ProgramFiles.size(), recorder.record.events.size());
    EXPECT_EQ(71, app.GetProgressPos());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("\\orbcore.dll"));
}

TEST_F(RUN_SEQUENCE, WithoutObserverTheRunIsTheSame)
{
    COrbwusbApp app;
    app.PerformRun("-update:" + Update() + "\\");
    EXPECT_EQ(100, app.GetProgressPos());
    EXPECT_EQ(app.ProgramFiles.size(), ProgramFilesIn(Update(), app.ProgramFiles));
}

}  // namespace
