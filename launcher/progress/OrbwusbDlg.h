#pragma once
// COrbwusbDlg: the launcher's progress window for U3 runs: splash picture,
// a fixed caption line, one status line and a gradient progress bar. It only
// displays; its OK and cancel buttons are never visible. It is created
// modeless from template 102 on a thread of its own (CProgressWindowThread),
// which pushes the run's texts and positions into it and destroys it at the end.
#include <windows.h>

#include "classlib/Dialog.h"
#include "classlib/String.h"
#include "launcher/progress/GradientProgressCtrl.h"
#include "launcher/resource.h"

class COrbwusbDlg : public CDialog {
public:
    enum { IDD = IDD_ORBWUSB_DIALOG };

    explicit COrbwusbDlg(CWnd* parent = nullptr);
    ~COrbwusbDlg() override;

    // Shows the text in the status line (control 1001) and paints what of the
    // window is waiting for paint. Only while the window exists.
    void SetStatusText(CString text);
    // Moves the bar to value (0..100); a larger value is ignored.
    void SetProgress(UINT value);

    BOOL OnInitDialog() override;

    // For tests: the bar and the status text as the dialog holds them.
    const CGradientProgressCtrl& ProgressBar() const { return m_progress; }
    const CString& StatusText() const { return m_strStatus; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnPaint();            // FALSE: painting left to the dialog default
    HCURSOR OnQueryDragIcon();
    // Deletes the bitmap the splash picture's static control loaded from the template.
    void ReleaseSplashPicture();

private:
    CGradientProgressCtrl m_progress;
    CString m_strStatus;
    HICON m_hIcon;
};
