#include "classlib/Dialog.h"

#include "classlib/WinApp.h"

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog()
{
    // Only the base part is left here, so the last messages reach CDialog's handlers.
    if (m_hWnd)
        ::DestroyWindow(m_hWnd);
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    if (m_hWnd)
        return FALSE;
    m_templateId = templateId;
    m_parent = parent;
    m_modal = false;
    AfxEnsureCommonControls();   // a template may name any of them
    HWND window = ::CreateDialogParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(templateId),
                                       parent ? parent->m_hWnd : nullptr, &CDialog::DialogProc,
                                       reinterpret_cast<LPARAM>(this));
    // A dialog that ended itself inside WM_INITDIALOG is gone again.
    return window != nullptr && m_hWnd == window;
}

INT_PTR CDialog::DoModal()
{
    if (m_hWnd)
        return -1;
    m_modal = true;
    AfxEnsureCommonControls();
    INT_PTR result = ::DialogBoxParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(m_templateId),
                                       m_parent ? m_parent->m_hWnd : nullptr, &CDialog::DialogProc,
                                       reinterpret_cast<LPARAM>(this));
    m_modal = false;
    return result;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    if (!m_hWnd)
        return FALSE;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

void CDialog::EndDialog(int result)
{
    if (!m_hWnd)
        return;
    if (m_modal)
        ::EndDialog(m_hWnd, result);
    else
        ::ShowWindow(m_hWnd, SW_HIDE);
}

void CDialog::GotoDlgCtrl(HWND control)
{
    if (m_hWnd && control)
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_INITDIALOG:
        *result = OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        // Buttons, Enter and Escape arrive as BN_CLICKED (0) or as menu/accelerator commands.
        if (HIWORD(wParam) == BN_CLICKED || lParam == 0) {
            if (LOWORD(wParam) == IDOK) {
                OnOK();
                *result = 0;
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
                *result = 0;
                return TRUE;
            }
        }
        break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<CDialog*>(lParam);
        dialog->BindHandle(window);
    } else {
        // Only dialogs made here use this procedure, so the bound object is a CDialog.
        dialog = static_cast<CDialog*>(FromHandlePermanent(window));
    }
    if (!dialog)
        return FALSE;   // messages before WM_INITDIALOG
    if (message == WM_NCDESTROY) {
        dialog->ReleaseHandle();
        dialog->PostNcDestroy();
        return FALSE;
    }

    LRESULT result = 0;
    if (!dialog->OnWndMsg(message, wParam, lParam, &result))
        return FALSE;
    switch (message) {
    // These return their result directly instead of through DWLP_MSGRESULT.
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
        return static_cast<INT_PTR>(result);
    default:
        ::SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
        return TRUE;
    }
}
