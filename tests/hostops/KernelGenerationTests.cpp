// The previous generation of the HBCI kernel data end to end: a kernel file
// the application damaged, carried onto the drive by a real stop, is brought
// back by support, from the command line (exit codes, refusals on standard
// error and never a box) and from the window; every restore keeps what it
// replaces, so a second one undoes it.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "HostOpsSupport.h"
#include "RemoteListView.h"
#include "MsgBoxAnswerer.h"
#include "common/ProgramsUnderTest.h"
#include "launcher/resource.h"

namespace {

using hostops::LauncherRun;

std::string Bytes(const std::string& path)
{
    std::string bytes;
    return testsupport::ReadFileBytes(path, bytes) ? bytes : std::string("<missing>");
}

// What a script sees of one start: the exit code, what went to standard error,
// and the boxes (answered with OK; a script could not).
struct ScriptRun {
    bool finished = false;
    DWORD exitCode = 0;
    std::string errorText;
    std::vector<std::string> boxes;
};

// Starts orbwusb.exe with standard output and error in files of the test's own.
ScriptRun RunForScript(const std::string& args, const std::vector<testsupport::EnvChange>& env,
                       const std::string& workDir, const std::string& errorFile)
{
    ScriptRun run;
    static const std::string exe = testsupport::ProgramUnderTest(ORBWUSB_EXE);
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE error = CreateFileA(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, error);
    if (error == INVALID_HANDLE_VALUE)
        return run;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = error;
    startup.hStdError = error;
    std::string commandLine = "\"" + exe + "\" " + args;
    std::string block = testsupport::EnvironmentBlock(env);
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, &block[0],
                                        workDir.c_str(), &startup, &process);
    CloseHandle(error);
    EXPECT_TRUE(started) << args << ": error " << GetLastError();
    if (!started)
        return run;
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT && GetTickCount() - start < 120000) {
        for (const testsupport::MessageBoxInfo& box : testsupport::FindMessageBoxes(process.dwProcessId)) {
            run.boxes.push_back(box.text);
            testsupport::AnswerMessageBox(box, IDOK, 10000);
        }
    }
    run.finished = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
    if (!run.finished)
        TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.errorText = Bytes(errorFile);
    return run;
}

// The window as the screen shows it, as a 24-bit BMP, for a person to look at.
bool SaveWindowPicture(HWND window, const std::string& path)
{
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return false;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::string pixels(rowBytes * static_cast<DWORD>(height), '\0');
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), &pixels[0], reinterpret_cast<BITMAPINFO*>(&info),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
    bytes.append(reinterpret_cast<const char*>(&info), sizeof(info));
    return testsupport::WriteFileBytes(path, bytes + pixels);
}

class KernelGenerationSupport : public hostops::CHostOpsTest {
protected:
    std::string DriveFile(const std::string& name) const { return Data() + "\\hbkernel\\" + name; }
    std::string PreviousFile(const std::string& name) const { return Data() + "\\hbkerne-\\" + name; }
    std::string HostFile(const std::string& name) const { return Host() + "\\hbkernel\\" + name; }

    // A customer's drive: its kernel data and its saved settings (by which
    // support knows the drive's data folder).
    void FillDriveWithSettings()
    {
        FillDrive();
        ASSERT_TRUE(testsupport::WriteFileBytes(Data() + "\\reg.xml",
                                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                                " <k name=\"HKEY_CURRENT_USER\">\r\n"
                                                "  <k name=\"Software\">\r\n"
                                                "   <k name=\"Orbana_MV\">\r\n"
                                                "    <v name=\"Mandant\" value=\"Kunde\"/>\r\n"
                                                "   </k>\r\n"
                                                "  </k>\r\n"
                                                " </k>\r\n"));
    }

    ScriptRun Script(const std::string& form, std::vector<testsupport::EnvChange> env = {})
    {
        if (env.empty())
            env = U3Environment();
        return RunForScript("-support:hbci-restore:" + form, env, m_local.Path(), Local("stderr.txt"));
    }

