#include "launcher/SupportWindow.h"

#include <windows.h>

#include <cstdio>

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

CSupportWindow::CSupportWindow(const std::string& dataPath, const std::string& driveId, const std::string& notice,
                               BoxFunction box)
    : CDialog(IDD_SUPPORT_DIALOG), m_dataPath(dataPath), m_driveId(driveId), m_notice(notice), m_box(std::move(box))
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
    // The window always says which folder it shows; without the drive's settings
    // it says that instead of listing what is not there.
    ::SetWindowTextA(GetDlgItem(IDC_SUPPORT_FOLDER),
                     (orbnames::kSupportFolderShown + (m_dataPath.empty() ? std::string("-") : m_dataPath)).c_str());
    if (!m_notice.empty()) {
        ::SetWindowTextA(GetDlgItem(IDC_SUPPORT_DESCRIPTION), m_notice.c_str());
        for (int id : {IDC_SUPPORT_RESTORE, IDC_SUPPORT_TAKE_OVER})
            ::EnableWindow(GetDlgItem(id), FALSE);
        const std::vector<std::string> lines = incidentlog::ReadLines(m_dataPath);
        for (const std::string& line : lines)
            AddLine(IDC_SUPPORT_LOG, line);
        if (lines.empty())
            AddLine(IDC_SUPPORT_LOG, textencoding::AnsiToUtf8(CString(orbnames::kSupportLogEmpty)).str());
        return TRUE;
    }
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
        if (id == IDC_SUPPORT_SET_ASIDE && code == BN_CLICKED) {
            SetAsideSelected();
            return TRUE;
        }
    }
    // Del on a kept file sets it aside, as its button does.
    if (message == WM_VKEYTOITEM && reinterpret_cast<HWND>(lParam) == GetDlgItem(IDC_SUPPORT_SNAPSHOTS)) {
        if (LOWORD(wParam) == VK_DELETE && ::IsWindowEnabled(GetDlgItem(IDC_SUPPORT_SET_ASIDE))) {
            SetAsideSelected();
            *result = -2;
        } else {
            *result = -1;
        }
        return TRUE;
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
                            info->role != support::SnapshotRole::SetAside &&
                            info->summary.health == snapshotcompare::SnapshotHealth::Whole;
    ::EnableWindow(GetDlgItem(IDC_SUPPORT_RESTORE), changeable);
    ::EnableWindow(GetDlgItem(IDC_SUPPORT_TAKE_OVER),
                   changeable && info->role != support::SnapshotRole::SetAside &&
                       info->counts.added + info->counts.changed > 0 && !info->summary.orderUnexpected);
    // A set-aside file is put back; every other kept file may be set aside.
    const bool aside = info && info->role == support::SnapshotRole::SetAside;
    ::SetWindowTextA(GetDlgItem(IDC_SUPPORT_SET_ASIDE), aside ? orbnames::kSupportButtonPutBack
                                                              : orbnames::kSupportButtonSetAside);
    ::EnableWindow(GetDlgItem(IDC_SUPPORT_SET_ASIDE), info && info->role != support::SnapshotRole::Current &&
                                                          info->role != support::SnapshotRole::Parked);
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
    char question[1024];
    if (info->onEmptyKey) {
        // Restoring it would drop what the session never had: say how much, and
        // offer what support most likely wants instead.
        const long long inSnapshot = m_listing.snapshots.front().summary.compared;
        const long long offered = info->counts.added + info->counts.changed;
        std::snprintf(question, sizeof(question), orbnames::kSupportConfirmPartialRestore, name.c_str(),
                      static_cast<int>(info->counts.missing), static_cast<int>(inSnapshot), name.c_str(), name.c_str(),
                      static_cast<int>(offered), name.c_str());
        const int answer = m_box(question, MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON1);
        if (answer == IDYES) {
            TakeOverAll(index);
            return;
        }
        if (answer != IDNO)
            return;
    } else {
        std::snprintf(question, sizeof(question), orbnames::kSupportConfirmRestore, name.c_str(), name.c_str());
        if (m_box(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
    }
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
    if (m_box(MergeQuestion(offered, name), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    MergeAndTell(index, name, chosen);
}

std::string CSupportWindow::MergeQuestion(long long offered, const std::string& name) const
{
    // Every file the take-over touches, and what happens to it.
    char text[1024];
    if (offered == 1)
        std::snprintf(text, sizeof(text), orbnames::kSupportConfirmMergeOne, name.c_str());
    else
        std::snprintf(text, sizeof(text), orbnames::kSupportConfirmMerge, static_cast<int>(offered), name.c_str());
    std::string question = text;
    if (support::MergeSetsPreviousAside(m_dataPath)) {
        std::snprintf(text, sizeof(text), orbnames::kSupportConfirmMergeOldAside,
                      support::SetAsideName(m_dataPath, orbnames::kPreviousSnapshotFileName).c_str());
        question += text;
    }
    std::snprintf(text, sizeof(text), orbnames::kSupportConfirmMergeKeptStays, name.c_str());
    return question + text;
}

void CSupportWindow::SetAsideSelected()
{
    const support::CSnapshotInfo* info = Selected();
    if (!info || info->role == support::SnapshotRole::Current || info->role == support::SnapshotRole::Parked)
        return;
    const std::string name = info->name;
    const int index = static_cast<int>(info - m_listing.snapshots.data());
    char question[1024];
    std::string done;
    support::SupportResult result;
    if (info->role == support::SnapshotRole::SetAside) {
        const std::string file = name.substr(name.find('\\') + 1);
        std::snprintf(question, sizeof(question), orbnames::kSupportConfirmPutBack, name.c_str(),
                      file.substr(0, file.find(' ')).c_str());
        if (m_box(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
        result = support::PutBack(m_dataPath, name, done);
    } else {
        std::snprintf(question, sizeof(question), orbnames::kSupportConfirmSetAside, name.c_str(),
                      support::SetAsideName(m_dataPath, name).c_str());
        if (m_box(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
        result = support::SetAside(m_dataPath, name, done);
    }
    if (result == support::SupportResult::PlaceTaken)
        m_box(orbnames::kSupportPlaceTaken + name, MB_OK | MB_ICONINFORMATION);
    else if (result != support::SupportResult::Done)
        m_box(orbnames::kSupportFailed, MB_OK | MB_ICONERROR);
    Refresh(index);
    // The file where it went, selected.
    for (size_t i = 0; i < m_listing.snapshots.size() && !done.empty(); ++i) {
        if (m_listing.snapshots[i].name == done) {
            ::SendMessageA(GetDlgItem(IDC_SUPPORT_SNAPSHOTS), LB_SETCURSEL, i, 0);
            ShowSelected();
        }
    }
}

void CSupportWindow::TakeOverAll(int index)
{
    MergeAndTell(index, m_listing.snapshots[static_cast<size_t>(index)].name, {});
}

void CSupportWindow::MergeAndTell(int index, const std::string& name, const std::vector<std::string>& chosen)
{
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

CSupportFolderChoice::CSupportFolderChoice(std::vector<std::string> folders)
    : CDialog(IDD_SUPPORT_CHOOSE), m_folders(std::move(folders))
{
}

BOOL CSupportFolderChoice::OnInitDialog()
{
    CDialog::OnInitDialog();
    ::SetWindowTextA(GetDlgItem(IDC_SUPPORT_CHOICE_TEXT), orbnames::kSupportChooseText);
    HWND list = GetDlgItem(IDC_SUPPORT_CHOICES);
    for (const std::string& folder : m_folders)
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    ::SendMessageA(list, LB_SETHORIZONTALEXTENT, 1200, 0);
    ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    GotoDlgCtrl(list);
    return FALSE;
}

BOOL CSupportFolderChoice::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_SUPPORT_CHOICES && HIWORD(wParam) == LBN_DBLCLK) {
        OnOK();
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CSupportFolderChoice::OnOK()
{
    const LRESULT index = ::SendMessageA(GetDlgItem(IDC_SUPPORT_CHOICES), LB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<size_t>(index) >= m_folders.size())
        return;
    m_chosen = m_folders[static_cast<size_t>(index)];
    EndDialog(IDOK);
}
