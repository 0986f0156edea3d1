#include "classlib/Wnd.h"

#include "classlib/MessageBox.h"
#include "classlib/WinApp.h"

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    BOOL result = ::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    return result;
}

void CWnd::GetWindowText(CString& text) const
{
    if (!m_hWnd) {
        text.Empty();
        return;
    }
    int length = ::GetWindowTextLengthA(m_hWnd);
    char* buffer = text.GetBuffer(length + 1);
    int got = ::GetWindowTextA(m_hWnd, buffer, length + 1);
    text.ReleaseBuffer(got > 0 ? got : 0);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type)
{
    if (!caption) {
        CWinApp* app = AfxGetApp();
        caption = app && app->m_pszAppName ? app->m_pszAppName : "";
    }
    return ShowMessageBox(m_hWnd, text, caption, type);
}
