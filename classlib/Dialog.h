#pragma once
// CDialog: a dialog window built from a dialog template in the program's
// resources, either modeless (Create) or modal (DoModal), with data exchange
// between its controls and members (UpdateData -> DoDataExchange).
//
// The object owns the window it creates: the destructor destroys a window that
// is still open. Messages reach OnWndMsg; CDialog handles WM_INITDIALOG
// (OnInitDialog) and the IDOK/IDCANCEL commands (OnOK/OnCancel). A derived
// class's OnWndMsg returns FALSE for a message it leaves to the default dialog
// handling.
#include <windows.h>

#include "classlib/DataExchange.h"
#include "classlib/Wnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
    ~CDialog() override;

    // Modeless: creates the window from the template; TRUE when it exists.
    // The template's visible style decides whether it shows at once.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Modal: runs the dialog until EndDialog and returns its result, or -1 when
    // the window could not be created.
    virtual INT_PTR DoModal();

    // Runs DoDataExchange: FALSE fills the controls from the members, TRUE
    // reads them back. Returns FALSE when an exchange or a check failed; the
    // exchanges after a failed one are skipped.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // Ends a modal dialog with the result; a modeless one is only hidden.
    void EndDialog(int result);
    // Moves the focus to a control the way the dialog manager does.
    void GotoDlgCtrl(HWND control);

    virtual BOOL OnInitDialog();   // runs UpdateData(FALSE); TRUE: default focus

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnOK();       // UpdateData(TRUE), then EndDialog(IDOK) when it succeeded
    virtual void OnCancel();   // EndDialog(IDCANCEL)

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    UINT m_templateId;
    CWnd* m_parent;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool m_modal = false;
};
