// Support end to end: kept files made by real runs of orbwusb.exe (a session
// begun while reg.xml was held open, a crashed session, a damaged reg.xml),
// then the support forms of the command line: the report read line by line,
// a restore and a take-over checked byte for byte, refusals that change
// nothing, and the incident log the troubled runs left on the drive.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "HostOpsSupport.h"
#include "RemoteListView.h"
#include "common/ProgramsUnderTest.h"
#include "launcher/resource.h"
#include "MsgBoxAnswerer.h"

namespace {

using hostops::LauncherRun;
using testsupport::CHeldFile;

// Boxes and report lines are checked by their ASCII words, so the code page
// of this file does not matter; umlauts in the UTF-8 report are spelled out.
const char kBadNameWords[] = "bezeichnet keine aufbewahrte Einstellungsdatei";
const char kConfiguredWords[] = "Laufwerk eingerichtet";
const char kNotRestorableWords[] = "keine vollst";
const char kKeptWords[] = "gesondert aufbewahrt";

std::string BoxTexts(const LauncherRun& run)
{
    std::string texts;
    for (const hostops::SeenBox& box : run.boxes)
        texts += "[" + box.text + "] ";
    return texts;
}

bool AnyBoxSays(const LauncherRun& run, const std::string& words)
{
    for (const hostops::SeenBox& box : run.boxes) {
        if (box.text.find(words) != std::string::npos)
            return true;
    }
    return false;
}

std::string Bytes(const std::string& path)
{
    std::string bytes;
    return testsupport::ReadFileBytes(path, bytes) ? bytes : std::string("<missing>");
}

// A file's last write, in the file system's 100 ns steps (0 when unknown).
unsigned long long WrittenAt(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

// Whether the drive keeps a last-write time set through a handle (the FUSE exFAT
// driver the tests use for exFAT images sets its own instead).
bool DriveKeepsSetTimes(const std::string& folder)
{
    const std::string probe = folder + "\\zeitprobe.tmp";
    if (!testsupport::WriteFileBytes(probe, "x"))
        return false;
    const unsigned long long set = 132223104000000000ull;   // 2020-01-01
    HANDLE file = CreateFileA(probe.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        FILETIME time = {static_cast<DWORD>(set), static_cast<DWORD>(set >> 32)};
        SetFileTime(file, nullptr, nullptr, &time);
        CloseHandle(file);
    }
    const bool kept = WrittenAt(probe) == set;
    DeleteFileA(probe.c_str());
    return kept;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& words)
{
    for (const std::string& line : lines) {
        if (line.find(words) != std::string::npos)
            return true;
    }
    return false;
}

// A support form run as a script runs it: standard error into a file, its exit
// code, and every box it shows (a script would wait for it) answered and counted.
struct ScriptRun {
    bool finished = false;
    DWORD exitCode = 0;
    std::string errors;
    std::vector<std::string> boxes;
};

ScriptRun RunScript(const std::string& args, const std::vector<testsupport::EnvChange>& env,
                    const std::string& workDir, const std::string& errorFile)
{
    static const std::string exe = testsupport::ProgramUnderTest(ORBWUSB_EXE);
    ScriptRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE errors = CreateFileA(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (errors == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "no file for standard error: " << errorFile;
        return run;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = errors;
    std::string block = testsupport::EnvironmentBlock(env);
    std::string command = "\"" + exe + "\" " + args;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, &block[0],
                                        workDir.c_str(), &startup, &process);
    CloseHandle(errors);
    if (!started) {
        ADD_FAILURE() << "could not start " << exe << " " << args << ", error " << GetLastError();
        return run;
    }
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT && GetTickCount() - start < 120000) {
        for (const testsupport::MessageBoxInfo& box : testsupport::FindMessageBoxes(process.dwProcessId)) {
            run.boxes.push_back(box.text);
            testsupport::AnswerMessageBox(box, IDOK, 10000);
        }
        // A window a script would wait for ends the run as a failure.
        if (testsupport::FindTopLevelWindow(process.dwProcessId, "#32770", nullptr) &&
            run.boxes.empty()) {
            run.boxes.push_back("<a window>");
            TerminateProcess(process.hProcess, 1);
        }
    }
    run.finished = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
    if (!run.finished)
        TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    testsupport::ReadFileBytes(errorFile, run.errors);
    return run;
}

// The start without the U3 variables, as support starts it by hand.
std::vector<testsupport::EnvChange> WithoutU3(std::vector<testsupport::EnvChange> env)
{
    for (const char* name : {"U3_APP_DATA_PATH", "U3_HOST_EXEC_PATH", "U3_DEVICE_EXEC_PATH", "U3_DEVICE_DOCUMENT_PATH"})
        env.push_back({name, "", true});
    return env;
}

using hostops::ListRows;
using hostops::SetRowSelected;

// Where a picture of a state goes: <name>.bmp in ORB_SUPPORT_SCREENSHOTS, when a
// person asked for them; "" otherwise.
std::string ScreenshotPath(const char* name)
{
    const char* folder = getenv("ORB_SUPPORT_SCREENSHOTS");
    return folder && *folder ? std::string(folder) + "\\" + name + ".bmp" : std::string();
}

const char kWindowCaption[] = "Orbana Software - Support";

// The support window of a running orbwusb.exe, read and driven as a person
// would: its lists read line by line, lines selected, buttons clicked, the
// boxes it asks with answered.
class CSupportWindowProcess {
public:
    bool Start(const std::vector<testsupport::EnvChange>& env, const std::string& workDir,
               const std::string& args = "-support")
    {
        return Launch(env, workDir, args) && WaitForWindow();
    }
    bool Launch(const std::vector<testsupport::EnvChange>& env, const std::string& workDir, const std::string& args)
    {
        static const std::string exe = testsupport::ProgramUnderTest(ORBWUSB_EXE);
        return m_process.Start({exe, args, workDir, env});
    }
    bool WaitForWindow()
    {
        const DWORD start = GetTickCount();
        while (!m_window && GetTickCount() - start < 60000 && !m_process.Wait(0)) {
            m_window = testsupport::FindTopLevelWindow(m_process.Id(), "#32770", kWindowCaption);
            if (!m_window)
                Sleep(50);
        }
        BOOL wow64 = FALSE;
        m_emulated = IsWow64Process(m_process.Information().hProcess, &wow64) && wow64;
        return m_window != nullptr;
    }
    // The choice of data folder, when the window found more than one: its lines,
    // and the one that ends with folder picked and opened.
    std::vector<std::string> ChooseFolder(const std::string& folder)
    {
        std::vector<std::string> lines;
        HWND choice = nullptr;
        const DWORD start = GetTickCount();
        while (!choice && GetTickCount() - start < 60000 && !m_process.Wait(0)) {
            HWND candidate = testsupport::FindTopLevelWindow(m_process.Id(), "#32770", nullptr);
            if (candidate && GetDlgItem(candidate, IDC_SUPPORT_CHOICES))
                choice = candidate;
            else
                Sleep(50);
        }
        if (!choice)
            return lines;
        HWND list = GetDlgItem(choice, IDC_SUPPORT_CHOICES);
        const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            WCHAR wide[1024] = {0};
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(wide));
            char text[2048] = {0};
            WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
            lines.push_back(text);
            if (_stricmp(text, folder.c_str()) == 0)
                SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        }
        if (!ScreenshotPath("support-choose-folder").empty()) {
            Sleep(500);   // painted
            EXPECT_TRUE(SaveScreenshot(ScreenshotPath("support-choose-folder"), choice));
        }
        PostMessageA(choice, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return lines;
    }
    bool Ended(DWORD timeoutMs) const { return m_process.Wait(timeoutMs); }
    ~CSupportWindowProcess()
    {
        if (m_process.Started() && !m_process.Wait(0))
            m_process.Terminate(1, 10000);
    }

    // The list views' texts are read from the window's memory, which a 32-bit
    // program run in user-mode emulation does not share with this one: there
    // the files are read one by one as the keys select them (their description
    // names each), and the other lists only by their number of rows.
    bool TextsReadable() const { return !m_emulated; }
    std::vector<std::string> Lines(int id) const
    {
        HWND list = GetDlgItem(m_window, id);
        if (TextsReadable())
            return ListRows(list);
        if (id == IDC_SUPPORT_SNAPSHOTS)
            return RowsByKeys();
        return std::vector<std::string>(static_cast<size_t>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)),
                                        "<not readable>");
    }
    // Each file as "name<TAB>kind<TAB>counts", selected with the keys in turn.
    std::vector<std::string> RowsByKeys() const
    {
        std::vector<std::string> rows;
        HWND list = GetDlgItem(m_window, IDC_SUPPORT_SNAPSHOTS);
        const LRESULT count = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
        for (LRESULT row = 0; row < count; ++row) {
            PressKey(list, row == 0 ? VK_HOME : VK_DOWN);
            const std::string description = Text(IDC_SUPPORT_DESCRIPTION);
            const size_t colon = description.find(": ");
            const size_t end = description.find("\r\n");
            if (colon == std::string::npos || end == std::string::npos || end < colon) {
                rows.push_back(description);
                continue;
            }
            rows.push_back(description.substr(0, colon) + "\t" + description.substr(colon + 2, end - colon - 2) + "\t" +
                           description.substr(end + 2));
        }
        return rows;
    }
    // A key sent to a control, handled before this returns.
    static void PressKey(HWND control, WPARAM key)
    {
        SendMessageA(control, WM_KEYDOWN, key, 1);
        SendMessageA(control, WM_KEYUP, key, 0xC0000001);
    }
    std::string Text(int id) const
    {
        char text[4096] = {0};
        GetWindowTextA(GetDlgItem(m_window, id), text, sizeof(text));
        return text;
    }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(m_window, id)) != FALSE; }
    // Selects the snapshot whose line begins with name, as a click would.
    void Choose(const std::string& name)
    {
        const std::vector<std::string> lines = Lines(IDC_SUPPORT_SNAPSHOTS);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].compare(0, name.size() + 1, name + "\t") == 0) {
                HWND list = GetDlgItem(m_window, IDC_SUPPORT_SNAPSHOTS);
                if (TextsReadable()) {
                    SetRowSelected(list, i, true);
                } else {
                    PressKey(list, VK_HOME);
                    for (size_t down = 0; down < i; ++down)
                        PressKey(list, VK_DOWN);
                }
                return;
            }
        }
        ADD_FAILURE() << "no line for " << name;
    }
    // Selects the first line that begins with words; the whole name it found.
    std::string ChooseStartingWith(const std::string& words)
    {
        const std::vector<std::string> lines = Lines(IDC_SUPPORT_SNAPSHOTS);
        for (const std::string& line : lines) {
            if (line.compare(0, words.size(), words) == 0) {
                const std::string name = line.substr(0, line.find('\t'));
                Choose(name);
                return name;
            }
        }
        ADD_FAILURE() << "no line begins with " << words;
        return std::string();
    }
    // A key pressed in the list of snapshots.
    void PressInList(WPARAM key)
    {
        HWND list = GetDlgItem(m_window, IDC_SUPPORT_SNAPSHOTS);
        PostMessageA(list, WM_KEYDOWN, key, 1);
        PostMessageA(list, WM_KEYUP, key, 0xC0000001);
    }
    void MarkDifference(const std::string& words)
    {
        if (!TextsReadable())
            return;   // unmarked, the take-over takes every value
        const std::vector<std::string> lines = Lines(IDC_SUPPORT_DIFFERENCES);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(words) != std::string::npos) {
                SetRowSelected(GetDlgItem(m_window, IDC_SUPPORT_DIFFERENCES), i, false);
                return;
            }
        }
        ADD_FAILURE() << "no difference with " << words;
    }
    // Clicks the button and answers the box it brings with OK; the box's text.
    // shot names a picture of the window with its box, taken before the answer.
    std::string ClickAndAnswer(int id, int button = IDOK, const char* shot = nullptr)
    {
        PostMessageA(m_window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(m_window, id)));
        testsupport::MessageBoxInfo box;
        if (!testsupport::WaitForMessageBox(m_process.Id(), 30000, box))
            return "<no box>";
        if (shot && !ScreenshotPath(shot).empty()) {
            Sleep(500);   // painted
            EXPECT_TRUE(SaveScreenshot(ScreenshotPath(shot)));
        }
        EXPECT_TRUE(testsupport::AnswerMessageBox(box, button, 10000));
        return box.text;
    }
    // The work a click began, to its end: a message sent to the window is taken
    // only once the click's handler returned (or opened its next box, which is
    // answered). The text of that box, or "".
    std::string FinishWork()
    {
        Settle();
        const std::string box = AnswerNextBox(1000);
        Settle();
        return box;
    }
    void Settle() const
    {
        DWORD_PTR result = 0;
        EXPECT_NE(0, SendMessageTimeoutA(m_window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result)) << "the window hangs";
    }
    // The window's work after a box is done once the next box or nothing is left.
    std::string AnswerNextBox(DWORD timeoutMs, int button = IDOK)
    {
        testsupport::MessageBoxInfo box;
        if (!testsupport::WaitForMessageBox(m_process.Id(), timeoutMs, box))
            return std::string();
        EXPECT_TRUE(testsupport::AnswerMessageBox(box, button, 10000));
        return box.text;
    }
    // The window as the screen shows it, as a 24-bit BMP (for a person to look at).
    bool SaveScreenshot(const std::string& path, HWND shown = nullptr) const
    {
        RECT rect;
        if (!GetWindowRect(shown ? shown : m_window, &rect))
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
        info.biCompression = BI_RGB;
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
        bytes += pixels;
        return testsupport::WriteFileBytes(path, bytes);
    }
    HWND Window() const { return m_window; }
    RECT PlaceOf(int id) const
    {
        RECT rect = {};
        GetWindowRect(GetDlgItem(m_window, id), &rect);
        return rect;
    }
    // A click on a column's header of a list, as the mouse makes it.
    void ClickHeader(int id, int column)
    {
        HWND list = GetDlgItem(m_window, id);
        HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
        // The column's middle, from the widths before it (no pointer crosses over).
        int left = 0;
        for (int before = 0; before < column; ++before)
            left += static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(before), 0));
        const int width = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
        RECT rect = {};
        GetClientRect(header, &rect);
        ASSERT_GT(width, 0);
        const LPARAM at = MAKELPARAM(left + width / 2, (rect.top + rect.bottom) / 2);
        PostMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(header, WM_LBUTTONUP, 0, at);
        Settle();
    }
    // Asks the window to close, as its button would, without waiting.
    void PostClose() const { PostMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
    bool Close()
    {
        PostMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return m_process.Wait(30000);
    }

private:
    testsupport::CChildProcess m_process;
    HWND m_window = nullptr;
    bool m_emulated = false;
};

