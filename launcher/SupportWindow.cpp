#include "launcher/SupportWindow.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/IncidentLog.h"
#include "launcher/OrbwusbNames.h"
#include "launcher/resource.h"
#include "registry/TextEncoding.h"

namespace {

// A list of differences longer than this is cut in the window (the report
// holds them all).
constexpr size_t kShownDifferences = 2000;

std::string Ansi(const std::string& utf8)
{
    return textencoding::Utf8ToAnsi(CString(utf8)).str();
}

}  // namespace

CSupportWindow::CSupportWindow(const std::string& dataPath, const std::string& driveId, BoxFunction box)
    : CDialog(IDD_SUPPORT_DIALOG), m_dataPath(dataPath), m_driveId(driveId), m_box(std::move(box))
{
    m_icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

BOOL CSupportWindow::OnInitDialog()
{
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    const int tabs[] = {40, 120};
    ::SendMessageA(GetDlgItem(IDC_SUPPORT_SNAPSHOTS), LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs));
    const int diffTabs[] = {52, 130, 200, 340};
    ::SendMessageA(GetDlgItem(IDC_SUPPORT_DIFFERENCES), LB_SETTABSTOPS, 4, reinterpret_cast<LPARAM>(diffTabs));
    const int logTabs[] = {84, 124, 196};
    ::SendMessageA(GetDlgItem(IDC_SUPPORT_LOG), LB_SETTABSTOPS, 3, reinterpret_cast<LPARAM>(logTabs));
    for (int id : {IDC_SUPPORT_SNAPSHOTS, IDC_SUPPORT_DIFFERENCES, IDC_SUPPORT_LOG})
        ::SendMessageA(GetDlgItem(id), LB_SETHORIZONTALEXTENT, 2400, 0);
    AddKernelGenerationPanel();
    RefreshKernelGeneration();
    // The first kept file, when there is one, shows its differences at once.
    Refresh(0);
    if (m_listing.snapshots.size() > 1 && m_listing.snapshots[1].role != support::SnapshotRole::Parked) {
        ::SendMessageA(GetDlgItem(IDC_SUPPORT_SNAPSHOTS), LB_SETCURSEL, 1, 0);
        ShowSelected();
    }
    return TRUE;
}

BOOL CSupportWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDC_SUPPORT_SNAPSHOTS && code == LBN_SELCHANGE) {
            ShowSelected();
            return TRUE;
        }
        if (id == IDC_SUPPORT_RESTORE && code == BN_CLICKED) {
            RestoreSelected();
            return TRUE;
        }
        if (id == IDC_SUPPORT_TAKE_OVER && code == BN_CLICKED) {
            TakeOverSelected();
            return TRUE;
        }
        if (id == IDC_SUPPORT_HBCI_RESTORE && code == BN_CLICKED) {
            RestoreKernelSelected();
            return TRUE;
        }
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CSupportWindow::SetText(int id, const std::string& utf8)
{
    ::SetWindowTextA(GetDlgItem(id), Ansi(utf8).c_str());
}

void CSupportWindow::AddLine(int id, const std::string& utf8)
{
    ::SendMessageA(GetDlgItem(id), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Ansi(utf8).c_str()));
}

void CSupportWindow::Refresh(int select)
{
    m_listing = support::ListSnapshots(m_dataPath, m_driveId);
    HWND list = GetDlgItem(IDC_SUPPORT_SNAPSHOTS);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const support::CSnapshotInfo& info : m_listing.snapshots) {
        std::string line = info.name + "\t" + info.written + "\t" + support::RoleText(info.role);
        AddLine(IDC_SUPPORT_SNAPSHOTS, line);
    }
    for (const std::string& folder : m_listing.kernelKept)
        AddLine(IDC_SUPPORT_SNAPSHOTS, textencoding::AnsiToUtf8(CString(orbnames::kSupportKernelKept)).str() +
                                           textencoding::AnsiToUtf8(CString(folder)).str());
    ::SendMessageA(list, LB_SETCURSEL, select, 0);

    HWND log = GetDlgItem(IDC_SUPPORT_LOG);
    ::SendMessageA(log, LB_RESETCONTENT, 0, 0);
    const std::vector<std::string> lines = incidentlog::ReadLines(m_dataPath);
    if (lines.empty())
        AddLine(IDC_SUPPORT_LOG, textencoding::AnsiToUtf8(CString(orbnames::kSupportLogEmpty)).str());
    for (const std::string& line : lines)
        AddLine(IDC_SUPPORT_LOG, line);
    ::SendMessageA(log, LB_SETTOPINDEX, lines.empty() ? 0 : lines.size() - 1, 0);
    ShowSelected();
}

