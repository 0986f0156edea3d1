// The gradient bar on the real screen: a plain progress control bound to a
// CGradientProgressCtrl, its pixels read back after painting.
#include <gtest/gtest.h>

#include <memory>

#include "ScreenTestSupport.h"
#include "launcher/progress/GradientBands.h"
#include "launcher/progress/GradientProgressCtrl.h"
#include "launcher/progress/MemDCProgressBar.h"

using screentest::Describe;
using screentest::PumpMessages;
using screentest::ReadPixel;
using screentest::ReadRow;

namespace {

const COLORREF kStart = RGB(177, 206, 222);
const COLORREF kEnd = RGB(12, 48, 88);
const COLORREF kBackground = RGB(250, 0, 250);   // distinct from the button face

class GradientBarOnScreen : public ::testing::Test {
protected:
    void Bind(int width, int height = 20)
    {
        m_host = std::make_unique<screentest::CProgressHost>(width, height);
        ASSERT_NE(nullptr, m_host->Bar());
        m_bar = std::make_unique<CGradientProgressCtrl>();
        ASSERT_TRUE(m_bar->SubclassWindow(m_host->Bar()));
        m_bar->SetStartColor(kStart);
        m_bar->SetEndColor(kEnd);
        m_bar->SetBkColor(kBackground);
        m_bar->ShowPercent(FALSE);
        m_bar->SetRange(0, 100);
    }
    void Show(int position)
    {
        m_bar->SetPos(position);
        PumpMessages();
    }
    // Every pixel of the middle row against the fills the painter should make.
    void ExpectRowMatchesFills(int position)
    {
        RECT client;
        GetClientRect(m_host->Bar(), &client);
        const int filled = GradientFilledWidth(position, 100, client.right);
        const std::vector<BarFill> fills = GradientFills(client, filled, kStart, kEnd, kBackground);
        const std::vector<COLORREF> row = ReadRow(m_host->Bar(), client.bottom / 2);
        ASSERT_EQ(static_cast<size_t>(client.right), row.size());
        for (const BarFill& f : fills)
            for (int x = f.rect.left; x < f.rect.right; ++x)
                ASSERT_EQ(Describe(f.color), Describe(row[x])) << "x " << x << " position " << position;
    }

    void TearDown() override
    {
        m_bar.reset();
        m_host.reset();
    }

    std::unique_ptr<screentest::CProgressHost> m_host;
    std::unique_ptr<CGradientProgressCtrl> m_bar;
};

}  // namespace