// The window saved as <name>.bmp in ORB_SUPPORT_SCREENSHOTS, when a person asked
// for pictures of its states.
void Screenshot(const CSupportWindowProcess& window, const char* name)
{
    const std::string path = ScreenshotPath(name);
    if (!path.empty()) {
        // Painted before it is looked at: painting comes after every other message.
        RedrawWindow(window.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        window.Settle();
        Sleep(300);
        window.Settle();
        EXPECT_TRUE(window.SaveScreenshot(path));
    }
}

class Support : public hostops::CHostOpsTest {
protected:
    std::string Snapshot(const char* name = "reg.xml") const { return Data() + "\\" + name; }
    std::string Log() const { return Data() + "\\orb.log"; }

    // A whole session: configured, the value set, stopped, cleaned up.
    void Session(const std::string& name, const std::string& value)
    {
        LaunchU3("-u3hostconfig");
        ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, name, value));
        LaunchU3("-u3appstop");
        LaunchU3("-u3hostcleanup");
    }

    // reg.xml with two saved values, and reg.new from a session that began
    // while reg.xml was held open (so it holds only that session's value).
    void DriveWithKeptSession()
    {
        FillDrive();
        Session("Konto", "eins");
        Session("Betrag", "4711");
        {
            CHeldFile held(Snapshot());
            ASSERT_TRUE(held.Held());
            LaunchU3("-u3hostconfig");
        }
        ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Sitzung", "gehalten"));
        LaunchU3("-u3appstop");
        LaunchU3("-u3hostcleanup");
        ASSERT_TRUE(hostops::Exists(Snapshot("reg.new")));
    }

    // Every file of the data folder's top level with its bytes.
    std::map<std::string, std::string> DataFiles() const
    {
        std::map<std::string, std::string> files;
        for (const std::string& name : testsupport::ListTree(Data())) {
            if (name.find('\\') == std::string::npos)
                files[name] = Bytes(Data() + "\\" + name);
        }
        return files;
    }
};

