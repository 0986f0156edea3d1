#include "banksetup/LoksetDlg.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "banksetup/LoksetNames.h"
#include "banksetup/RegistryWriter.h"
#include "banksetup/Resource.h"
#include "classlib/Gdi.h"
#include "classlib/MessageBox.h"
#include "classlib/WinApp.h"

using namespace lokset;

namespace {

const int kBlzLength = 8;
const int kSmallestBlz = 10000000;
const int kLargestBlz = 99999999;

// The clipboard's text; "" when there is none.
std::string ClipboardText(HWND owner)
{
    std::string text;
    if (!OpenClipboard(owner))
        return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* locked = static_cast<const char*>(GlobalLock(data))) {
            text = locked;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

bool IsBlzSeparator(char c)
{
    return c != '\0' && std::strchr(kBlzSeparators, c) != nullptr;
}

}  // namespace

std::string CLoksetDlg::WithoutSeparators(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (!IsBlzSeparator(c))
            digits += c;
    }
    return digits;
}

BOOL CBlzEdit::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // A separator typed between the digits is dropped, not refused: the code
    // as it stands on a letter can be typed as it stands.
    if (message == WM_CHAR && wParam < 0x100 && IsBlzSeparator(static_cast<char>(wParam))) {
        *result = 0;
        return TRUE;
    }
    if (message != WM_PASTE)
        return CEdit::OnWndMsg(message, wParam, lParam, result);
    const std::string pasted = CLoksetDlg::WithoutSeparators(ClipboardText(m_hWnd));
    CString current;
    GetWindowText(current);
    const std::string text = static_cast<const char*>(current);
    int start = 0, end = 0;
    GetSel(start, end);
    start = std::min(std::max(start, 0), static_cast<int>(text.size()));
    end = std::min(std::max(end, start), static_cast<int>(text.size()));
    const std::string after = text.substr(0, start) + pasted + text.substr(end);
    const bool digits = !pasted.empty() && pasted.find_first_not_of("0123456789") == std::string::npos;
    if (digits && after.size() <= static_cast<size_t>(kBlzLength)) {
        ReplaceSel(pasted.c_str(), TRUE);
    } else if (!pasted.empty()) {
        ShowMessageBox(::GetParent(m_hWnd), kInvalidBlzText, kInvalidBlzCaption, MB_OK | MB_ICONINFORMATION);
        SetFocus();
        SetSel(0, -1);
    }
    *result = 0;
    return TRUE;
}

CLoksetDlg::CLoksetDlg(CWnd* parent)
    : CDialog(IDD_LOKSET_DIALOG, parent),
      m_hIcon(::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME)))
{
}

CLoksetDlg::~CLoksetDlg() = default;

void CLoksetDlg::SetBlz(CString text)
{
    if (IsValidBlz(text))
        m_blz = text;
}

bool CLoksetDlg::IsValidBlz(CString text)
{
    // With exactly eight characters, only eight digits without a leading 0
    // reach the range: a sign or blank leaves room for seven digits at most.
    if (text.GetLength() != kBlzLength)
        return false;
    const int value = atoi(text);
    return value > kSmallestBlz - 1 && value <= kLargestBlz;
}

bool CLoksetDlg::WriteBlz(CString text)
{
    return CRegistryWriter::WriteString(HKEY_CURRENT_USER, kBankKey, kBankCodeValue, text.str());
}

void CLoksetDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_confirmButton);
    DDX_Control(dx, IDC_BLZ, m_blzField);
    DDX_Text(dx, IDC_BLZ, m_blz);
    DDV_MaxChars(dx, m_blz, kBlzLength);
}

BOOL CLoksetDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_PAINT:
        if (IsIconic()) {
            OnPaint();
            *result = 0;
            return TRUE;
        }
        break;
    case WM_QUERYDRAGICON:
        *result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

BOOL CLoksetDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    // A preset code only needs confirming, so Enter should press "Setup fortsetzen".
    if (!m_blz.IsEmpty())
        GotoDlgCtrl(m_confirmButton.m_hWnd);
    else
        GotoDlgCtrl(m_blzField.m_hWnd);
    return FALSE;
}

void CLoksetDlg::OnOK()
{
    UpdateData(TRUE);
    m_blz = WithoutSeparators(m_blz.str()).c_str();
    if (IsValidBlz(m_blz)) {
        WriteBlz(m_blz);
        CDialog::EndDialog(IDOK);
        return;
    }
    MessageBox(kInvalidBlzText, kInvalidBlzCaption, MB_OK | MB_ICONINFORMATION);
    m_blzField.SetFocus();
    m_blzField.SetSel(0, -1);
}

void CLoksetDlg::OnCancel()
{
    WriteBlz(kCancelledBlz);
    CDialog::OnCancel();
}

void CLoksetDlg::OnPaint()
{
    // Only reached while minimised: the icon stands for the window.
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client;
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int x = (width - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (height - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CLoksetDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}
