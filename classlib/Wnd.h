#pragma once
// CWnd: a window handle wrapper. It does not own the window unless a derived
// class (a dialog) creates it; DestroyWindow ends it explicitly.
#include <windows.h>
#include "classlib/String.h"

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    virtual BOOL DestroyWindow();
    BOOL ShowWindow(int command) { return m_hWnd ? ::ShowWindow(m_hWnd, command) : FALSE; }
    BOOL IsWindowVisible() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }
    void SetWindowText(const char* text) { if (m_hWnd) ::SetWindowTextA(m_hWnd, text); }
    void GetWindowText(CString& text) const;
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return m_hWnd ? ::SendMessageA(m_hWnd, message, wParam, lParam) : 0;
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return m_hWnd ? ::PostMessageA(m_hWnd, message, wParam, lParam) : FALSE;
    }

    HWND m_hWnd = nullptr;
};
