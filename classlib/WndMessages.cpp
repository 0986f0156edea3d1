// Binding of windows to CWnd objects and the dispatch of their messages.
#include "classlib/Wnd.h"

namespace {

// The object bound to a window, and the procedure it replaced. The second is
// kept on the window too, so that a message arriving after the object let go
// (someone else subclassed on top of us) still reaches the original procedure.
const char kBoundObjectProp[] = "ClasslibWnd";
const char kSuperProcProp[] = "ClasslibSuperProc";

}  // namespace

const CRuntimeClass CWnd::classCWnd = {"CWnd", nullptr, nullptr};

std::unique_ptr<CWnd> CRuntimeClass::CreateObject() const
{
    return std::unique_ptr<CWnd>(m_pfnCreateObject ? m_pfnCreateObject() : nullptr);
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* cls = this; cls; cls = cls->m_pBaseClass)
        if (cls == base)
            return true;
    return false;
}

CWnd::~CWnd()
{
    if (m_superWndProc)
        UnsubclassWindow();
    else if (m_hWnd && FromHandlePermanent(m_hWnd) == this)
        ReleaseHandle();
}

void CWnd::SetDlgItemText(int id, const char* text)
{
    if (m_hWnd)
        ::SetDlgItemTextA(m_hWnd, id, text);
}

void CWnd::GetDlgItemText(int id, CString& text) const
{
    HWND item = GetDlgItem(id);
    if (!item) {
        text.Empty();
        return;
    }
    int length = ::GetWindowTextLengthA(item);
    char* buffer = text.GetBuffer(length + 1);
    int got = ::GetWindowTextA(item, buffer, length + 1);
    text.ReleaseBuffer(got > 0 ? got : 0);
}

void CWnd::GetClientRect(RECT* rect) const
{
    if (!m_hWnd || !::GetClientRect(m_hWnd, rect))
        ::SetRectEmpty(rect);
}

BOOL CWnd::OnWndMsg(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result))
        return result;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_superWndProc)
        return ::CallWindowProcA(m_superWndProc, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    return window ? static_cast<CWnd*>(::GetPropA(window, kBoundObjectProp)) : nullptr;
}

void CWnd::BindHandle(HWND window)
{
    m_hWnd = window;
    ::SetPropA(window, kBoundObjectProp, this);
}

void CWnd::ReleaseHandle()
{
    if (m_hWnd)
        ::RemovePropA(m_hWnd, kBoundObjectProp);
    m_hWnd = nullptr;
}

BOOL CWnd::SubclassWindow(HWND window)
{
    if (!window || m_hWnd || !::IsWindow(window) || FromHandlePermanent(window))
        return FALSE;
    BindHandle(window);
    auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)));
    if (!previous) {
        ReleaseHandle();
        return FALSE;
    }
    m_superWndProc = previous;
    ::SetPropA(window, kSuperProcProp, reinterpret_cast<HANDLE>(previous));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent || !parent->m_hWnd)
        return FALSE;
    return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow()
{
    HWND window = m_hWnd;
    if (!window || !m_superWndProc)
        return nullptr;
    // Put the original procedure back only if ours is still the one in place;
    // otherwise the window keeps chaining to it through the property.
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(window, GWLP_WNDPROC)) == &CWnd::SubclassProc) {
        ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superWndProc));
        ::RemovePropA(window, kSuperProcProp);
    }
    m_superWndProc = nullptr;
    ReleaseHandle();
    return window;
}

LRESULT CALLBACK CWnd::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* bound = FromHandlePermanent(window);
    if (!bound) {
        auto super = reinterpret_cast<WNDPROC>(::GetPropA(window, kSuperProcProp));
        if (message == WM_NCDESTROY)
            ::RemovePropA(window, kSuperProcProp);
        return super ? ::CallWindowProcA(super, window, message, wParam, lParam)
                     : ::DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        WNDPROC super = bound->m_superWndProc;
        bound->UnsubclassWindow();
        LRESULT result = ::CallWindowProcA(super, window, message, wParam, lParam);
        bound->PostNcDestroy();
        return result;
    }
    return bound->WindowProc(message, wParam, lParam);
}