TEST_F(Support, ReportListsEveryKeptKindWithItsDifferencesAndTheLog)
{
    DriveWithKeptSession();
    // A crashed session: begun while reg.xml was held, ended without a stop.
    {
        CHeldFile held(Snapshot());
        ASSERT_TRUE(held.Held());
        LaunchU3("-u3hostconfig");
    }
    ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Absturz", "ja"));
    const LauncherRun told = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(hostops::Exists(Snapshot("reg.lft")));
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    // A damaged reg.xml: the configuration restores reg.old, the stop sets it aside.
    const std::string whole = Bytes(Snapshot());
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), whole.substr(0, whole.size() / 2)));
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Nach", "Schaden"));
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    ASSERT_TRUE(hostops::Exists(Snapshot("reg.bad")));

    const std::string report = Local("bericht.txt");
    const LauncherRun run = LaunchU3("-support:report:" + report);
    EXPECT_TRUE(run.boxes.empty()) << BoxTexts(run);
    const std::vector<std::string> lines = Lines(Bytes(report));
    ASSERT_FALSE(lines.empty()) << Bytes(report);
    struct Row { const char* says; const char* words; };
    const Row rows[] = {
        {"title", "Support-Bericht zu den Einstellungen"},
        {"current", "reg.xml\tdie aktuellen Einstellungen\t"},
        {"previous", "reg.old\tdie vorige Generation"},
        {"kept session", "reg.new\teine gesondert aufbewahrte Sitzung"},
        {"left key", "reg.lft\tdie Einstellungen einer abgebrochenen Sitzung"},
        {"damaged", "reg.bad\teine besch\xC3\xA4" "digte Datei"},
        {"damaged health", "abgeschnitten"},
        {"session on an empty key", "enth\xC3\xA4lt nur die \xC3\x84nderungen einer Sitzung"},
        {"differences of reg.new", "Unterschiede zu reg.xml: reg.new"},
        {"added line", "hinzugef\xC3\xBCgt\t\\\tSitzung\tREG_SZ \"gehalten\""},
        {"missing line", "fehlt\t\\\tKonto\tin reg.xml: REG_SZ \"eins\""},
        {"log title", "Vorfallprotokoll (orb.log):"},
        {"log: kept", "Sitzung aufbewahrt als reg.new"},
        {"log: left key", "Sitzung aufbewahrt als reg.lft"},
        {"log: box", "Meldung: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_TRUE(AnyLineHas(lines, row.words)) << Bytes(report);
    }
    // Never a value in the log: its lines in the report hold no setting's text.
    const std::string logText = Bytes(Log());
    for (const char* value : {"gehalten", "eins", "4711", "Schaden", "ja\r"})
        EXPECT_EQ(std::string::npos, logText.find(value)) << value << "\n" << logText;
    std::string trace;
    for (const std::string& line : told.trace)
        trace += line + "\n";
    EXPECT_TRUE(AnyBoxSays(told, kKeptWords)) << BoxTexts(told) << "\nits trace:\n" << trace << "the log:\n" << logText;
}

TEST_F(Support, RestoreSwapsWithTheSnapshotAndASecondRestoreUndoesIt)
{
    DriveWithKeptSession();
    const std::string snapshot = Bytes(Snapshot());
    const std::string kept = Bytes(Snapshot("reg.new"));
    const std::string previous = Bytes(Snapshot("reg.old"));

    const unsigned long long snapshotDate = WrittenAt(Snapshot()), keptDate = WrittenAt(Snapshot("reg.new"));
    ASSERT_NE(snapshotDate, keptDate);

    // Each file keeps the date of what it holds, where the drive keeps a date set.
    const bool datesKept = DriveKeepsSetTimes(Data());
    if (!datesKept)
        std::cout << "this drive sets its own last-write times: the restore's dates are not compared\n";
    const LauncherRun first = LaunchU3("-support:restore:reg.new");
    EXPECT_TRUE(first.boxes.empty()) << BoxTexts(first);
    EXPECT_EQ(kept, Bytes(Snapshot()));
    if (datesKept) {
        EXPECT_EQ(keptDate, WrittenAt(Snapshot()));
    }
    EXPECT_EQ(snapshotDate, WrittenAt(Snapshot("reg.new")));
    EXPECT_EQ(snapshot, Bytes(Snapshot("reg.new")));   // nothing lost
    EXPECT_EQ(previous, Bytes(Snapshot("reg.old")));
    EXPECT_NE(std::string::npos, Bytes(Log()).find("Support: wiederhergestellt aus reg.new")) << Bytes(Log());

    // The restored settings are what the next configuration brings back, and the
    // files support swapped are no news to the customer.
    const LauncherRun configured = LaunchU3("-u3hostconfig");
    EXPECT_FALSE(AnyBoxSays(configured, kKeptWords)) << BoxTexts(configured);
    EXPECT_EQ("gehalten", hostops::ReadStringValues(hostops::kSettingsKey)["Sitzung"]);
    EXPECT_EQ(0u, hostops::ReadStringValues(hostops::kSettingsKey).count("Konto"));
    LaunchU3("-u3hostcleanup");

    LaunchU3("-support:restore:REG.NEW");
    EXPECT_EQ(snapshot, Bytes(Snapshot()));
    EXPECT_EQ(kept, Bytes(Snapshot("reg.new")));
    if (datesKept) {
        EXPECT_EQ(snapshotDate, WrittenAt(Snapshot()));
        EXPECT_EQ(keptDate, WrittenAt(Snapshot("reg.new")));
    }
}