TEST_F(GradientBarOnScreen, SixHundredPixelsAtFiftyShowBand82ThenTheBackground)
{
    Bind(600);
    Show(50);
    HWND bar = m_host->Bar();
    struct Case { int x; COLORREF color; };
    const Case cases[] = {
        {0, kStart}, {297, RGB(96, 128, 156)}, {298, RGB(95, 127, 155)}, {300, RGB(95, 127, 155)},
        {301, kBackground}, {599, kBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("x " + std::to_string(c.x));
        EXPECT_EQ(Describe(c.color), Describe(ReadPixel(bar, c.x, 10)));
        EXPECT_EQ(Describe(c.color), Describe(ReadPixel(bar, c.x, 0)));
        EXPECT_EQ(Describe(c.color), Describe(ReadPixel(bar, c.x, 19)));
    }
    ExpectRowMatchesFills(50);
}

TEST_F(GradientBarOnScreen, FullBarCoversEveryColumn)
{
    for (int width : {600, 594, 397}) {
        SCOPED_TRACE("width " + std::to_string(width));
        Bind(width);
        Show(100);
        EXPECT_EQ(Describe(kStart), Describe(ReadPixel(m_host->Bar(), 0, 10)));
        EXPECT_EQ(Describe(RGB(13, 48, 88)), Describe(ReadPixel(m_host->Bar(), width - 1, 10)));
        ExpectRowMatchesFills(100);
        TearDown();
    }
}

TEST_F(GradientBarOnScreen, EveryPositionPaintsItsBands)
{
    Bind(397, 14);
    for (int position : {1, 10, 11, 33, 50, 81, 99, 100}) {
        Show(position);
        ExpectRowMatchesFills(position);
    }
}

TEST_F(GradientBarOnScreen, PositionsOutsideTheRangeShowTheButtonFace)
{
    Bind(300);
    const std::string face = Describe(GetSysColor(COLOR_BTNFACE));
    struct Case { const char* name; int lower, upper, position; };
    const Case cases[] = {
        {"at the lower bound", 0, 100, 0},
        {"below", 10, 90, 5},
        {"above", 0, 100, 150},
        {"above a shifted range", 10, 90, 91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(60);   // something else first
        m_bar->SetRange(c.lower, c.upper);
        Show(c.position);
        for (int x : {0, 1, 150, 299})
            EXPECT_EQ(face, Describe(ReadPixel(m_host->Bar(), x, 10))) << "x " << x;
    }
}

TEST_F(GradientBarOnScreen, SetRangeResetsThePosition)
{
    Bind(300);
    Show(40);
    m_bar->SetRange(10, 90);
    EXPECT_EQ(10, m_bar->GetPosition());
    EXPECT_EQ(10, m_bar->GetLower());
    EXPECT_EQ(90, m_bar->GetUpper());
    PBRANGE range = {};
    SendMessageA(m_host->Bar(), PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(10, range.iLow);
    EXPECT_EQ(90, range.iHigh);
    // The bar paints from its own copy: the lower bound shows no gradient.
    InvalidateRect(m_host->Bar(), nullptr, FALSE);
    PumpMessages();
    EXPECT_EQ(Describe(GetSysColor(COLOR_BTNFACE)), Describe(ReadPixel(m_host->Bar(), 0, 10)));

    // Without a window the copies behave the same.
    CGradientProgressCtrl unbound;
    unbound.SetPos(70);
    unbound.SetRange(-5, 5);
    EXPECT_EQ(-5, unbound.GetPosition());
}

TEST_F(GradientBarOnScreen, SetPosReturnsTheControlsPreviousPosition)
{
    Bind(300);
    m_bar->SetPos(30);
    EXPECT_EQ(30, m_bar->SetPos(70));
    EXPECT_EQ(70, m_bar->GetPosition());
}

TEST_F(GradientBarOnScreen, PercentTextIsDrawnOnlyWhenShown)
{
    Bind(600, 24);
    const COLORREF textColor = RGB(255, 0, 0);
    m_bar->SetTextColor(textColor);
    auto countTextPixels = [&]() {
        int count = 0;
        for (int y = 0; y < 24; ++y)
            for (COLORREF c : ReadRow(m_host->Bar(), y))
                count += c == textColor;
        return count;
    };
    m_bar->ShowPercent(TRUE);
    Show(50);
    const int withText = countTextPixels();
    EXPECT_GT(withText, 10);
    m_bar->ShowPercent(FALSE);
    InvalidateRect(m_host->Bar(), nullptr, FALSE);
    PumpMessages();
    EXPECT_EQ(0, countTextPixels());
    // No text at a position outside the range either.
    m_bar->ShowPercent(TRUE);
    Show(0);
    EXPECT_EQ(0, countTextPixels());
    // "1%" is narrower than "50%".
    Show(1);
    const int oneText = countTextPixels();
    EXPECT_GT(oneText, 0);
    EXPECT_LT(oneText, withText);
}

TEST_F(GradientBarOnScreen, EraseBackgroundPaintsNothing)
{
    Bind(300);
    Show(100);
    const std::vector<COLORREF> before = ReadRow(m_host->Bar(), 10);
    HDC dc = GetDC(m_host->Bar());
    EXPECT_NE(0, SendMessageA(m_host->Bar(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
    ReleaseDC(m_host->Bar(), dc);
    EXPECT_EQ(before, ReadRow(m_host->Bar(), 10));
}

TEST_F(GradientBarOnScreen, ReleasingTheObjectGivesTheControlBack)
{
    Bind(300);
    HWND bar = m_host->Bar();
    EXPECT_EQ(m_bar.get(), CWnd::FromHandlePermanent(bar));
    m_bar.reset();
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(bar));
    // The standard control paints itself again, without our bands.
    SendMessageA(bar, PBM_SETPOS, 50, 0);
    InvalidateRect(bar, nullptr, TRUE);
    PumpMessages();
    EXPECT_NE(Describe(kStart), Describe(ReadPixel(bar, 0, 10)));
}

TEST(GradientProgressCtrlDefaults, ConstructorSetsTheDefaults)
{
    CGradientProgressCtrl bar;
    EXPECT_EQ(0, bar.GetLower());
    EXPECT_EQ(100, bar.GetUpper());
    EXPECT_EQ(0, bar.GetPosition());
    EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), bar.GetStartColor());
    BOOL gradientCaptions = FALSE;
    SystemParametersInfoA(SPI_GETGRADIENTCAPTIONS, 0, &gradientCaptions, 0);
    const COLORREF expectedEnd = gradientCaptions ? GetSysColor(COLOR_GRADIENTACTIVECAPTION)
                                                  : GradientDerivedEndColor(bar.GetStartColor());
    EXPECT_EQ(Describe(expectedEnd), Describe(bar.GetEndColor()));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), bar.GetBkColor());
    EXPECT_EQ(GetSysColor(COLOR_CAPTIONTEXT), bar.GetTextColor());
    EXPECT_TRUE(bar.IsPercentShown());
    EXPECT_EQ(nullptr, bar.m_hWnd);
}

TEST(MemDCProgressBar, CopiesItsPictureToTheTargetAndReleasesEverything)
{
    HDC screen = GetDC(nullptr);
    CDC target;
    ASSERT_TRUE(target.CreateCompatibleDC(nullptr));
    CBitmap targetBitmap;
    CDC screenDC;
    ASSERT_TRUE(screenDC.Attach(screen));
    ASSERT_TRUE(targetBitmap.CreateCompatibleBitmap(&screenDC, 40, 10));
    HGDIOBJ original = target.SelectObject(&targetBitmap);
    RECT all = {0, 0, 40, 10};
    target.FillSolidRect(&all, RGB(0, 0, 0));

    HDC memoryHandle = nullptr;
    HBITMAP memoryBitmap = nullptr;
    {
        CMemDCProgressBar canvas(&target);
        ASSERT_TRUE(canvas.IsReady());
        memoryHandle = canvas.GetSafeHdc();
        memoryBitmap = static_cast<HBITMAP>(GetCurrentObject(memoryHandle, OBJ_BITMAP));
        RECT left = {0, 0, 20, 10}, right = {20, 0, 40, 10};
        CBrush red(RGB(255, 0, 0)), blue(RGB(0, 0, 255));
        canvas.FillRect(&left, &red);
        canvas.FillRect(&right, &blue);
        // Nothing reaches the target before the canvas ends.
        EXPECT_EQ(Describe(RGB(0, 0, 0)), Describe(target.GetPixel(5, 5)));
    }
    EXPECT_EQ(Describe(RGB(255, 0, 0)), Describe(target.GetPixel(5, 5)));
    EXPECT_EQ(Describe(RGB(0, 0, 255)), Describe(target.GetPixel(35, 5)));
    // The canvas's context and bitmap are gone; the target keeps its own bitmap.
    EXPECT_EQ(0u, GetObjectType(memoryHandle));
    EXPECT_EQ(0u, GetObjectType(memoryBitmap));
    EXPECT_EQ(static_cast<HGDIOBJ>(targetBitmap.GetSafeHandle()), GetCurrentObject(target, OBJ_BITMAP));

    target.SelectObject(original);
    screenDC.Detach();
    ReleaseDC(nullptr, screen);
}

TEST(GdiOwners, BrushAndBitmapDeleteTheirObjects)
{
    HBRUSH brushHandle = nullptr;
    {
        CBrush brush(RGB(1, 2, 3));
        brushHandle = brush.GetSafeHandle();
        ASSERT_NE(nullptr, brushHandle);
        EXPECT_FALSE(brush.CreateSolidBrush(RGB(4, 5, 6))) << "a second object would leak the first";
        EXPECT_EQ(static_cast<DWORD>(OBJ_BRUSH), GetObjectType(brushHandle));
    }
    EXPECT_EQ(0u, GetObjectType(brushHandle));

    HBITMAP bitmapHandle = nullptr;
    {
        CBitmap splash;
        ASSERT_TRUE(splash.LoadBitmap(129));
        bitmapHandle = splash.GetSafeHandle();
        BITMAP info = {};
        ASSERT_TRUE(splash.GetBitmap(&info));
        EXPECT_EQ(597, info.bmWidth);
        EXPECT_EQ(170, info.bmHeight);
    }
    EXPECT_EQ(0u, GetObjectType(bitmapHandle));

    // A borrowed context is never deleted by its object.
    HDC screen = GetDC(nullptr);
    {
        CDC borrowed;
        ASSERT_TRUE(borrowed.Attach(screen));
    }
    EXPECT_NE(0u, GetObjectType(screen));
    ReleaseDC(nullptr, screen);
}

TEST(GradientProgressCtrlDefaults, RunTimeClassNamesItAndMakesIt)
{
    const CRuntimeClass* cls = &CGradientProgressCtrl::classCGradientProgressCtrl;
    EXPECT_STREQ("CGradientProgressCtrl", cls->m_lpszClassName);
    EXPECT_EQ(&CProgressCtrl::classCProgressCtrl, cls->m_pBaseClass);
    EXPECT_TRUE(cls->IsDerivedFrom(&CWnd::classCWnd));
    EXPECT_FALSE(CProgressCtrl::classCProgressCtrl.IsDerivedFrom(cls));

    std::unique_ptr<CWnd> made = cls->CreateObject();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(cls, made->GetRuntimeClass());
    EXPECT_TRUE(made->IsKindOf(&CProgressCtrl::classCProgressCtrl));
    EXPECT_EQ(100, static_cast<CGradientProgressCtrl*>(made.get())->GetUpper());
    EXPECT_EQ(nullptr, CProgressCtrl::classCProgressCtrl.CreateObject()) << "not creatable dynamically";
}
