#include "launcher/progress/OrbwusbDlg.h"

#include "classlib/WinApp.h"
#include "launcher/resource.h"

namespace {

const COLORREF kBarStartColor = RGB(177, 206, 222);
const COLORREF kBarEndColor = RGB(12, 48, 88);

}  // namespace

COrbwusbDlg::COrbwusbDlg(CWnd* parent)
    : CDialog(IDD, parent),
      m_strStatus(""),
      m_hIcon(::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME)))
{
}

// Icons from LoadIcon are shared resources of the module and are not destroyed.
COrbwusbDlg::~COrbwusbDlg() = default;

void COrbwusbDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS, m_progress);
    DDX_Text(dx, IDC_STATUS, m_strStatus);
}

BOOL COrbwusbDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    m_progress.SetStartColor(kBarStartColor);
    m_progress.SetEndColor(kBarEndColor);
    m_progress.ShowPercent(FALSE);
    return TRUE;
}

void COrbwusbDlg::SetStatusText(CString text)
{
    m_strStatus = text;
    UpdateData(FALSE);
    // The run dispatches no messages between its steps, so parts of the window
    // still waiting for their first paint (the splash) are painted here, at
    // once; no other message is handled.
    if (m_hWnd)
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Drawing may wait in a buffer until the thread next looks at its
    // messages (Wine's window surfaces do); push it to the screen now.
    ::GdiFlush();
}

void COrbwusbDlg::SetProgress(UINT value)
{
    if (value <= 100) {
        m_progress.SetPos(static_cast<int>(value));
        ::GdiFlush();
    }
}

BOOL COrbwusbDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_SYSCOMMAND:
        // No commands of our own: every system command goes to the default handling.
        return FALSE;
    case WM_PAINT:
        if (OnPaint()) {
            *result = 0;
            return TRUE;
        }
        return FALSE;
    case WM_QUERYDRAGICON:
        *result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
        return TRUE;
    case WM_DESTROY:
        ReleaseSplashPicture();
        break;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

BOOL COrbwusbDlg::OnPaint()
{
    if (!IsIconic())
        return FALSE;
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int iconWidth = ::GetSystemMetrics(SM_CXICON);
    int iconHeight = ::GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(&client);
    int x = (client.right - client.left - iconWidth + 1) / 2;
    int y = (client.bottom - client.top - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
    return TRUE;
}

HCURSOR COrbwusbDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void COrbwusbDlg::ReleaseSplashPicture()
{
    // The splash static loads its bitmap from the template. Windows deletes such a picture
    // with the control, Wine's static control never does; taken out with STM_SETIMAGE it
    // is ours on both, and deleted once.
    for (HWND child = ::GetWindow(GetSafeHwnd(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char className[16] = {0};
        ::GetClassNameA(child, className, sizeof(className));
        if (lstrcmpiA(className, "Static") != 0 || (::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP)
            continue;
        HGDIOBJ picture = reinterpret_cast<HGDIOBJ>(::SendMessageA(child, STM_SETIMAGE, IMAGE_BITMAP, 0));
        if (picture)
            ::DeleteObject(picture);
    }
}
