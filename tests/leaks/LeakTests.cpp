// Every handle, GDI object and window an operation makes is released again:
// each operation runs many times in this one process, and the counts of what the
// process holds are compared before and after (after a warm-up round).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>

#include "OdbcTestSupport.h"
#include "ResourceCounts.h"
#include "ZelUtilities/FileAndPathUtilities.h"
#include "classlib/MessageBox.h"
#include "common/TestSupport.h"
#include "launcher/progress/OrbwusbDlg.h"
#include "odbc/OdbcReg.h"
#include "common/ImportReports.h"
#include "registry/Registry.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

using leaks::ResourceCounts;
using testsupport::CTempDir;
using testsupport::CTestKey;

namespace {

// First use of a system part (a DLL loaded, a class registered, a font cached)
// may keep an object or two for the rest of the process; a leak of one object per
// round shows up as at least `rounds` objects, far above this.
const long kSlack = 2;

int AnswerOk(HWND, const char*, const char*, UINT)
{
    return IDOK;
}

void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Runs the operation once to warm up, counts, runs it `rounds` times, counts again.
void ExpectNoGrowth(const char* what, int rounds, const std::function<void()>& operation)
{
    SCOPED_TRACE(what);
    operation();
    Pump();
    const ResourceCounts before = leaks::CountResources();
    const std::string gdiBefore = leaks::DescribeGdiObjects();
    for (int i = 0; i < rounds; ++i)
        operation();
    Pump();
    const ResourceCounts after = leaks::CountResources();
    ASSERT_GE(before.handles, 0);
    ASSERT_GE(before.gdiObjects, 0);
    ASSERT_GE(before.userObjects, 0);
    EXPECT_LE(after.handles, before.handles + kSlack) << before.ToString() << " -> " << after.ToString();
    EXPECT_LE(after.gdiObjects, before.gdiObjects + kSlack)
        << before.ToString() << " -> " << after.ToString() << "\nGDI objects before: " << gdiBefore
        << "\nGDI objects after: " << leaks::DescribeGdiObjects();
    EXPECT_LE(after.userObjects, before.userObjects + kSlack) << before.ToString() << " -> " << after.ToString();
}

class LeakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        m_previousHook = SetMessageBoxHook(AnswerOk);
    }
    void TearDown() override { SetMessageBoxHook(m_previousHook); }

    CTestKey m_key;
    CTempDir m_dir;
    MessageBoxHook m_previousHook = nullptr;
};

}  // namespace