// A restore cut between its steps (the drive pulled, the PC off) is finished
// by the drive's next run: every generation is still there, reg.old included.
TEST_F(Support, CutRestoreIsFinishedByTheNextRunAndLosesNoGeneration)
{
    DriveWithKeptSession();
    const std::map<std::string, std::string> base = DataFiles();
    struct Row {
        const char* kept;
        bool snapshotMoved;   // cut after reg.xml took the kept name
        const char* value;    // what the restored settings hold, and what they lack
        const char* absent;
    };
    const Row rows[] = {
        {"reg.new", false, "Sitzung", "Konto"},
        {"reg.new", true, "Sitzung", "Konto"},
        {"reg.old", false, "Konto", "Betrag"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kept) + (row.snapshotMoved ? " after reg.xml moved" : " after the commit"));
        for (const auto& file : DataFiles())
            DeleteFileA((Data() + "\\" + file.first).c_str());
        for (const auto& file : base)
            ASSERT_TRUE(testsupport::WriteFileBytes(Data() + "\\" + file.first, file.second));
        const std::string snapshot = base.at("reg.xml");
        const std::string kept = base.at(row.kept);
        // The state the restore leaves at that point.
        ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(row.kept) + std::string("~"), kept));
        if (row.snapshotMoved) {
            ASSERT_TRUE(MoveFileExA(Snapshot().c_str(), Snapshot(row.kept).c_str(), MOVEFILE_REPLACE_EXISTING));
        }

        LaunchU3("-u3hostconfig");
        std::map<std::string, std::string> values = hostops::ReadStringValues(hostops::kSettingsKey);
        EXPECT_EQ(1u, values.count(row.value));
        EXPECT_EQ(0u, values.count(row.absent));
        LaunchU3("-u3hostcleanup");

        std::map<std::string, std::string> expected = base, after = DataFiles();
        expected["reg.xml"] = kept;
        expected[row.kept] = snapshot;
        EXPECT_NE(std::string::npos, Bytes(Log()).find("Unterbrochene Ersetzung der reg.xml abgeschlossen"))
            << Bytes(Log());
        for (const char* name : {"orb.log", "reg.tld"}) {   // the log, and the list of files the user was told of
            expected.erase(name);
            after.erase(name);
        }
        EXPECT_TRUE(expected == after);
        for (const auto& file : after) {
            EXPECT_TRUE(expected.count(file.first)) << file.first;
            EXPECT_TRUE(!expected.count(file.first) || expected[file.first] == file.second) << file.first;
        }
    }
}

TEST_F(Support, TakeOverAddsTheSessionsValuesAndKeepsTheReplacedSnapshot)
{
    DriveWithKeptSession();
    const std::string snapshot = Bytes(Snapshot());
    const std::string kept = Bytes(Snapshot("reg.new"));

    const std::string previous = Bytes(Snapshot("reg.old"));
    ASSERT_NE(previous, snapshot);
    const LauncherRun run = LaunchU3("-support:merge:reg.new");
    EXPECT_TRUE(run.boxes.empty()) << BoxTexts(run);
    EXPECT_EQ(snapshot, Bytes(Snapshot("reg.old")));
    // The generation reg.old held is kept on the support shelf, not dropped.
    const std::vector<std::string> shelf = testsupport::ListTree(Data() + "\\Support-Ablage");
    ASSERT_EQ(1u, shelf.size());
    EXPECT_EQ(0u, shelf[0].find("reg.old ")) << shelf[0];
    EXPECT_EQ(previous, Bytes(Data() + "\\Support-Ablage\\" + shelf[0]));
    EXPECT_EQ(kept, Bytes(Snapshot("reg.new")));
    LaunchU3("-u3hostconfig");
    std::map<std::string, std::string> values = hostops::ReadStringValues(hostops::kSettingsKey);
    EXPECT_EQ("eins", values["Konto"]);
    EXPECT_EQ("4711", values["Betrag"]);
    EXPECT_EQ("gehalten", values["Sitzung"]);
    LaunchU3("-u3hostcleanup");

    // Taken over once, there is nothing left to take.
    const ScriptRun again = RunScript("-support:merge:reg.new", U3Environment(), m_local.Path(), Local("stderr.txt"));
    EXPECT_EQ(7u, again.exitCode);
    EXPECT_NE(std::string::npos, again.errors.find("keine Werte, die von reg.xml abweichen")) << again.errors;
}

// Every form a script may use ends with the exit code of what happened, its
// refusal on standard error and in the drive's log, never a box or the window,
// and a refusal changes nothing on the drive.
TEST_F(Support, ScriptFormsEndWithTheirExitCodeAndNeverShowABox)
{
    DriveWithKeptSession();
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot("reg.ba2"), "<?xml version=\"1.0\"?>\r\n<k name=\"HKEY"));
    ASSERT_TRUE(testsupport::WriteFileBytes(DriveRoot() + "\\fremd.xml", Bytes(Snapshot("reg.new"))));
    const std::map<std::string, std::string> before = DataFiles();
    const char kUnknownWords[] = "Diesen Aufruf kennt orbwusb nicht";

    struct Row { std::string args; DWORD code; const char* words; };
    const Row rows[] = {
        {"-support:foo", 2, kUnknownWords},
        {"-support:reprot:" + Local("bericht.txt"), 2, kUnknownWords},
        {"-support:Restore:reg.new", 2, kUnknownWords},
        {"-support reg.new", 2, kUnknownWords},
        {"-support:restore:..\\fremd.xml", 3, kBadNameWords},
        {"-support:restore:" + DriveRoot() + "\\fremd.xml", 3, kBadNameWords},
        {"-support:merge:reg.xml", 3, kBadNameWords},
        {"-support:restore:reg.new\\..", 3, kBadNameWords},
        {"-support:restore:reg.ne0", 3, kBadNameWords},
        {"-support:restore:", 3, kBadNameWords},
        {"-support:restore:reg.lf2", 4, "gibt es im Datenordner des Laufwerks nicht"},
        {"-support:restore:reg.ba2", 5, kNotRestorableWords},
        {"-support:merge:reg.ba2", 8, "nicht sicher "},
        {"-support:report:" + Data() + "\\reg.xml", 13, "nicht in den Datenordner"},
        {"-support:report:" + Data() + "\\neu\\bericht.txt", 13, "nicht in den Datenordner"},
        {"-support:report:" + Local("fehlt\\bericht.txt"), 14, "weil es seinen Ordner nicht gibt"},
        {"-support:report:", 14, "weil es seinen Ordner nicht gibt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        const ScriptRun run = RunScript(row.args, U3Environment(), m_local.Path(), Local("stderr.txt"));
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(row.code, run.exitCode) << run.errors;
        EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
        EXPECT_NE(std::string::npos, run.errors.find(row.words)) << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find("ckgabewert " + std::to_string(row.code))) << run.errors;
        EXPECT_NE(std::string::npos, Bytes(Log()).find("ckgabewert " + std::to_string(row.code) + ")")) << Bytes(Log());
        std::map<std::string, std::string> after = DataFiles();
        after.erase("orb.log");
        std::map<std::string, std::string> expected = before;
        expected.erase("orb.log");
        EXPECT_TRUE(expected == after);
    }
    EXPECT_FALSE(hostops::Exists(Local("bericht.txt")));

    // The forms that do their work end with 0; a take-over done once has nothing left.
    struct Done { std::string args; DWORD code; };
    const Done done[] = {
        {"-support:report:" + Local("bericht.txt"), 0},
        {"-support:merge:reg.new", 0},
        {"-support:merge:reg.new", 7},
        {"-support:restore:reg.new", 0},
    };
    for (const Done& row : done) {
        SCOPED_TRACE(row.args);
        const ScriptRun run = RunScript(row.args, U3Environment(), m_local.Path(), Local("stderr.txt"));
        EXPECT_EQ(row.code, run.exitCode) << run.errors;
        EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
        EXPECT_EQ(row.code == 0, run.errors.empty()) << run.errors;
    }
    EXPECT_TRUE(hostops::Exists(Local("bericht.txt")));

    // The drive's session configured here, or the drive held by the window.
    LaunchU3("-u3hostconfig");
    const std::map<std::string, std::string> configured = DataFiles();
    for (const char* args : {"-support:restore:reg.new", "-support:merge:reg.new"}) {
        SCOPED_TRACE(args);
        const ScriptRun run = RunScript(args, U3Environment(), m_local.Path(), Local("stderr.txt"));
        EXPECT_EQ(6u, run.exitCode) << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find(kConfiguredWords)) << run.errors;
        EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
        std::map<std::string, std::string> after = DataFiles(), expected = configured;
        after.erase("orb.log");
        expected.erase("orb.log");
        EXPECT_TRUE(expected == after);
    }
    LaunchU3("-u3hostcleanup");
    {
        CSupportWindowProcess window;
        ASSERT_TRUE(window.Start(U3Environment(), m_local.Path()));
        std::vector<testsupport::EnvChange> shortWait = U3Environment();
        shortWait.push_back({"ORBWUSB_LOCK_WAIT_MS", "300"});
        const ScriptRun run = RunScript("-support:restore:reg.new", shortWait, m_local.Path(), Local("stderr.txt"));
        EXPECT_EQ(10u, run.exitCode) << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find("arbeitet bereits mit diesem mobilen Laufwerk")) << run.errors;
        EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
        EXPECT_TRUE(window.Close());
    }
}

