#pragma once
// CGradientProgressCtrl: paints a progress control as a horizontal colour
// gradient. The bar is cut into one band per colour level between the start
// colour (left) and the end colour (right); bands up to the position take
// their gradient colour, the rest of the bar the background colour. The
// gradient always spans the whole control, so a growing position uncovers more
// of the same gradient. Painting goes through an off-screen bitmap and the
// background is never erased, so the bar does not flicker.
//
// The object binds to an existing progress control (DDX_Control); bounds and
// position are its own copies, and painting uses only them.
#include <windows.h>

#include "classlib/Controls.h"
#include "classlib/Gdi.h"

class CGradientProgressCtrl : public CProgressCtrl {
public:
    CGradientProgressCtrl();
    ~CGradientProgressCtrl() override;

    // Known as "CGradientProgressCtrl", based on CProgressCtrl, creatable dynamically.
    static const CRuntimeClass classCGradientProgressCtrl;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCGradientProgressCtrl; }

    // Stores the bounds, resets the position to the lower bound and passes
    // the bounds (low 16 bits each) on to the control.
    void SetRange(int lower, int upper);
    // Stores the position and passes it on; returns the control's previous position.
    int SetPos(int position);
    // Plain assignments; they do not repaint.
    void SetStartColor(COLORREF color) { m_clrStart = color; }
    void SetEndColor(COLORREF color) { m_clrEnd = color; }
    void SetBkColor(COLORREF color) { m_clrBkGround = color; }
    void SetTextColor(COLORREF color) { m_clrText = color; }
    void ShowPercent(BOOL show = TRUE) { m_bShowPercent = show; }

    int GetLower() const { return m_nLower; }
    int GetUpper() const { return m_nUpper; }
    int GetPosition() const { return m_nCurrentPosition; }
    COLORREF GetStartColor() const { return m_clrStart; }
    COLORREF GetEndColor() const { return m_clrEnd; }
    COLORREF GetBkColor() const { return m_clrBkGround; }
    COLORREF GetTextColor() const { return m_clrText; }
    BOOL IsPercentShown() const { return m_bShowPercent; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnPaint();
    BOOL OnEraseBkgnd(HDC dc);
    // Paints the bands up to filledWidth pixels into dc through an off-screen bitmap.
    void DrawGradient(CPaintDC* dc, const RECT& client, int filledWidth);

private:
    int m_nLower;
    int m_nUpper;
    int m_nStep;
    int m_nCurrentPosition;
    COLORREF m_clrStart;
    COLORREF m_clrEnd;
    COLORREF m_clrBkGround;
    COLORREF m_clrText;
    BOOL m_bShowPercent;
};