// The counters themselves: each sees one more object of its kind (on Wine through
// the fallbacks that ResourceCounts.h describes).
TEST_F(LeakTest, CountersSeeOneMoreObject)
{
    leaks::CountSources sources;
    const ResourceCounts start = leaks::CountResources(&sources);
    printf("[   info   ] counted by %s, %s, %s: %s\n", sources.handles, sources.gdiObjects, sources.userObjects,
           start.ToString().c_str());

    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(start.handles + 1, leaks::CountProcessHandles());
    CloseHandle(event);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key));
    EXPECT_EQ(start.handles + 1, leaks::CountProcessHandles());
    RegCloseKey(key);
    EXPECT_EQ(start.handles, leaks::CountProcessHandles());

    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(start.gdiObjects + 2, leaks::CountGdiObjects());
    DeleteDC(memory);
    DeleteObject(brush);
    EXPECT_EQ(start.gdiObjects, leaks::CountGdiObjects());

    // The thread's first window brings the input method's window along: warm up first.
    DestroyWindow(CreateWindowA("STATIC", "warm-up", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    const long windows = leaks::CountUserObjects();
    HWND window = CreateWindowA("STATIC", "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(windows + 1, leaks::CountUserObjects());
    DestroyWindow(window);
    EXPECT_EQ(windows, leaks::CountUserObjects());
}

TEST_F(LeakTest, RegistryOperationsAndSnapshots)
{
    const std::string sub = m_key.SubKey();
    CRegistry registry;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(registry.SetStringValue(HKEY_CURRENT_USER, sub + "\\Tree\\K" + std::to_string(i), "s", "text"));
        ASSERT_TRUE(registry.SetNumberValue(HKEY_CURRENT_USER, sub + "\\Tree", "n" + std::to_string(i), i));
    }
    const std::string file = m_dir.Sub("reg.xml");
    const std::string missing = m_dir.Sub("missing.xml");
    // Only the handles and memory the calls leave count here, not their results.
    ExpectNoGrowth("launcher operations", 200, [&]() {
        std::string text;
        static_cast<void>(registry.SetStringValue(HKEY_CURRENT_USER, sub + "\\Ops", "v", "1"));
        static_cast<void>(registry.GetStringValue(HKEY_CURRENT_USER, sub + "\\Ops", "v", text));
        static_cast<void>(registry.GetStringValue(HKEY_CURRENT_USER, sub + "\\Nothing", "v", text));
        static_cast<void>(registry.DeleteValue(HKEY_CURRENT_USER, sub + "\\Ops", "v"));
        static_cast<void>(registry.DeleteKey(HKEY_CURRENT_USER, sub, "Ops"));
        static_cast<void>(registry.DeleteKey(HKEY_CURRENT_USER, sub, "Nothing"));
    });
    ExpectNoGrowth("export and import", 50, [&]() {
        XMLlib::XmlWriter writer;
        writer.SetFileName(file.c_str());
        static_cast<void>(CRegistry::ExportKey(writer, (m_key.FullPath() + "\\Tree").c_str()));
        writer.Close();
        static_cast<void>(registry.DeleteKey(HKEY_CURRENT_USER, sub, "Tree"));
        XMLlib::XmlReader reader;
        testsupport::CBoxImportReport boxes;
        static_cast<void>(CRegistry::ImportKeys(reader, file.c_str(), m_key.FullPath().c_str(), boxes));
        // The failing paths too: a missing key, a missing file, a key outside the root.
        XMLlib::XmlWriter none;
        none.SetFileName(m_dir.Sub("none.xml").c_str());
        static_cast<void>(CRegistry::ExportKey(none, (m_key.FullPath() + "\\Absent").c_str()));
        none.Close();
        XMLlib::XmlReader absent;
        static_cast<void>(CRegistry::ImportKeys(absent, missing.c_str(), m_key.FullPath().c_str(), boxes));
        XMLlib::XmlReader outside;
        static_cast<void>(CRegistry::ImportKeys(outside, file.c_str(), (m_key.FullPath() + "\\Elsewhere").c_str(), boxes));
    });
    std::string text;
    EXPECT_TRUE(registry.GetStringValue(HKEY_CURRENT_USER, sub + "\\Tree\\K4", "s", text));
    EXPECT_EQ("text", text);
}

TEST_F(LeakTest, XmlWriteAndRead)
{
    const std::string file = m_dir.Sub("x.xml");
    const std::string broken = m_dir.Sub("broken.xml");
    ASSERT_TRUE(testsupport::WriteFileBytes(broken, "<?xml?>\r\n<k name=\"a\"><<\r\n"));
    int nodes = 0;
    ExpectNoGrowth("writer and reader", 200, [&]() {
        XMLlib::XmlWriter writer;
        writer.SetFileName(file.c_str());
        for (int i = 0; i < 20; ++i) {
            XMLlib::XmlElement element("v");
            element.SetAttribute("name", "n");
            element.SetAttribute("value", "multi\r\nline");
            element.WriteEmptyElement(writer, +1, true, true);
        }
        writer.Close();
        XMLlib::XmlReader reader;
        reader.SetFileName(file.c_str());
        while (reader.Read())
            ++nodes;
        reader.Close();
        XMLlib::XmlReader failing;
        failing.SetFileName(broken.c_str());
        testsupport::CBoxImportReport boxes;
        failing.SetErrorReport(&boxes);
        while (failing.Read()) {
        }
        failing.Close();
    });
    EXPECT_GT(nodes, 201 * 20 * 3);
}

TEST_F(LeakTest, FileCopiesAndDirectoryTrees)
{
    const std::string source = m_dir.Sub("src");
    ASSERT_TRUE(testsupport::MakeDirs(source + "\\sub\\deeper"));
    ASSERT_TRUE(testsupport::WriteFileBytes(source + "\\a.txt", std::string(100000, 'a')));
    ASSERT_TRUE(testsupport::WriteFileBytes(source + "\\sub\\b.txt", "b"));
    ASSERT_TRUE(testsupport::WriteFileBytes(source + "\\sub\\deeper\\c.txt", "c"));
    const std::string copy = m_dir.Sub("copy");
    ExpectNoGrowth("copies", 25, [&]() {
        CFileAndPathUtilities::CopyFileA(source + "\\a.txt", m_dir.Sub("a-copy.txt"));
        CFileAndPathUtilities::CopyFileA(source + "\\missing.txt", m_dir.Sub("never.txt"));
        CFileAndPathUtilities::CopyDirRekursiv(source, copy);
        std::string content;
        CFileAndPathUtilities::GetFileContentAsString(copy + "\\sub\\b.txt", content);
        CFileAndPathUtilities::FileExists(copy + "\\a.txt");
        CFileAndPathUtilities::GetFileSize(copy + "\\a.txt");
        CFileAndPathUtilities::DirectoryIsEmpty(copy, true);
        CFileAndPathUtilities::GetSubDirsFromPath(copy);
        static_cast<void>(CFileAndPathUtilities::RemoveDir(copy, true));   // its work is checked below
    });
    EXPECT_TRUE(CFileAndPathUtilities::FileExists(m_dir.Sub("a-copy.txt")));
    EXPECT_FALSE(CFileAndPathUtilities::DirectoryExists(copy));
}

TEST_F(LeakTest, ProgressWindowCreatedAndDestroyed)
{
    int shown = 0;
    ExpectNoGrowth("progress window", 20, [&]() {
        COrbwusbDlg dialog;
        if (!dialog.Create(COrbwusbDlg::IDD, nullptr))
            return;
        ++shown;
        dialog.ShowWindow(SW_SHOWNORMAL);
        for (UINT position = 0; position <= 100; position += 25) {
            dialog.SetStatusText("Programmdateien kopieren");
            dialog.SetProgress(position);
        }
        Pump();
        dialog.DestroyWindow();
    });
    EXPECT_EQ(21, shown);
}

TEST_F(LeakTest, GradientBarPaintedAThousandTimes)
{
    COrbwusbDlg dialog;
    ASSERT_TRUE(dialog.Create(COrbwusbDlg::IDD, nullptr));
    dialog.ShowWindow(SW_SHOWNORMAL);
    Pump();
    HWND bar = dialog.GetDlgItem(1000);
    ASSERT_NE(nullptr, bar);
    int position = 0;
    ExpectNoGrowth("gradient bar paints", 1000, [&]() {
        dialog.SetProgress(static_cast<UINT>(1 + position++ % 100));
        RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    });
    // The paints did happen: the bar's left end shows the gradient's start colour.
    dialog.SetProgress(50);
    RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT client;
    GetClientRect(bar, &client);
    HDC dc = GetDC(bar);
    const COLORREF left = GetPixel(dc, 0, client.bottom / 2);
    ReleaseDC(bar, dc);
    EXPECT_EQ(RGB(177, 206, 222), left);
    dialog.DestroyWindow();
    Pump();
}

TEST_F(LeakTest, DataSourcesAddedAndRemoved)
{
    odbctest::CTestDriverRegistration driver(testsupport::UnixToWinePath(ODBC_TEST_DRIVER_DLL));
    ASSERT_TRUE(driver.Registered());
    int added = 0;
    ExpectNoGrowth("data sources", 25, [&]() {
        COdbcReg source("ORB_LEAK_TEST");
        source.SetDescription("leak test");
        source.SetDatabasePath(m_dir.Sub("db.mdb"));
        added += source.AddDSN() ? 1 : 0;
        source.RemoveDSN();
        COdbcReg("ORB_LEAK_ABSENT").RemoveDSN();
    });
    EXPECT_EQ(26, added);
}