// Started without a folder it can use (no U3 variables, from C:\\, in a folder
// without saved settings), the window finds the drive's data folder itself and
// names it; with two, support chooses; with none, it says so and lists nothing.
TEST_F(Support, WindowFindsTheDriveItWasNotToldOfAndNamesIt)
{
    const std::vector<testsupport::EnvChange> byHand = WithoutU3(BaseEnvironment());
    {
        CSupportWindowProcess window;
        ASSERT_TRUE(window.Start(byHand, "C:\\"));
        EXPECT_TRUE(window.Lines(IDC_SUPPORT_SNAPSHOTS).empty());
        EXPECT_NE(std::string::npos, window.Text(IDC_SUPPORT_DESCRIPTION).find("kein Laufwerk mit Daten"))
            << window.Text(IDC_SUPPORT_DESCRIPTION);
        EXPECT_EQ("Datenordner: -", window.Text(IDC_SUPPORT_FOLDER));
        EXPECT_FALSE(window.Enabled(IDC_SUPPORT_RESTORE));
        EXPECT_FALSE(window.Enabled(IDC_SUPPORT_TAKE_OVER));
        Screenshot(window, "support-no-drive");
        EXPECT_TRUE(window.Close());
    }
    const ScriptRun none = RunScript("-support:report:" + Local("bericht.txt"), byHand, "C:\\", Local("stderr.txt"));
    EXPECT_EQ(11u, none.exitCode) << none.errors;
    EXPECT_NE(std::string::npos, none.errors.find("kein Datenordner von Orbana Software gefunden")) << none.errors;

    DriveWithKeptSession();
    std::vector<testsupport::EnvChange> u3Elsewhere = U3Environment();
    ASSERT_TRUE(testsupport::MakeDirs(Local("leer")));
    u3Elsewhere.push_back({"U3_APP_DATA_PATH", Local("leer")});
    struct Row { const char* says; std::vector<testsupport::EnvChange> env; std::string workDir; std::string args; };
    const Row rows[] = {
        {"from C:\\", byHand, "C:\\", "-support"},
        {"from a folder on the PC", byHand, m_local.Path(), "-support"},
        {"in the drive's program folder, which holds no settings", byHand, Exec(), "-support"},
        {"U3 variables naming a folder without settings", u3Elsewhere, m_local.Path(), "-support"},
        {"the folder named", byHand, "C:\\", "-support:" + Data()},
        {"the folder named with a separator at its end", byHand, "C:\\", "-support:\"" + Data() + "\\\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        CSupportWindowProcess window;
        ASSERT_TRUE(window.Start(row.env, row.workDir, row.args));
        EXPECT_EQ("Datenordner: " + Data(), window.Text(IDC_SUPPORT_FOLDER));
        const std::vector<std::string> list = window.Lines(IDC_SUPPORT_SNAPSHOTS);
        ASSERT_EQ(3u, list.size());
        EXPECT_EQ(0u, list[0].find("reg.xml\t")) << list[0];
        EXPECT_EQ(0u, list[2].find("reg.new\t")) << list[2];
        if (row.workDir == "C:\\" && row.args == "-support")
            Screenshot(window, "support-found-from-c");
        EXPECT_TRUE(window.Close());
    }
    const ScriptRun found = RunScript("-support:report:" + Local("bericht.txt"), byHand, "C:\\", Local("stderr.txt"));
    EXPECT_EQ(0u, found.exitCode) << found.errors;
    EXPECT_NE(std::string::npos, Bytes(Local("bericht.txt")).find("Datenordner: " + Data()));

    // A folder named that holds no settings: the window says so of that folder.
    {
        CSupportWindowProcess window;
        ASSERT_TRUE(window.Start(byHand, "C:\\", "-support:" + Local("leer")));
        EXPECT_EQ("Datenordner: " + Local("leer"), window.Text(IDC_SUPPORT_FOLDER));
        EXPECT_NE(std::string::npos, window.Text(IDC_SUPPORT_DESCRIPTION).find("keine gesicherten Einstellungen"));
        EXPECT_TRUE(window.Lines(IDC_SUPPORT_SNAPSHOTS).empty());
        EXPECT_TRUE(window.Close());
    }

    // A second drive's data: support picks one, a script is told of both.
    const std::string second = DriveRoot() + "\\Zweit\\Daten";
    ASSERT_TRUE(testsupport::MakeDirs(second));
    ASSERT_TRUE(testsupport::WriteFileBytes(second + "\\reg.xml", Bytes(Snapshot())));
    {
        CSupportWindowProcess window;
        ASSERT_TRUE(window.Launch(byHand, "C:\\", "-support"));
        const std::vector<std::string> choices = window.ChooseFolder(Data());
        EXPECT_EQ(2u, choices.size());
        EXPECT_NE(choices.end(), std::find(choices.begin(), choices.end(), second));
        ASSERT_TRUE(window.WaitForWindow());
        EXPECT_EQ("Datenordner: " + Data(), window.Text(IDC_SUPPORT_FOLDER));
        EXPECT_EQ(3u, window.Lines(IDC_SUPPORT_SNAPSHOTS).size());
        EXPECT_TRUE(window.Close());
    }
    const ScriptRun several = RunScript("-support:report:" + Local("bericht.txt"), byHand, "C:\\", Local("stderr.txt"));
    EXPECT_EQ(12u, several.exitCode) << several.errors;
    EXPECT_NE(std::string::npos, several.errors.find(second)) << several.errors;
    EXPECT_NE(std::string::npos, several.errors.find(Data())) << several.errors;
}

TEST_F(Support, WindowListsComparesTakesOverAndRestoresAndRefusesWhileConfigured)
{
    DriveWithKeptSession();
    const std::string snapshot = Bytes(Snapshot());
    const std::string kept = Bytes(Snapshot("reg.new"));
    {
        CSupportWindowProcess window;
        ASSERT_TRUE(window.Start(U3Environment(), m_local.Path()));
        const std::vector<std::string> list = window.Lines(IDC_SUPPORT_SNAPSHOTS);
        ASSERT_EQ(3u, list.size());
        EXPECT_EQ(0u, list[0].find("reg.xml\t")) << list[0];
        EXPECT_NE(std::string::npos, list[0].find("die aktuellen Einstellungen"));
        EXPECT_EQ(0u, list[1].find("reg.old\t")) << list[1];
        EXPECT_EQ(0u, list[2].find("reg.new\t")) << list[2];
        EXPECT_NE(std::string::npos, list[2].find("eine gesondert aufbewahrte Sitzung"));
        if (window.TextsReadable()) {
            EXPECT_NE(std::string::npos, window.Lines(IDC_SUPPORT_LOG).back().find("Sitzung aufbewahrt als reg.new"));
        }

        window.Choose("reg.new");
        const std::string description = window.Text(IDC_SUPPORT_DESCRIPTION);
        EXPECT_NE(std::string::npos, description.find("1 hinzugef")) << description;
        EXPECT_NE(std::string::npos, description.find("einer Sitzung, die ohne die gespeicherten Einstellungen begann"))
            << description;
        const std::vector<std::string> differences = window.Lines(IDC_SUPPORT_DIFFERENCES);
        ASSERT_EQ(3u, differences.size());
        if (window.TextsReadable()) {
            EXPECT_NE(std::string::npos, differences[2].find("\\\tSitzung\tREG_SZ \"gehalten\"")) << differences[2];
        }
        EXPECT_TRUE(window.Enabled(IDC_SUPPORT_RESTORE));
        EXPECT_TRUE(window.Enabled(IDC_SUPPORT_TAKE_OVER));
        Screenshot(window, "support-kept-session");
        window.Choose("reg.xml");
        EXPECT_FALSE(window.Enabled(IDC_SUPPORT_RESTORE));
        EXPECT_TRUE(window.Lines(IDC_SUPPORT_DIFFERENCES).empty());

        // Take over the one added value: the confirmation names it; reg.xml keeps
        // its own values and gains it, the replaced reg.xml stays as reg.old.
        window.Choose("reg.new");
        window.MarkDifference("Sitzung");
        EXPECT_NE(std::string::npos, window.ClickAndAnswer(IDC_SUPPORT_TAKE_OVER, IDOK, "support-take-over-question")
                                         .find("1 Wert aus reg.new wird"));
        EXPECT_EQ(std::string(), window.FinishWork());
        EXPECT_EQ(snapshot, Bytes(Snapshot("reg.old")));
        EXPECT_NE(std::string::npos, Bytes(Snapshot()).find("value=\"gehalten\""));
        EXPECT_NE(std::string::npos, Bytes(Snapshot()).find("value=\"eins\""));
        const std::string merged = Bytes(Snapshot());

        // Restore: reg.xml and reg.new change places, once support confirmed it
        // knowing what reg.new lacks.
        window.Choose("reg.new");
        EXPECT_NE(std::string::npos,
                  window.ClickAndAnswer(IDC_SUPPORT_RESTORE, IDNO).find("2 von 3 Werten der reg.xml fehlen darin"));
        EXPECT_EQ(std::string(), window.FinishWork());
        EXPECT_EQ(kept, Bytes(Snapshot()));
        EXPECT_EQ(merged, Bytes(Snapshot("reg.new")));
        EXPECT_TRUE(window.Close());
    }

    // While the drive's session is configured here, nothing is restored.
    LaunchU3("-u3hostconfig");
    const std::map<std::string, std::string> before = DataFiles();
    {
        CSupportWindowProcess window;
        ASSERT_TRUE(window.Start(U3Environment(), m_local.Path()));
        window.Choose("reg.new");
        EXPECT_NE(std::string::npos, window.ClickAndAnswer(IDC_SUPPORT_RESTORE).find(kConfiguredWords));
        EXPECT_NE(std::string::npos, window.ClickAndAnswer(IDC_SUPPORT_TAKE_OVER).find(kConfiguredWords));
        EXPECT_TRUE(window.Close());
    }
    std::map<std::string, std::string> after = DataFiles(), expected = before;
    after.erase("orb.log");   // the refusals were noted there
    expected.erase("orb.log");
    EXPECT_TRUE(expected == after);
    LaunchU3("-u3hostcleanup");
}

// A file that holds one session's changes is not restored by surprise: the
// question names what reg.xml would lose, Abbrechen changes nothing, Ja takes
// the session's values over instead and keeps every file.
TEST_F(Support, RestoringAPartialFileOffersTheTakeOverInstead)
{
    DriveWithKeptSession();
    const std::map<std::string, std::string> before = DataFiles();
    CSupportWindowProcess window;
    ASSERT_TRUE(window.Start(U3Environment(), m_local.Path()));
    window.Choose("reg.new");
    const std::string question = window.ClickAndAnswer(IDC_SUPPORT_RESTORE, IDCANCEL, "support-partial-restore");
    EXPECT_NE(std::string::npos, question.find("reg.new enth")) << question;
    EXPECT_NE(std::string::npos, question.find("2 von 2 Werten der reg.xml fehlen darin")) << question;
    EXPECT_NE(std::string::npos, question.find("Ja: stattdessen Werte ")) << question;
    EXPECT_NE(std::string::npos, question.find("die 1 hinzugef")) << question;
    EXPECT_EQ(std::string(), window.FinishWork());
    std::map<std::string, std::string> after = DataFiles(), expected = before;
    after.erase("orb.log");
    expected.erase("orb.log");
    EXPECT_TRUE(expected == after);

    window.Choose("reg.new");
    window.ClickAndAnswer(IDC_SUPPORT_RESTORE, IDYES);
    EXPECT_EQ(std::string(), window.FinishWork());
    EXPECT_EQ(before.at("reg.xml"), Bytes(Snapshot("reg.old")));
    EXPECT_EQ(before.at("reg.new"), Bytes(Snapshot("reg.new")));
    EXPECT_NE(std::string::npos, Bytes(Snapshot()).find("value=\"gehalten\""));
    EXPECT_NE(std::string::npos, Bytes(Snapshot()).find("value=\"eins\""));
    EXPECT_NE(std::string::npos, Bytes(Snapshot()).find("value=\"4711\""));
    EXPECT_TRUE(window.Close());
}

// Housekeeping: a kept file support has dealt with goes to the support shelf
// whole (Del or its button, after a question that names where), the list says
// where it is, and it comes back under its name and date while that is free.
TEST_F(Support, KeptFilesGoToTheSupportShelfAndComeBack)
{
    DriveWithKeptSession();
    const std::string kept = Bytes(Snapshot("reg.new"));
    const unsigned long long keptDate = WrittenAt(Snapshot("reg.new"));
    CSupportWindowProcess window;
    ASSERT_TRUE(window.Start(U3Environment(), m_local.Path()));
    window.Choose("reg.new");
    EXPECT_EQ("In Ablage legen", window.Text(IDC_SUPPORT_SET_ASIDE));

    // Del asks first; Abbrechen leaves everything.
    window.PressInList(VK_DELETE);
    const std::string asked = window.AnswerNextBox(30000, IDCANCEL);
    EXPECT_NE(std::string::npos, asked.find("reg.new wird in den Ordner Support-Ablage im Datenordner gelegt")) << asked;
    window.Settle();
    EXPECT_EQ(kept, Bytes(Snapshot("reg.new")));

    const std::string question = window.ClickAndAnswer(IDC_SUPPORT_SET_ASIDE, IDOK, "support-set-aside-question");
    EXPECT_NE(std::string::npos, question.find("Alle anderen Dateien bleiben")) << question;
    EXPECT_EQ(std::string(), window.FinishWork());
    EXPECT_FALSE(hostops::Exists(Snapshot("reg.new")));
    const std::string listed = window.ChooseStartingWith("Support-Ablage\\reg.new ");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(kept, Bytes(Data() + "\\" + listed));
    EXPECT_NE(std::string::npos, window.Text(IDC_SUPPORT_DESCRIPTION).find("vom Support in die Support-Ablage gelegt"));
    EXPECT_EQ("Zur\xFC" "cklegen", window.Text(IDC_SUPPORT_SET_ASIDE));
    EXPECT_FALSE(window.Enabled(IDC_SUPPORT_RESTORE));
    EXPECT_FALSE(window.Enabled(IDC_SUPPORT_TAKE_OVER));
    EXPECT_FALSE(window.Lines(IDC_SUPPORT_DIFFERENCES).empty());
    Screenshot(window, "support-set-aside");

    // Its name taken again: it stays where it is.
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot("reg.new"), "neu"));
    window.ChooseStartingWith("Support-Ablage\\reg.new ");
    window.ClickAndAnswer(IDC_SUPPORT_SET_ASIDE);
    EXPECT_NE(std::string::npos, window.FinishWork().find("ihren Namen im Datenordner wieder gibt"));
    EXPECT_EQ(kept, Bytes(Data() + "\\" + listed));
    ASSERT_TRUE(DeleteFileA(Snapshot("reg.new").c_str()));

    window.ChooseStartingWith("Support-Ablage\\reg.new ");
    EXPECT_NE(std::string::npos, window.ClickAndAnswer(IDC_SUPPORT_SET_ASIDE).find("und hei\xDF" "t wieder reg.new"));
    EXPECT_EQ(std::string(), window.FinishWork());
    EXPECT_EQ(kept, Bytes(Snapshot("reg.new")));
    EXPECT_EQ(keptDate, WrittenAt(Snapshot("reg.new")));
    EXPECT_FALSE(hostops::Exists(Data() + "\\" + listed));
    EXPECT_TRUE(window.Close());
    // The log, written as the window closes, tells both moves.
    EXPECT_NE(std::string::npos, Bytes(Log()).find("Support: in die Support-Ablage gelegt: reg.new als " + listed))
        << Bytes(Log());
    EXPECT_NE(std::string::npos, Bytes(Log()).find(listed + " als reg.new")) << Bytes(Log());
}

