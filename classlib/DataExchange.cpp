#include "classlib/DataExchange.h"

#include "classlib/Wnd.h"

HWND CDataExchange::PrepareCtrl(int id)
{
    HWND control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (!control)
        Fail();
    m_lastControl = control;
    return control;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (dx->Failed() || control.m_hWnd)
        return;
    HWND window = dx->PrepareCtrl(id);
    if (window && !control.SubclassWindow(window))
        dx->Fail();
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    if (dx->Failed())
        return;
    HWND control = dx->PrepareCtrl(id);
    if (!control)
        return;
    if (dx->m_bSaveAndValidate) {
        int length = ::GetWindowTextLengthA(control);
        CString text;
        char* buffer = text.GetBuffer(length + 1);
        int got = ::GetWindowTextA(control, buffer, length + 1);
        text.ReleaseBuffer(got > 0 ? got : 0);
        value = text;
    } else {
        ::SetWindowTextA(control, value);
    }
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars)
{
    if (dx->Failed())
        return;
    if (dx->m_bSaveAndValidate) {
        if (value.GetLength() > maxChars)
            dx->Fail();
    } else if (dx->m_lastControl) {
        ::SendMessageA(dx->m_lastControl, EM_LIMITTEXT, maxChars, 0);
    }
}