    // A session whose application damaged the signature key (a crash in its own
    // write) and deleted a bank file; the stop carried both onto the drive.
    void SessionThatDamagedAKernelFile()
    {
        FillDriveWithSettings();
        ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
        ASSERT_EQ("customer bpd", Bytes(HostFile("bpd\\customer.bpd")));
        ASSERT_TRUE(testsupport::WriteFileBytes(HostFile("bpd\\customer.bpd"), std::string("cust\0\0\0", 7)));
        ASSERT_TRUE(DeleteFileA(HostFile("upd\\customer.upd").c_str()));
        const LauncherRun stop = LaunchU3("-u3appstop");
        ASSERT_TRUE(stop.finished);
        EXPECT_TRUE(stop.boxes.empty());
        // The fault happened: the drive holds the damaged file and lacks the deleted one.
        ASSERT_EQ(std::string("cust\0\0\0", 7), Bytes(DriveFile("bpd\\customer.bpd")));
        ASSERT_EQ("<missing>", Bytes(DriveFile("upd\\customer.upd")));
        EXPECT_EQ("customer bpd", Bytes(PreviousFile("bpd\\customer.bpd")));
        EXPECT_EQ("customer upd", Bytes(PreviousFile("upd\\customer.upd")));
    }

    // The kernel data on the drive and their previous generation, file by file.
    std::map<std::string, std::string> KernelFiles() const
    {
        std::map<std::string, std::string> files;
        for (const char* folder : {"\\hbkernel", "\\hbkerne-"}) {
            for (const std::string& name : testsupport::ListTree(Data() + folder)) {
                if (name.back() != '\\')
                    files[folder + 1 + ("\\" + name)] = Bytes(Data() + folder + "\\" + name);
            }
        }
        return files;
    }
};

TEST_F(KernelGenerationSupport, DamagedFileCarriedByAStopIsRestoredBySupport)
{
    FillDriveWithSettings();
    // No generation yet: nothing to restore.
    const ScriptRun none = Script("*");
    EXPECT_TRUE(none.finished);
    EXPECT_EQ(7u, none.exitCode);
    EXPECT_NE(std::string::npos, none.errorText.find("Keine Datei der HBCI-Daten weicht")) << none.errorText;
    EXPECT_NE(std::string::npos, none.errorText.find("wert 7")) << none.errorText;
    EXPECT_TRUE(none.boxes.empty());

    SessionThatDamagedAKernelFile();
    const std::string damaged = Bytes(DriveFile("bpd\\customer.bpd"));

    // Refused while the drive's session is configured on this PC (the stop would
    // carry the host's copy back): nothing changes.
    const std::map<std::string, std::string> configured = KernelFiles();
    const ScriptRun busy = Script("bpd\\customer.bpd");
    EXPECT_EQ(6u, busy.exitCode);
    EXPECT_NE(std::string::npos, busy.errorText.find("gerade f")) << busy.errorText;
    EXPECT_TRUE(busy.boxes.empty());
    EXPECT_TRUE(configured == KernelFiles());
    ASSERT_TRUE(LaunchU3("-u3hostcleanup").finished);

    // Names that are not a differing file of the generation: refused, nothing changed.
    const std::map<std::string, std::string> before = KernelFiles();
    for (const char* name : {"", "..\\reg.xml", "bpd\\..\\..\\reg.xml", "ptsec\\customer.sec", "bpk\\customer.bpk",
                             "bpd", "E:\\x", "bpd\\nirgends.bpd"}) {
        SCOPED_TRACE(name);
        const ScriptRun refused = Script(name);
        EXPECT_TRUE(refused.finished);
        EXPECT_EQ(3u, refused.exitCode);
        EXPECT_NE(std::string::npos, refused.errorText.find("keine vorige Generation")) << refused.errorText;
        EXPECT_TRUE(refused.boxes.empty());
        EXPECT_TRUE(before == KernelFiles());
    }

    // The report names both files.
    const std::string report = Local("bericht.txt");
    ASSERT_TRUE(LaunchU3("-support:report:" + report).finished);
    const std::string text = Bytes(report);
    EXPECT_NE(std::string::npos, text.find("\tbpd\\customer.bpd\tge\xC3\xA4ndert\t")) << text;
    EXPECT_NE(std::string::npos, text.find("\tupd\\customer.upd\tgel\xC3\xB6scht\t")) << text;

    // One file back, in any case and with either separator; its damaged bytes
    // are its generation now, so the same restore undoes it.
    const ScriptRun one = Script("BPD/Customer.bpd");
    EXPECT_EQ(0u, one.exitCode) << one.errorText;
    EXPECT_TRUE(one.errorText.empty()) << one.errorText;
    EXPECT_TRUE(one.boxes.empty());
    EXPECT_EQ("customer bpd", Bytes(DriveFile("bpd\\customer.bpd")));
    EXPECT_EQ(damaged, Bytes(PreviousFile("bpd\\customer.bpd")));
    EXPECT_EQ("<missing>", Bytes(DriveFile("upd\\customer.upd")));
    EXPECT_NE(std::string::npos, Bytes(Data() + "\\orb.log").find("bpd\\customer.bpd")) << Bytes(Data() + "\\orb.log");
    EXPECT_EQ(0u, Script("bpd\\customer.bpd").exitCode);
    EXPECT_EQ(damaged, Bytes(DriveFile("bpd\\customer.bpd")));
    EXPECT_EQ("customer bpd", Bytes(PreviousFile("bpd\\customer.bpd")));

    // The whole set: the damaged file and the deleted one.
    const ScriptRun all = Script("*");
    EXPECT_EQ(0u, all.exitCode) << all.errorText;
    EXPECT_TRUE(all.boxes.empty());
    EXPECT_EQ("customer bpd", Bytes(DriveFile("bpd\\customer.bpd")));
    EXPECT_EQ("customer upd", Bytes(DriveFile("upd\\customer.upd")));
    EXPECT_TRUE(hostops::Exists(Data() + "\\hbkernel\\bpk\\customer.bpk"));
    EXPECT_FALSE(hostops::Exists(Data() + "\\hbkerne~"));

    // The next configuration gives the host the good bytes, and a stop after
    // no change writes nothing, the generation included.
    ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
    EXPECT_EQ("customer bpd", Bytes(HostFile("bpd\\customer.bpd")));
    EXPECT_EQ("customer upd", Bytes(HostFile("upd\\customer.upd")));
    const std::map<std::string, std::string> restored = KernelFiles();
    ASSERT_TRUE(LaunchU3("-u3appstop").finished);
    EXPECT_TRUE(restored == KernelFiles());
    ASSERT_TRUE(LaunchU3("-u3hostcleanup").finished);
}

