#include "launcher/progress/GradientProgressCtrl.h"

#include "launcher/progress/GradientBands.h"
#include "launcher/progress/MemDCProgressBar.h"

namespace {

COLORREF DefaultEndColor(COLORREF start)
{
    BOOL gradientCaptions = FALSE;
    if (::SystemParametersInfoA(SPI_GETGRADIENTCAPTIONS, 0, &gradientCaptions, 0) && gradientCaptions)
        return ::GetSysColor(COLOR_GRADIENTACTIVECAPTION);
    return GradientDerivedEndColor(start);
}

CWnd* CreateGradientProgressCtrl()
{
    return new CGradientProgressCtrl;
}

}  // namespace

const CRuntimeClass CGradientProgressCtrl::classCGradientProgressCtrl = {
    "CGradientProgressCtrl", &CProgressCtrl::classCProgressCtrl, &CreateGradientProgressCtrl};

CGradientProgressCtrl::CGradientProgressCtrl()
    : m_nLower(0),
      m_nUpper(100),
      m_nStep(10),
      m_nCurrentPosition(0),
      m_clrStart(::GetSysColor(COLOR_ACTIVECAPTION)),
      m_clrEnd(DefaultEndColor(m_clrStart)),
      m_clrBkGround(::GetSysColor(COLOR_BTNFACE)),
      m_clrText(::GetSysColor(COLOR_CAPTIONTEXT)),
      m_bShowPercent(TRUE)
{
}

CGradientProgressCtrl::~CGradientProgressCtrl() = default;

void CGradientProgressCtrl::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    m_nCurrentPosition = lower;
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper)));
}

int CGradientProgressCtrl::SetPos(int position)
{
    m_nCurrentPosition = position;
    return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position), 0));
}

BOOL CGradientProgressCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        *result = 0;
        return TRUE;
    case WM_ERASEBKGND:
        *result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
        return TRUE;
    }
    return CProgressCtrl::OnWndMsg(message, wParam, lParam, result);
}

BOOL CGradientProgressCtrl::OnEraseBkgnd(HDC)
{
    // The paint covers the whole bar; erasing first would only flicker.
    return TRUE;
}

void CGradientProgressCtrl::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);

    if (!GradientPositionShowsBar(m_nCurrentPosition, m_nLower, m_nUpper)) {
        CBrush face(::GetSysColor(COLOR_BTNFACE));
        dc.FillRect(&client, &face);
        return;
    }

    DrawGradient(&dc, client, GradientFilledWidth(m_nCurrentPosition, m_nUpper, client.right));

    if (m_bShowPercent) {
        CString text(GradientPercentText(m_nCurrentPosition, m_nLower, m_nUpper));
        dc.SetTextColor(m_clrText);
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText(text, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void CGradientProgressCtrl::DrawGradient(CPaintDC* dc, const RECT& client, int filledWidth)
{
    CMemDCProgressBar memDC(dc);
    // One brush per fill, deleted right after it.
    for (const BarFill& fill : GradientFills(client, filledWidth, m_clrStart, m_clrEnd, m_clrBkGround)) {
        CBrush brush(fill.color);
        memDC.FillRect(&fill.rect, &brush);
    }
}