// The window grows with its frame (within the test screen's height): the lists share the height it gained and
// take the width, the buttons stay at the bottom; a click on the date's header
// sorts the files by the date of their content, newest first, then oldest.
TEST_F(Support, WindowGrowsWithItsFrameAndSortsByDate)
{
    DriveWithKeptSession();
    CSupportWindowProcess window;
    ASSERT_TRUE(window.Start(U3Environment(), m_local.Path()));
    RECT frame = {};
    ASSERT_TRUE(GetWindowRect(window.Window(), &frame));
    const int lists[] = {IDC_SUPPORT_SNAPSHOTS, IDC_SUPPORT_DIFFERENCES, IDC_SUPPORT_LOG, IDC_SUPPORT_HBCI_LIST};
    std::vector<RECT> before;
    for (int id : lists)
        before.push_back(window.PlaceOf(id));
    const RECT closeBefore = window.PlaceOf(IDCANCEL);
    // At the screen's corner, so that all of it can be seen: as much taller as
    // the screen holds.
    const int taller = std::min<int>(120, GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top));
    ASSERT_GE(taller, 24);
    ASSERT_TRUE(SetWindowPos(window.Window(), nullptr, 0, 0, frame.right - frame.left + 200,
                             frame.bottom - frame.top + taller, SWP_NOZORDER | SWP_NOACTIVATE));
    window.Settle();
    int gained = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        const RECT after = window.PlaceOf(lists[i]);
        EXPECT_EQ(before[i].right - before[i].left + 200, after.right - after.left);
        EXPECT_GT(after.bottom - after.top, before[i].bottom - before[i].top);
        gained += (after.bottom - after.top) - (before[i].bottom - before[i].top);
    }
    EXPECT_GE(gained, taller - 4);   // each list's share rounded down
    RECT moved = {};
    ASSERT_TRUE(GetWindowRect(window.Window(), &moved));
    const RECT closeAfter = window.PlaceOf(IDCANCEL);
    EXPECT_EQ(closeBefore.left - frame.left + 200, closeAfter.left - moved.left);
    EXPECT_EQ(closeBefore.top - frame.top + taller, closeAfter.top - moved.top);
    Screenshot(window, "support-resized");

    const std::vector<std::string> made = window.Lines(IDC_SUPPORT_SNAPSHOTS);
    ASSERT_EQ(3u, made.size());
    // The order the files' dates give (a tie keeps the listing's order), as the
    // file system dated them (a copy may date reg.old anew).
    std::vector<std::pair<unsigned long long, std::string>> dated;
    for (const char* name : {"reg.xml", "reg.old", "reg.new"})
        dated.push_back({WrittenAt(Snapshot(name)), name});
    const auto namesIn = [](const std::vector<std::string>& rows) {
        std::vector<std::string> names;
        for (const std::string& row : rows)
            names.push_back(row.substr(0, row.find('\t')));
        return names;
    };
    const auto expectedOrder = [&](bool newestFirst) {
        std::vector<std::pair<unsigned long long, std::string>> order = dated;
        std::stable_sort(order.begin(), order.end(), [newestFirst](const auto& a, const auto& b) {
            return newestFirst ? a.first > b.first : a.first < b.first;
        });
        std::vector<std::string> names;
        for (const auto& entry : order)
            names.push_back(entry.second);
        return names;
    };
    ASSERT_NE(expectedOrder(true), namesIn(made)) << "the files were made in date order: the sort would show nothing";
    // Rows read through the keys (a 32-bit window under the emulation) all read
    // as one file once a header click has sorted the list: the order is checked
    // where the rows' texts can be read.
    if (!window.TextsReadable()) {
        EXPECT_TRUE(window.Close());
        return;
    }
    window.ClickHeader(IDC_SUPPORT_SNAPSHOTS, 2);
    EXPECT_EQ(expectedOrder(true), namesIn(window.Lines(IDC_SUPPORT_SNAPSHOTS)));
    window.ClickHeader(IDC_SUPPORT_SNAPSHOTS, 2);
    EXPECT_EQ(expectedOrder(false), namesIn(window.Lines(IDC_SUPPORT_SNAPSHOTS)));
    // The selection follows its file, not its row.
    window.Choose("reg.xml");
    EXPECT_EQ(0u, window.Text(IDC_SUPPORT_DESCRIPTION).find("reg.xml: die aktuellen Einstellungen"))
        << window.Text(IDC_SUPPORT_DESCRIPTION);
    EXPECT_TRUE(window.Close());
}

