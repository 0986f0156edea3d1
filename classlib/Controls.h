#pragma once
// Thin objects for the standard controls. They own no window: a dialog's
// control is bound to one with DDX_Control (subclassing), and the dialog
// destroys the window.
#include <windows.h>
#include <commctrl.h>

#include "classlib/Wnd.h"

class CProgressCtrl : public CWnd {
public:
    static const CRuntimeClass classCProgressCtrl;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCProgressCtrl; }

    void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, lower, upper); }
    void GetRange(int& lower, int& upper) const;
    // Returns the previous position.
    int SetPos(int position) { return static_cast<int>(SendMessage(PBM_SETPOS, position, 0)); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS, 0, 0)); }
    int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, delta, 0)); }
    int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, step, 0)); }
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT, 0, 0)); }
};

class CButton : public CWnd {
public:
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK, 0, 0)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, check, 0); }
    UINT GetButtonStyle() const { return GetStyle() & 0xFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
};

class CEdit : public CWnd {
public:
    void SetLimitText(UINT maxChars) { SendMessage(EM_LIMITTEXT, maxChars, 0); }
    void LimitText(int maxChars = 0) { SendMessage(EM_LIMITTEXT, maxChars, 0); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT, 0, 0)); }
    // Selects characters start..end-1 (0, -1: all) and, unless noScroll, scrolls the caret into view.
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const char* text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text)); }
};
