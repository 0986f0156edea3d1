#pragma once
// CWnd: a window handle wrapper. It does not own the window unless a derived
// class (a dialog) creates it; DestroyWindow ends it explicitly.
#include <windows.h>
#include "classlib/RuntimeClass.h"
#include "classlib/String.h"

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();   // undoes a subclassing still in place; never destroys the window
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

    // Run-time class information (classlib/WndMessages.cpp).
    static const CRuntimeClass classCWnd;
    virtual const CRuntimeClass* GetRuntimeClass() const { return &classCWnd; }
    bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

    // Window helpers (classlib/WndMessages.cpp).
    HWND GetDlgItem(int id) const { return m_hWnd ? ::GetDlgItem(m_hWnd, id) : nullptr; }
    int GetDlgCtrlID() const { return m_hWnd ? ::GetDlgCtrlID(m_hWnd) : 0; }
    void SetDlgItemText(int id, const char* text);
    void GetDlgItemText(int id, CString& text) const;
    HWND SetFocus() { return m_hWnd ? ::SetFocus(m_hWnd) : nullptr; }
    void GetClientRect(RECT* rect) const;
    void Invalidate(BOOL erase = TRUE) { if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() { if (m_hWnd) ::UpdateWindow(m_hWnd); }
    BOOL IsIconic() const { return m_hWnd && ::IsIconic(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return m_hWnd ? ::EnableWindow(m_hWnd, enable) : FALSE; }
    DWORD GetStyle() const { return m_hWnd ? static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_STYLE)) : 0; }

    // Message dispatch. A window bound to a CWnd (a dialog it created, a control
    // it subclassed) hands its messages to OnWndMsg, the class's handler table:
    // a derived class handles its messages there and passes the rest to its
    // base. Unhandled messages go to DefWindowProc: the window's own procedure
    // for a subclassed control.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Binds an existing window (typically a dialog's control) to this object by
    // replacing its window procedure. FALSE when the window is missing or this
    // object is bound already. The binding ends at WM_NCDESTROY, with
    // UnsubclassWindow, or with this object's destruction.
    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    // The object bound to a window, or nullptr.
    static CWnd* FromHandlePermanent(HWND window);

    HWND m_hWnd = nullptr;

protected:
    // Called after the bound window has received its last message.
    virtual void PostNcDestroy() {}
    // For classes that create their window with their own procedure (dialogs):
    // record the binding without replacing the procedure.
    void BindHandle(HWND window);
    void ReleaseHandle();

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    WNDPROC m_superWndProc = nullptr;
};
