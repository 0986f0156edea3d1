// The progress window as the launcher shows it, watched from outside while
// orbwusb.exe runs under Wine. A U3 host configuration from an empty drive
// fails every program-file copy; each failure holds the run in a message box,
// which gives the test a steady window to read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "common/ProcessRun.h"
#include "common/TestSupport.h"
#include "launcher/progress/GradientBands.h"
#include "common/ProgramsUnderTest.h"
#include "OdbcTestSupport.h"

using screentest::Describe;
using screentest::TextOf;
using screentest::ClassOf;

namespace {

const COLORREF kStart = RGB(177, 206, 222);
const COLORREF kEnd = RGB(12, 48, 88);

struct Windows {
    DWORD processId;
    HWND progress = nullptr;   // the dialog with the progress control 1000
    HWND messageBox = nullptr; // a visible "Achtung!" box
    int visibleTopLevel = 0;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data)
{
    Windows& found = *reinterpret_cast<Windows*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != found.processId || !IsWindowVisible(window))
        return TRUE;
    ++found.visibleTopLevel;
    HWND bar = GetDlgItem(window, 1000);
    if (bar && ClassOf(bar) == "msctls_progress32")
        found.progress = window;
    else if (ClassOf(window) == "#32770" && TextOf(window) == "Achtung!")
        found.messageBox = window;
    return TRUE;
}

Windows FindWindows(DWORD processId)
{
    Windows found{processId};
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// One row of a window's client area, read from the screen.
std::vector<COLORREF> ScreenRow(HWND window, int y)
{
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, y};
    ClientToScreen(window, &origin);
    std::vector<COLORREF> row;
    HDC screen = GetDC(nullptr);
    for (int x = 0; x < client.right; ++x)
        row.push_back(GetPixel(screen, origin.x + x, origin.y));
    ReleaseDC(nullptr, screen);
    return row;
}

class CRunningLauncher {
public:
    CRunningLauncher(const std::string& args, const std::vector<testsupport::EnvChange>& env,
                     const std::string& workDir)
    {
        m_process.Start({testsupport::ProgramUnderTest(ORBWUSB_EXE), args, workDir, env});
    }
    ~CRunningLauncher() { m_process.Terminate(1, 10000); }

    bool Started() const { return m_process.Started(); }
    DWORD Id() const { return m_process.Id(); }
    bool Finished(DWORD waitMs = 0) const { return m_process.Wait(waitMs); }

private:
    testsupport::CChildProcess m_process;
};

// The run writes the launcher's settings key; the shared test prefix gets it back empty.
class LauncherRunWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::DeleteHkcuTree("Software\\Orbana_MV");
        // The configuration registers its data sources (a box would tell of any it could not).
        m_driver.reset(new odbctest::CTestDriverRegistration(testsupport::ProgramUnderTest(ODBC_TEST_DRIVER_DLL)));
        ASSERT_TRUE(m_driver->Registered());
    }
    void TearDown() override { testsupport::DeleteHkcuTree("Software\\Orbana_MV"); }
    testsupport::CTempDir m_drive;
    std::unique_ptr<odbctest::CTestDriverRegistration> m_driver;
};

}  // namespace

