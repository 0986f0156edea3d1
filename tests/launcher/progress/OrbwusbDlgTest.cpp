// The progress window on the real screen: template, initialisation, status
// line and bar as the run drives them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ScreenTestSupport.h"
#include "launcher/progress/GradientBands.h"
#include "launcher/progress/OrbwusbDlg.h"

using screentest::Describe;
using screentest::PumpMessages;
using screentest::ReadPixel;
using screentest::ReadRow;
using screentest::TextOf;
using screentest::ClassOf;

namespace {

const COLORREF kStart = RGB(177, 206, 222);
const COLORREF kEnd = RGB(12, 48, 88);

// Position and size are converted separately, as the dialog manager does.
RECT DialogUnits(HWND dialog, int x, int y, int w, int h)
{
    RECT r = {x, y, w, h};
    MapDialogRect(dialog, &r);
    return RECT{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        screentest::InitControls();
        m_dialog = std::make_unique<COrbwusbDlg>();
        ASSERT_TRUE(m_dialog->Create(102, nullptr));
        m_dialog->ShowWindow(SW_SHOWNORMAL);
        PumpMessages();
        m_bar = m_dialog->GetDlgItem(1000);
        m_status = m_dialog->GetDlgItem(1001);
        ASSERT_NE(nullptr, m_bar);
        ASSERT_NE(nullptr, m_status);
        GetClientRect(m_bar, &m_barClient);
    }
    void TearDown() override
    {
        if (m_dialog) {
            m_dialog->DestroyWindow();
            m_dialog.reset();
        }
        PumpMessages();
    }
    void Push(UINT position)
    {
        m_dialog->SetProgress(position);
        PumpMessages();
    }
    int MiddleRow() const { return m_barClient.bottom / 2; }
    void ExpectButtonsHidden()
    {
        EXPECT_FALSE(IsWindowVisible(m_dialog->GetDlgItem(IDOK)));
        EXPECT_FALSE(IsWindowVisible(m_dialog->GetDlgItem(IDCANCEL)));
    }

    std::unique_ptr<COrbwusbDlg> m_dialog;
    HWND m_bar = nullptr;
    HWND m_status = nullptr;
    RECT m_barClient = {};
};

}  // namespace

