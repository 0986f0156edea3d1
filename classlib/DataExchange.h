#pragma once
// Data exchange between a dialog's controls and its members. A dialog's
// DoDataExchange lists the exchanges; UpdateData runs them in one direction.
// Nothing throws: a failed exchange marks the whole exchange failed, and the
// exchanges after it do nothing.
#include <windows.h>

#include "classlib/String.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // The control with the id, remembered as the subject of following checks
    // (DDV_MaxChars); nullptr, and the exchange failed, when it is missing.
    HWND PrepareCtrl(int id);
    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }

    BOOL m_bSaveAndValidate;   // TRUE: controls -> members
    CWnd* m_pDlgWnd;
    HWND m_lastControl = nullptr;

private:
    bool m_failed = false;
};

// Binds the dialog's control to the object by subclassing it, once: a control
// object that is bound already is left as it is.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Exchanges the control's text with the member.
void DDX_Text(CDataExchange* dx, int id, CString& value);
// Filling the controls: limits the last exchanged control to maxChars
// characters (EM_LIMITTEXT). Reading them: fails when the value is longer.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