TEST_F(LauncherRunWindow, U3RunShowsTheWindowWithItsTextsAndBar)
{
    testsupport::MakeDirs(m_drive.Sub("Data"));
    testsupport::MakeDirs(m_drive.Sub("Exec"));
    testsupport::MakeDirs(m_drive.Sub("Host"));
    CRunningLauncher run("-u3hostconfig",
                         {{"U3_APP_DATA_PATH", m_drive.Sub("Data")},
                          {"U3_DEVICE_EXEC_PATH", m_drive.Sub("Exec")},
                          {"U3_DEVICE_DOCUMENT_PATH", m_drive.Sub("Docs")},
                          {"U3_HOST_EXEC_PATH", m_drive.Sub("Host")}},
                         m_drive.Path());
    ASSERT_TRUE(run.Started());

    std::vector<std::string> statusTexts;
    int boxes = 0;
    const DWORD deadline = GetTickCount() + 120000;
    while (!run.Finished() && GetTickCount() < deadline) {
        Windows found = FindWindows(run.Id());
        if (!found.messageBox || !found.progress) {
            Sleep(5);
            continue;
        }
        ++boxes;
        SCOPED_TRACE("message box " + std::to_string(boxes));
        HWND dialog = found.progress;
        HWND status = GetDlgItem(dialog, 1001);
        const std::string text = TextOf(status);
        statusTexts.push_back(text);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDOK)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDCANCEL)));
        EXPECT_EQ(dialog, GetWindow(found.messageBox, GW_OWNER)) << "the box is owned by the progress window";

        if (boxes == 1) {
            // The one box for all 71 missing files comes after the copies: the bar
            // shows position 81 with exactly its bands, under the last caption.
            EXPECT_EQ("Kopiere msvcrt.dll", text);
            HWND bar = GetDlgItem(dialog, 1000);
            RECT client;
            GetClientRect(bar, &client);
            const int position = 81;
            const std::vector<BarFill> fills = GradientFills(
                client, GradientFilledWidth(position, 100, client.right), kStart, kEnd, GetSysColor(COLOR_BTNFACE));
            const std::vector<COLORREF> row = ScreenRow(bar, client.bottom / 2);
            ASSERT_EQ(static_cast<size_t>(client.right), row.size());
            for (const BarFill& f : fills)
                for (int x = f.rect.left; x < f.rect.right; ++x)
                    ASSERT_EQ(Describe(f.color), Describe(row[x])) << "x " << x << " position " << position;
            // The splash and the caption line are on the screen as well.
            HWND caption = GetWindow(GetWindow(GetWindow(GetWindow(GetWindow(GetWindow(
                dialog, GW_CHILD), GW_HWNDNEXT), GW_HWNDNEXT), GW_HWNDNEXT), GW_HWNDNEXT), GW_HWNDNEXT);
            EXPECT_EQ("Orbana Software - Mobile Version", TextOf(caption));
            HWND splash = GetWindow(caption, GW_HWNDPREV);
            const COLORREF orb = ScreenRow(splash, 85)[95];
            EXPECT_GT(GetBValue(orb), GetRValue(orb)) << "splash on the screen: " << Describe(orb);
        }
        PostMessageA(found.messageBox, WM_COMMAND, IDOK, 0);
        // Wait until this box is gone before looking for the next.
        while (IsWindow(found.messageBox) && IsWindowVisible(found.messageBox) && !run.Finished(1)) {
        }
    }
    EXPECT_TRUE(run.Finished(10000));
    ASSERT_EQ(1, boxes) << "one box for all program files";
    EXPECT_EQ(0, FindWindows(run.Id()).visibleTopLevel);
}

TEST_F(LauncherRunWindow, UsbRunShowsNoWindow)
{
    // Started from the stick: a working folder of the host would be refused in a box.
    const std::string drive = testsupport::TestDrive();
    if (drive.empty())
        GTEST_SKIP() << "no test drive mapped";
    const std::string stick = drive + "\\window_usb_" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(testsupport::MakeDirs(stick));
    int seen = 0;
    {
        CRunningLauncher run("-usbhostconfig", {}, stick);
        ASSERT_TRUE(run.Started());
        const DWORD deadline = GetTickCount() + 60000;
        while (!run.Finished() && GetTickCount() < deadline)
            seen += FindWindows(run.Id()).visibleTopLevel;
        EXPECT_TRUE(run.Finished(10000));
    }
    testsupport::DeleteHkcuTree("Software\\Orbana_MV_Launcher");
    testsupport::RemoveTree(stick);
    EXPECT_EQ(0, seen);
}