TEST_F(ProgressWindow, WindowFollowsTheTemplate)
{
    HWND dialog = m_dialog->m_hWnd;
    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    const LONG exStyle = GetWindowLongA(dialog, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_TRUE(style & WS_BORDER);
    EXPECT_EQ(0, style & WS_DLGFRAME) << "no caption bar";
    EXPECT_EQ(0, style & WS_SYSMENU);
    EXPECT_EQ(0, style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);
    EXPECT_EQ("", TextOf(dialog));
    EXPECT_EQ(nullptr, GetParent(dialog));
    EXPECT_EQ(nullptr, GetWindow(dialog, GW_OWNER));

    RECT client;
    GetClientRect(dialog, &client);
    const RECT size = DialogUnits(dialog, 0, 0, 398, 146);
    EXPECT_EQ(size.right, client.right);
    EXPECT_EQ(size.bottom, client.bottom);

    struct Control { int id; const char* cls; const char* text; int x, y, w, h; DWORD style; bool visible; };
    const Control controls[] = {
        {IDOK, "Button", "OK", 242, 130, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, false},
        {IDCANCEL, "Button", "Abbrechen", 293, 130, 50, 14, WS_TABSTOP, false},
        // The template's border is the progress control's to draw or drop.
        {1000, "msctls_progress32", "Progress1", 0, 136, 397, 10, PBS_SMOOTH, true},
        {1001, "Static", "", 3, 124, 389, 9, WS_GROUP, true},   // the template's "HostConfig" is replaced at once
        {-1, "Static", "", 0, 0, 398, 105, SS_BITMAP, true},
        {-1, "Static", "Orbana Software - Mobile Version", 3, 111, 376, 8, WS_GROUP, true},
    };
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const Control& c : controls) {
        SCOPED_TRACE(std::string("control ") + std::to_string(c.id) + " " + c.text);
        ASSERT_NE(nullptr, child);
        EXPECT_EQ(c.id, static_cast<short>(GetDlgCtrlID(child)));
        EXPECT_STRCASEEQ(c.cls, ClassOf(child).c_str());
        const DWORD style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        if (c.style == SS_BITMAP) {
            EXPECT_EQ(static_cast<DWORD>(SS_BITMAP), style & SS_TYPEMASK);
        } else {
            EXPECT_EQ(c.text, TextOf(child));
            EXPECT_EQ(c.style, style & c.style);
        }
        EXPECT_EQ(c.visible, IsWindowVisible(child) != FALSE);
        RECT expected = DialogUnits(dialog, c.x, c.y, c.w, c.h);
        RECT actual;
        GetWindowRect(child, &actual);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(expected.left, actual.left);
        EXPECT_EQ(expected.top, actual.top);
        if (c.style != SS_BITMAP) {   // a bitmap static takes the picture's size
            EXPECT_EQ(expected.right, actual.right);
            EXPECT_EQ(expected.bottom, actual.bottom);
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_TRUE(GetWindowLongA(m_status, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
}

TEST_F(ProgressWindow, SplashPictureIsShown)
{
    HWND splash = GetWindow(m_dialog->m_hWnd, GW_CHILD);
    for (int i = 0; i < 4; ++i)
        splash = GetWindow(splash, GW_HWNDNEXT);
    ASSERT_EQ(static_cast<LONG>(SS_BITMAP), GetWindowLongA(splash, GWL_STYLE) & SS_TYPEMASK);
    HBITMAP picture = reinterpret_cast<HBITMAP>(SendMessageA(splash, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(nullptr, picture);
    BITMAP info = {};
    ASSERT_EQ(static_cast<int>(sizeof info), GetObjectA(picture, sizeof info, &info));
    EXPECT_EQ(597, info.bmWidth);
    EXPECT_EQ(170, info.bmHeight);
    // White around, the blue orb of the logo at the left.
    EXPECT_EQ(Describe(RGB(255, 255, 255)), Describe(ReadPixel(splash, 3, 3)));
    EXPECT_EQ(Describe(RGB(255, 255, 255)), Describe(ReadPixel(splash, 590, 165)));
    const COLORREF orb = ReadPixel(splash, 95, 85);
    EXPECT_GT(GetBValue(orb), GetRValue(orb)) << Describe(orb);
    EXPECT_LT(GetRValue(orb), 200) << Describe(orb);
}

TEST_F(ProgressWindow, InitialisationSetsIconAndBar)
{
    HWND dialog = m_dialog->m_hWnd;
    HICON big = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0));
    HICON small = reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0));
    EXPECT_NE(nullptr, big);
    EXPECT_EQ(big, small);
    EXPECT_EQ(reinterpret_cast<LRESULT>(big), SendMessageA(dialog, WM_QUERYDRAGICON, 0, 0));

    const CGradientProgressCtrl& bar = m_dialog->ProgressBar();
    EXPECT_EQ(m_bar, bar.m_hWnd) << "control 1000 is bound to the gradient bar";
    EXPECT_EQ(0, bar.GetLower());
    EXPECT_EQ(100, bar.GetUpper());
    EXPECT_EQ(0, bar.GetPosition());
    EXPECT_EQ(Describe(kStart), Describe(bar.GetStartColor()));
    EXPECT_EQ(Describe(kEnd), Describe(bar.GetEndColor()));
    EXPECT_EQ(static_cast<COLORREF>(0x00DECEB1), bar.GetStartColor());
    EXPECT_EQ(static_cast<COLORREF>(0x0058300C), bar.GetEndColor());
    EXPECT_FALSE(bar.IsPercentShown());
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), bar.GetBkColor());
    EXPECT_EQ(GetSysColor(COLOR_CAPTIONTEXT), bar.GetTextColor());
    // Position 0: the whole bar is the button face.
    for (int x : {0, static_cast<int>(m_barClient.right) / 2, static_cast<int>(m_barClient.right) - 1})
        EXPECT_EQ(Describe(GetSysColor(COLOR_BTNFACE)), Describe(ReadPixel(m_bar, x, MiddleRow()))) << x;
    ExpectButtonsHidden();
}

TEST_F(ProgressWindow, StatusLineShowsTheTextsInOrder)
{
    EXPECT_EQ("", TextOf(m_status)) << "empty before the first text, never the template's";
    EXPECT_EQ("", m_dialog->StatusText().str());
    const char* texts[] = {"Start vorbereiten", "U3: Host-PC konfigurieren", "Kopiere Orbana.exe",
                           "Host-PC aufräumen", "Registry-Einträge löschen", "", "Fertigstellen"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        m_dialog->SetStatusText(text);
        EXPECT_EQ(text, TextOf(m_status));
        EXPECT_EQ(text, m_dialog->StatusText().str());
    }
}

TEST_F(ProgressWindow, StatusTextReachesTheScreen)
{
    RECT client;
    GetClientRect(m_status, &client);
    auto darkPixels = [&]() {
        int count = 0;
        for (int y = 0; y < client.bottom; ++y)
            for (COLORREF c : ReadRow(m_status, y))
                count += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
        return count;
    };
    EXPECT_EQ(0, darkPixels());
    m_dialog->SetStatusText("Dateien kopieren");
    PumpMessages();
    EXPECT_GT(darkPixels(), 20);
    m_dialog->SetStatusText("");
    PumpMessages();
    EXPECT_EQ(0, darkPixels());
}