const support::CSnapshotInfo* CSupportWindow::Selected() const
{
    const LRESULT index = ::SendMessageA(GetDlgItem(IDC_SUPPORT_SNAPSHOTS), LB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<size_t>(index) >= m_listing.snapshots.size())
        return nullptr;
    return &m_listing.snapshots[static_cast<size_t>(index)];
}

void CSupportWindow::ShowSelected()
{
    const support::CSnapshotInfo* info = Selected();
    HWND differences = GetDlgItem(IDC_SUPPORT_DIFFERENCES);
    ::SendMessageA(differences, LB_RESETCONTENT, 0, 0);
    m_diffIdentities.clear();
    const bool changeable = info && info->role != support::SnapshotRole::Current &&
                            info->role != support::SnapshotRole::Parked &&
                            info->summary.health == snapshotcompare::SnapshotHealth::Whole;
    ::EnableWindow(GetDlgItem(IDC_SUPPORT_RESTORE), changeable);
    ::EnableWindow(GetDlgItem(IDC_SUPPORT_TAKE_OVER),
                   changeable && info->counts.added + info->counts.changed > 0 && !info->summary.orderUnexpected);
    if (!info) {
        SetText(IDC_SUPPORT_DESCRIPTION, std::string());
        return;
    }
    SetText(IDC_SUPPORT_DESCRIPTION, info->name + ": " + support::RoleText(info->role) + "\r\n" +
                                         support::CountsText(*info));
    if (info->path.empty() || info->role == support::SnapshotRole::Current || !info->counts.Differs())
        return;
    size_t shown = 0, more = 0;
    ::SendMessageA(differences, WM_SETREDRAW, FALSE, 0);
    support::Differences(m_dataPath, info->name, [&](const snapshotcompare::CValueDiff& diff) {
        if (shown == kShownDifferences) {
            ++more;
            return;
        }
        ++shown;
        AddLine(IDC_SUPPORT_DIFFERENCES, support::DiffLine(diff));
        m_diffIdentities.push_back(diff.kind == snapshotcompare::DiffKind::Missing ? std::string() : diff.Identity());
    });
    if (more)
        AddLine(IDC_SUPPORT_DIFFERENCES, "... +" + std::to_string(more));
    ::SendMessageA(differences, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(differences, nullptr, TRUE);
}

void CSupportWindow::RestoreSelected()
{
    const support::CSnapshotInfo* info = Selected();
    if (!info)
        return;
    const std::string name = info->name;
    const int index = static_cast<int>(info - m_listing.snapshots.data());
    if (support::SessionConfiguredHere(m_driveId)) {
        m_box(orbnames::kSupportSessionConfigured, MB_OK | MB_ICONINFORMATION);
        return;
    }
    char question[512];
    std::snprintf(question, sizeof(question), orbnames::kSupportConfirmRestore, name.c_str(), name.c_str());
    if (m_box(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    const support::SupportResult result = support::Restore(m_dataPath, m_driveId, name);
    if (result == support::SupportResult::SessionConfigured)
        m_box(orbnames::kSupportSessionConfigured, MB_OK | MB_ICONINFORMATION);
    else if (result != support::SupportResult::Done)
        m_box(orbnames::kSupportFailed, MB_OK | MB_ICONERROR);
    Refresh(index);
}

void CSupportWindow::TakeOverSelected()
{
    const support::CSnapshotInfo* info = Selected();
    if (!info)
        return;
    const std::string name = info->name;
    const int index = static_cast<int>(info - m_listing.snapshots.data());
    if (support::SessionConfiguredHere(m_driveId)) {
        m_box(orbnames::kSupportSessionConfigured, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The selected lines, or every added and changed value when none is selected.
    std::vector<std::string> chosen;
    HWND differences = GetDlgItem(IDC_SUPPORT_DIFFERENCES);
    const LRESULT count = ::SendMessageA(differences, LB_GETSELCOUNT, 0, 0);
    if (count > 0) {
        std::vector<int> lines(static_cast<size_t>(count));
        ::SendMessageA(differences, LB_GETSELITEMS, count, reinterpret_cast<LPARAM>(lines.data()));
        for (int line : lines) {
            if (line >= 0 && static_cast<size_t>(line) < m_diffIdentities.size() && !m_diffIdentities[line].empty())
                chosen.push_back(m_diffIdentities[line]);
        }
        if (chosen.empty())
            return;   // only missing values selected: nothing to take
    }
    const long long offered = chosen.empty() ? info->counts.added + info->counts.changed
                                             : static_cast<long long>(chosen.size());
    char question[512];
    std::snprintf(question, sizeof(question), orbnames::kSupportConfirmMerge, static_cast<int>(offered), name.c_str());
    if (m_box(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    long long taken = 0;
    const support::SupportResult result = support::Merge(m_dataPath, m_driveId, name, chosen, taken);
    if (result == support::SupportResult::SessionConfigured)
        m_box(orbnames::kSupportSessionConfigured, MB_OK | MB_ICONINFORMATION);
    else if (result == support::SupportResult::NothingToTake)
        m_box(orbnames::kSupportNothingToTake + name, MB_OK | MB_ICONINFORMATION);
    else if (result == support::SupportResult::CannotMerge)
        m_box(orbnames::kSupportCannotMerge + name, MB_OK | MB_ICONERROR);
    else if (result != support::SupportResult::Done)
        m_box(orbnames::kSupportFailed, MB_OK | MB_ICONERROR);
    Refresh(index);
}

// ---- the previous generation of the HBCI kernel data

void CSupportWindow::AddKernelGenerationPanel()
{
    // In dialog units, like the template: the label with the button beside it, the list below.
    RECT panel = {5, 0, 393, 54};
    RECT label = {0, 3, 240, 11}, button = {248, 0, 388, 14}, list = {0, 16, 388, 50};
    for (RECT* rect : {&panel, &label, &list, &button})
        MapDialogRect(m_hWnd, rect);
    const int height = panel.bottom - panel.top;
    // The window grows by the panel; the row of buttons moves below it.
    // It stays on the screen: moved up as far as its growth needs.
    RECT window, work;
    ::GetWindowRect(m_hWnd, &window);
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        work = window;
    const int windowHeight = window.bottom - window.top + height;
    const int y = std::max<int>(work.top, std::min<int>(window.top, work.bottom - windowHeight));
    ::SetWindowPos(m_hWnd, nullptr, window.left, y, window.right - window.left, windowHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    int top = 0;
    for (int id : {IDC_SUPPORT_RESTORE, IDC_SUPPORT_TAKE_OVER, IDCANCEL}) {
        HWND control = GetDlgItem(id);
        RECT rect;
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        top = rect.top;
        ::SetWindowPos(control, nullptr, rect.left, rect.top + height, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    const HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
    struct Part {
        const char* cls;
        const char* text;
        DWORD style;
        DWORD exStyle;
        int id;
        const RECT* at;
    };
    const Part parts[] = {
        {"STATIC", orbnames::kSupportHbciLabel, SS_LEFT, 0, IDC_SUPPORT_LABEL_HBCI, &label},
        {"LISTBOX", "", LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
                            WS_HSCROLL | WS_TABSTOP,
         WS_EX_CLIENTEDGE, IDC_SUPPORT_HBCI_LIST, &list},
        {"BUTTON", orbnames::kSupportHbciButton, BS_PUSHBUTTON | WS_TABSTOP, 0, IDC_SUPPORT_HBCI_RESTORE, &button},
    };
    // In the tab order after the log, before the row of buttons.
    HWND after = GetDlgItem(IDC_SUPPORT_LOG);
    for (const Part& part : parts) {
        HWND control = ::CreateWindowExA(part.exStyle, part.cls, part.text, WS_CHILD | WS_VISIBLE | part.style,
                                         panel.left + part.at->left, top + part.at->top, part.at->right - part.at->left,
                                         part.at->bottom - part.at->top, m_hWnd,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(part.id)),
                                         GetModuleHandleA(nullptr), nullptr);
        ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        ::SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = control;
    }
    const int tabs[] = {120, 160};
    ::SendMessageA(GetDlgItem(IDC_SUPPORT_HBCI_LIST), LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs));
    ::SendMessageA(GetDlgItem(IDC_SUPPORT_HBCI_LIST), LB_SETHORIZONTALEXTENT, 1600, 0);
}

void CSupportWindow::RefreshKernelGeneration()
{
    m_kernelFiles = support::KernelGenerationFiles(m_dataPath);
    HWND list = GetDlgItem(IDC_SUPPORT_HBCI_LIST);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const support::CKernelGenerationInfo& info : m_kernelFiles)
        AddLine(IDC_SUPPORT_HBCI_LIST, support::KernelGenerationLine(info));
    if (m_kernelFiles.empty())
        AddLine(IDC_SUPPORT_HBCI_LIST, textencoding::AnsiToUtf8(CString(orbnames::kSupportHbciNone)).str());
    ::EnableWindow(list, !m_kernelFiles.empty());
    ::EnableWindow(GetDlgItem(IDC_SUPPORT_HBCI_RESTORE), !m_kernelFiles.empty());
}

void CSupportWindow::RestoreKernelSelected()
{
    if (m_kernelFiles.empty())
        return;
    if (support::SessionConfiguredHere(m_driveId)) {
        m_box(orbnames::kSupportSessionConfigured, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The selected lines, or every file when none is selected.
    std::vector<std::string> chosen;
    HWND list = GetDlgItem(IDC_SUPPORT_HBCI_LIST);
    const LRESULT count = ::SendMessageA(list, LB_GETSELCOUNT, 0, 0);
    if (count > 0) {
        std::vector<int> lines(static_cast<size_t>(count));
        ::SendMessageA(list, LB_GETSELITEMS, count, reinterpret_cast<LPARAM>(lines.data()));
        for (int line : lines) {
            if (line >= 0 && static_cast<size_t>(line) < m_kernelFiles.size())
                chosen.push_back(m_kernelFiles[static_cast<size_t>(line)].name);
        }
    }
    const std::vector<std::string> named = [&] {
        if (!chosen.empty())
            return chosen;
        std::vector<std::string> all;
        for (const support::CKernelGenerationInfo& info : m_kernelFiles)
            all.push_back(info.name);
        return all;
    }();
    std::string names;
    for (size_t i = 0; i < named.size() && i < 20; ++i)
        names += named[i] + "\n";
    if (named.size() > 20)
        names += "... +" + std::to_string(named.size() - 20) + "\n";
    std::string question(names.size() + 1024, '\0');
    if (named.size() == 1)
        std::snprintf(&question[0], question.size(), orbnames::kSupportHbciConfirmOne, named.front().c_str());
    else
        std::snprintf(&question[0], question.size(), orbnames::kSupportHbciConfirmMany, static_cast<int>(named.size()),
                      names.c_str());
    question.resize(std::strlen(question.c_str()));
    if (m_box(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    std::vector<std::string> restored;
    switch (support::RestoreKernelFiles(m_dataPath, m_driveId, chosen, restored)) {
    case support::SupportResult::Done: break;
    case support::SupportResult::SessionConfigured:
        m_box(orbnames::kSupportSessionConfigured, MB_OK | MB_ICONINFORMATION);
        break;
    case support::SupportResult::NothingToTake: m_box(orbnames::kSupportHbciNothing, MB_OK | MB_ICONINFORMATION); break;
    case support::SupportResult::Failed: m_box(orbnames::kSupportHbciFailed, MB_OK | MB_ICONERROR); break;
    default: m_box(orbnames::kSupportHbciUnknown + named.front(), MB_OK | MB_ICONERROR); break;
    }
    const LRESULT selected = ::SendMessageA(GetDlgItem(IDC_SUPPORT_SNAPSHOTS), LB_GETCURSEL, 0, 0);
    Refresh(selected < 0 ? 0 : static_cast<int>(selected));   // the log has a line more
    RefreshKernelGeneration();
}