// A session parked on this PC (its drive's key was in the way of another
// drive's configuration) shows with the date of its settings and what it adds
// to reg.xml, and says honestly when it comes onto the drive.
TEST_F(Support, ASessionParkedOnThisPcShowsItsDateAndDifferences)
{
    FillDrive();
    Session("Konto", "eins");
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Parkwert", "neu"));
    // No stop: another drive's configuration finds the key and parks it.
    const std::string otherData = DriveRoot() + "\\Andere";
    ASSERT_TRUE(testsupport::MakeDirs(otherData));
    std::vector<testsupport::EnvChange> other = U3Environment();
    other.push_back({"U3_APP_DATA_PATH", otherData});
    Launch("-u3hostconfig", other);
    Launch("-u3hostcleanup", other);
    {
        CSupportWindowProcess window;
        ASSERT_TRUE(window.Start(U3Environment(), m_local.Path()));
        std::string row;
        for (const std::string& line : window.Lines(IDC_SUPPORT_SNAPSHOTS)) {
            if (line.compare(0, std::strlen("auf diesem PC, Nr. "), "auf diesem PC, Nr. ") == 0)
                row = line;
        }
        ASSERT_FALSE(row.empty());
        EXPECT_NE(std::string::npos, row.find("vollst")) << row;
        EXPECT_NE(std::string::npos, row.find("1 hinzugef")) << row;
        ASSERT_FALSE(window.ChooseStartingWith("auf diesem PC, Nr. ").empty());
        const std::string description = window.Text(IDC_SUPPORT_DESCRIPTION);
        EXPECT_NE(std::string::npos, description.find("bringt sie auf das Laufwerk")) << description;
        const std::vector<std::string> differences = window.Lines(IDC_SUPPORT_DIFFERENCES);
        ASSERT_EQ(1u, differences.size());
        if (window.TextsReadable()) {
            EXPECT_NE(std::string::npos, differences[0].find("Parkwert\tREG_SZ \"neu\"")) << differences[0];
        }
        Screenshot(window, "support-parked");
        EXPECT_TRUE(window.Close());
    }
    // The drive's next configuration here brings it back.
    LaunchU3("-u3hostconfig");
    EXPECT_EQ("neu", hostops::ReadStringValues(hostops::kSettingsKey)["Parkwert"]);
    LaunchU3("-u3hostcleanup");
}