// The clean-up saves what a session without a stop left (the ordinary U3
// eject); the file it replaces keeps its generation all the same.
TEST_F(KernelGenerationSupport, CleanupSaveKeepsTheGenerationToo)
{
    FillDriveWithSettings();
    ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
    ASSERT_TRUE(testsupport::WriteFileBytes(HostFile("bpk\\customer.bpk"), "falscher Schluessel"));
    const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
    ASSERT_TRUE(cleanup.finished);
    EXPECT_TRUE(cleanup.boxes.empty());
    ASSERT_EQ("falscher Schluessel", Bytes(DriveFile("bpk\\customer.bpk")));
    EXPECT_EQ("customer bpk", Bytes(PreviousFile("bpk\\customer.bpk")));
    const ScriptRun restore = Script("bpk\\customer.bpk");
    EXPECT_EQ(0u, restore.exitCode) << restore.errorText;
    EXPECT_EQ("customer bpk", Bytes(DriveFile("bpk\\customer.bpk")));
    EXPECT_EQ("falscher Schluessel", Bytes(PreviousFile("bpk\\customer.bpk")));
}

// The window's list of the files that differ, and its one button: the selected
// files (chosen with the keys), or the whole set (asked for with Enter), each
// confirmed; the drive's lock refuses a script meanwhile as drive busy.
TEST_F(KernelGenerationSupport, WindowListsTheDifferingFilesAndRestoresThem)
{
    SessionThatDamagedAKernelFile();
    ASSERT_TRUE(LaunchU3("-u3hostcleanup").finished);
    static const std::string exe = testsupport::ProgramUnderTest(ORBWUSB_EXE);
    testsupport::CChildProcess process;
    ASSERT_TRUE(process.Start({exe, "-support", m_local.Path(), U3Environment()}));
    HWND window = nullptr;
    for (DWORD start = GetTickCount(); !window && GetTickCount() - start < 60000; Sleep(50))
        window = testsupport::FindTopLevelWindow(process.Id(), "#32770", "Orbana Software - Support");
    ASSERT_NE(nullptr, window);
    // Its rows are read from the window's memory; a 32-bit program under
    // user-mode emulation does not share it, and there only their number counts.
    HWND list = GetDlgItem(window, IDC_SUPPORT_HBCI_LIST);
    BOOL wow64 = FALSE;
    const bool readable = !(IsWow64Process(process.Information().hProcess, &wow64) && wow64);
    const auto rows = [&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); };
    const auto selected = [&] { return SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0); };
    const auto answer = [&] {
        testsupport::MessageBoxInfo box;
        if (!testsupport::WaitForMessageBox(process.Id(), 30000, box))
            return std::string("<no box>");
        EXPECT_TRUE(testsupport::AnswerMessageBox(box, IDOK, 10000));
        DWORD_PTR result = 0;
        EXPECT_NE(0, SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result));
        return box.text;
    };
    const auto click = [&] {
        HWND button = GetDlgItem(window, IDC_SUPPORT_HBCI_RESTORE);
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_SUPPORT_HBCI_RESTORE, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        return answer();
    };
    ASSERT_EQ(2, rows());
    if (readable) {
        // Name, kind, the drive's file and its previous generation, each dated with its size.
        const std::vector<std::string> listed = hostops::ListRows(list);
        ASSERT_EQ(2u, listed.size());
        EXPECT_EQ(0u, listed[0].find("bpd\\customer.bpd\tge\xE4ndert\t")) << listed[0];
        EXPECT_NE(std::string::npos, listed[0].find(", 7 Bytes\t")) << listed[0];
        EXPECT_NE(std::string::npos, listed[0].find(", 12 Bytes")) << listed[0];
        EXPECT_EQ(0u, listed[1].find("upd\\customer.upd\tgel\xF6scht\t\t")) << listed[1];
        EXPECT_NE(std::string::npos, listed[1].find(", 12 Bytes")) << listed[1];
    }
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDC_SUPPORT_HBCI_RESTORE)));
    const char* picture = getenv("ORB_SUPPORT_HBCI_SCREENSHOT");
    if (picture && *picture) {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
        Sleep(1000);   // painted on the screen, not only in the window's own state
        EXPECT_TRUE(SaveWindowPicture(window, picture));
    }
    // A moment to look at it from outside (an X screenshot of the test's screen).
    if (const char* pause = getenv("ORB_SUPPORT_HBCI_PAUSE_MS"))
        Sleep(static_cast<DWORD>(std::atoi(pause)));

    // The window holds the drive: a script waiting briefly is refused.
    std::vector<testsupport::EnvChange> shortWait = U3Environment();
    shortWait.push_back({"ORBWUSB_LOCK_WAIT_MS", "300"});
    const ScriptRun locked = Script("*", shortWait);
    EXPECT_EQ(10u, locked.exitCode);
    EXPECT_NE(std::string::npos, locked.errorText.find("arbeitet bereits mit diesem mobilen Laufwerk"))
        << locked.errorText;
    EXPECT_TRUE(locked.boxes.empty());

    // The selected file, chosen with the keys.
    SendMessageA(list, WM_KEYDOWN, VK_HOME, 1);
    SendMessageA(list, WM_KEYUP, VK_HOME, 0xC0000001);
    ASSERT_EQ(1, selected());
    ASSERT_EQ(0, SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    const std::string question = click();
    EXPECT_NE(std::string::npos, question.find("Diese Datei der HBCI-Daten wird durch ihre vorige Generation ersetzt"))
        << question;
    EXPECT_NE(std::string::npos, question.find("bpd\\customer.bpd")) << question;
    EXPECT_EQ("customer bpd", Bytes(DriveFile("bpd\\customer.bpd")));
    EXPECT_EQ("<missing>", Bytes(DriveFile("upd\\customer.upd")));
    // Its damaged bytes are its previous generation now: listed again, for an
    // undo, and nothing is selected in the list made anew.
    ASSERT_EQ(2, rows());
    EXPECT_EQ(0, selected());

    // Nothing selected: the whole set, undoing the first restore as well; asked
    // for with Enter in the list.
    PostMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
    PostMessageA(list, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageA(list, WM_KEYUP, VK_RETURN, 0xC0000001);
    const std::string all = answer();
    EXPECT_NE(std::string::npos, all.find("Diese 2 Dateien der HBCI-Daten werden")) << all;
    EXPECT_EQ(std::string("cust\0\0\0", 7), Bytes(DriveFile("bpd\\customer.bpd")));
    EXPECT_EQ("customer upd", Bytes(DriveFile("upd\\customer.upd")));
    ASSERT_EQ(1, rows());
    if (readable) {
        const std::vector<std::string> listed = hostops::ListRows(list);
        ASSERT_EQ(1u, listed.size());
        EXPECT_EQ(0u, listed[0].find("bpd\\customer.bpd\t")) << listed[0];
    }

    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(process.Wait(30000));
    EXPECT_EQ(0u, process.ExitCode());
}

}  // namespace
