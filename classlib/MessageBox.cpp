#include "classlib/MessageBox.h"

#include "classlib/WinApp.h"
#include "classlib/Wnd.h"

static MessageBoxHook g_messageBoxHook = nullptr;

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook previous = g_messageBoxHook;
    g_messageBoxHook = hook;
    return previous;
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    if (g_messageBoxHook)
        return g_messageBoxHook(owner, text, caption, type);
    return MessageBoxA(owner, text, caption, type);
}

int AfxMessageBox(const char* text, UINT type, UINT /*helpId*/)
{
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    HWND owner = main ? main->GetSafeHwnd() : nullptr;
    const char* caption = app && app->m_pszAppName ? app->m_pszAppName : "";
    return ShowMessageBox(owner, text, caption, type);
}