// The open window holds the drive: a start that cannot wait longer gives up,
// one that waits goes on once the window is closed; the log says both.
TEST_F(Support, LogTellsOfRunsThatWaitedForTheDriveOrGaveUp)
{
    FillDrive();
    Session("Konto", "eins");
    CSupportWindowProcess window;
    ASSERT_TRUE(window.Start(U3Environment(), m_local.Path()));
    std::vector<testsupport::EnvChange> shortWait = U3Environment();
    shortWait.push_back({"ORBWUSB_LOCK_WAIT_MS", "300"});
    const LauncherRun busy = Launch("-u3hostconfig", shortWait);
    EXPECT_TRUE(AnyBoxSays(busy, "arbeitet bereits mit diesem mobilen Laufwerk")) << BoxTexts(busy);
    EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, hostops::kSettingsKey));

    // Closed two seconds after the next run is up (its trace names its folders
    // just before it asks for the drive), however long the start took.
    const std::string trace = Local("trace.txt");
    DeleteFileA(trace.c_str());
    std::thread closer([&window, &trace] {
        const DWORD start = GetTickCount();
        const auto up = [&trace] {
            for (const std::string& line : testsupport::ReadLines(trace)) {
                if (line.compare(0, 4, "env ") == 0)
                    return true;
            }
            return false;
        };
        while (!up() && GetTickCount() - start < 60000)
            Sleep(20);
        Sleep(2000);
        window.PostClose();
    });
    const LauncherRun waited = LaunchU3("-u3hostconfig");
    closer.join();
    EXPECT_TRUE(waited.boxes.empty()) << BoxTexts(waited);
    EXPECT_EQ("eins", hostops::ReadStringValues(hostops::kSettingsKey)["Konto"]);
    LaunchU3("-u3hostcleanup");
    const std::vector<std::string> lines = Lines(Bytes(Log()));
    EXPECT_TRUE(AnyLineHas(lines, "\tEinrichtung U3\tDas Laufwerk blieb von einem anderen Lauf belegt")) << Bytes(Log());
    EXPECT_TRUE(AnyLineHas(lines, "\tEinrichtung U3\tMeldung: Orbana Software arbeitet bereits")) << Bytes(Log());
    EXPECT_TRUE(AnyLineHas(lines, "\tEinrichtung U3\tAuf einen anderen Lauf mit diesem Laufwerk gewartet")) << Bytes(Log());
}

TEST_F(Support, LogTellsWhatTroubledRunsDidAndACleanRunWritesNothing)
{
    FillDrive();
    Session("Konto", "eins");
    Session("Konto", "zwei");
    EXPECT_FALSE(hostops::Exists(Log())) << Bytes(Log());   // runs with nothing to tell
    LaunchU3("-u3hostconfig");
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    EXPECT_FALSE(hostops::Exists(Log())) << Bytes(Log());

    // A save that fails: the name the image is staged under is taken by a folder.
    ASSERT_TRUE(testsupport::MakeDirs(Snapshot("reg.xm-")));
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Konto", "drei"));
    const LauncherRun stop = LaunchU3("-u3appstop");
    EXPECT_FALSE(stop.boxes.empty());
    ASSERT_TRUE(RemoveDirectoryA(Snapshot("reg.xm-").c_str()));
    LaunchU3("-u3hostcleanup");
    std::vector<std::string> lines = Lines(Bytes(Log()));
    EXPECT_TRUE(AnyLineHas(lines, "\tBeenden U3\tSicherung der Einstellungen fehlgeschlagen, Windows-Fehler "))
        << Bytes(Log());
    EXPECT_TRUE(AnyLineHas(lines, "\tBeenden U3\tMeldung: Die Einstellungen konnten nicht")) << Bytes(Log());

    // A parse error's box quotes the file; the log keeps its line number only.
    const std::string good = Bytes(Snapshot());
    const size_t cut = good.find("<v name=\"Konto\"");
    ASSERT_NE(std::string::npos, cut) << good;
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), good.substr(0, cut) + "<v name=\"Pin\" value=\"geheim\" < >\r\n" +
                                                            good.substr(cut)));
    // Without a whole reg.old to stand in, the import's text is the box's last line.
    const std::string previous = Bytes(Snapshot("reg.old"));
    ASSERT_TRUE(DeleteFileA(Snapshot("reg.old").c_str()));
    const LauncherRun broken = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(AnyBoxSays(broken, "Parse error in line")) << BoxTexts(broken);
    LaunchU3("-u3hostcleanup");
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), good));
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot("reg.old"), previous));
    lines = Lines(Bytes(Log()));
    EXPECT_TRUE(AnyLineHas(lines, "\tEinrichtung U3\tMeldung: Ihre gespeicherten Einstellungen konnten nicht gelesen"))
        << Bytes(Log());
    EXPECT_TRUE(AnyLineHas(lines, "Parse error in line ")) << Bytes(Log());
    EXPECT_EQ(std::string::npos, Bytes(Log()).find("geheim")) << Bytes(Log());

    // A log cut mid-write (its last line without an end) is read and appended to.
    const std::string log = Bytes(Log());
    ASSERT_TRUE(testsupport::WriteFileBytes(Log(), log + "2026-01-01 10:00:00\tPC\tEinrichtung U3\tMeldung: hal"));
    {
        CHeldFile held(Snapshot());
        ASSERT_TRUE(held.Held());
        LaunchU3("-u3hostconfig");
    }
    ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Sitzung", "gehalten"));
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    lines = Lines(Bytes(Log()));
    EXPECT_TRUE(AnyLineHas(lines, "\tEinrichtung U3\tMeldung: hal")) << Bytes(Log());
    EXPECT_TRUE(AnyLineHas(lines, "\tBeenden U3\tSitzung aufbewahrt als reg.new")) << Bytes(Log());
    EXPECT_GE(lines.size(), Lines(log).size() + 2);
    EXPECT_FALSE(hostops::Exists(Data() + "\\orb.lo~"));
}

}  // namespace