TEST_F(ProgressWindow, BarShowsTheWorkedColoursAtChosenPositions)
{
    const int width = m_barClient.right;
    const int y = MiddleRow();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (UINT position : {10u, 50u, 81u}) {
        SCOPED_TRACE("position " + std::to_string(position));
        Push(position);
        const int filled = GradientFilledWidth(position, 100, width);
        const std::vector<BarFill> fills = GradientFills(m_barClient, filled, kStart, kEnd, face);
        EXPECT_EQ(Describe(kStart), Describe(ReadPixel(m_bar, 0, y)));
        // The band that crosses the filled width, and the background behind it.
        const BarFill& crossing = fills[fills.size() - 2];
        EXPECT_EQ(Describe(crossing.color), Describe(ReadPixel(m_bar, crossing.rect.left, y)));
        EXPECT_EQ(Describe(crossing.color), Describe(ReadPixel(m_bar, crossing.rect.right - 1, y)));
        EXPECT_EQ(Describe(face), Describe(ReadPixel(m_bar, crossing.rect.right, y)));
        EXPECT_EQ(Describe(face), Describe(ReadPixel(m_bar, width - 1, y)));
        // Red falls by one per band from the start colour.
        const int band = static_cast<int>(fills.size()) - 2;
        EXPECT_EQ(177 - band, GetRValue(ReadPixel(m_bar, crossing.rect.left, y)));
    }
    Push(100);
    EXPECT_EQ(Describe(kStart), Describe(ReadPixel(m_bar, 0, y)));
    EXPECT_EQ(Describe(RGB(95, 127, 155)), Describe(ReadPixel(m_bar, width / 2, y)))
        << "band 82 sits in the middle of a full bar";
    EXPECT_EQ(Describe(RGB(13, 48, 88)), Describe(ReadPixel(m_bar, width - 1, y)));
    ExpectButtonsHidden();
}

TEST_F(ProgressWindow, ValuesAbove100LeaveTheBarAsItWas)
{
    Push(50);
    const std::vector<COLORREF> before = ReadRow(m_bar, MiddleRow());
    for (UINT ignored : {101u, 1000u, static_cast<UINT>(-1)}) {
        SCOPED_TRACE(ignored);
        Push(ignored);
        EXPECT_EQ(50, m_dialog->ProgressBar().GetPosition());
        EXPECT_EQ(50, SendMessageA(m_bar, PBM_GETPOS, 0, 0));
        InvalidateRect(m_bar, nullptr, FALSE);
        PumpMessages();
        EXPECT_EQ(before, ReadRow(m_bar, MiddleRow()));
    }
    Push(100);
    EXPECT_NE(before, ReadRow(m_bar, MiddleRow()));
}

TEST_F(ProgressWindow, ButtonsStayHiddenThroughARun)
{
    m_dialog->SetStatusText("Start vorbereiten");
    for (UINT p = 0; p <= 100; p += 10) {
        Push(p);
        ExpectButtonsHidden();
    }
    m_dialog->SetStatusText("Fertigstellen");
    PumpMessages();
    ExpectButtonsHidden();
    EXPECT_TRUE(IsWindowVisible(m_dialog->m_hWnd));
}

TEST_F(ProgressWindow, DestroyWindowEndsTheWindowAndUnbindsTheBar)
{
    HWND dialog = m_dialog->m_hWnd;
    EXPECT_TRUE(m_dialog->DestroyWindow());
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(m_bar));
    EXPECT_EQ(nullptr, m_dialog->m_hWnd);
    EXPECT_EQ(nullptr, m_dialog->ProgressBar().m_hWnd);
    m_dialog.reset();
}

TEST(ProgressWindowLifetime, DeletingTheObjectDestroysAWindowLeftOpen)
{
    screentest::InitControls();
    auto dialog = std::make_unique<COrbwusbDlg>();
    ASSERT_TRUE(dialog->Create(102, nullptr));
    HWND window = dialog->m_hWnd;
    HWND bar = dialog->GetDlgItem(1000);
    dialog->SetProgress(40);
    dialog.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(bar));
    PumpMessages();
}

// The run dispatches no messages between its steps: what it pushes must reach
// the screen without a message loop.
TEST(ProgressWindowWithoutMessageLoop, TextsAndBarReachTheScreenSynchronously)
{
    screentest::InitControls();
    COrbwusbDlg dialog;
    ASSERT_TRUE(dialog.Create(102, nullptr));
    dialog.ShowWindow(SW_SHOWNORMAL);
    dialog.SetProgress(0);
    dialog.SetStatusText("Start vorbereiten");
    dialog.SetProgress(50);

    HWND splash = GetWindow(dialog.m_hWnd, GW_CHILD);
    for (int i = 0; i < 4; ++i)
        splash = GetWindow(splash, GW_HWNDNEXT);
    const COLORREF orb = ReadPixel(splash, 95, 85);
    EXPECT_GT(GetBValue(orb), GetRValue(orb)) << "splash painted: " << Describe(orb);
    HWND bar = dialog.GetDlgItem(1000);
    EXPECT_EQ(Describe(kStart), Describe(ReadPixel(bar, 0, 3)));
    HWND status = dialog.GetDlgItem(1001);
    int dark = 0;
    for (int y = 0; y < 10; ++y)
        for (COLORREF c : ReadRow(status, y))
            dark += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
    EXPECT_GT(dark, 20) << "status text painted";
    dialog.DestroyWindow();
    PeekMessageA(nullptr, nullptr, 0, 0, PM_NOREMOVE);
}
