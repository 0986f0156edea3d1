#include "launcher/SupportWindow.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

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

std::string Utf8(const char* ansi)
{
    return textencoding::AnsiToUtf8(CString(ansi)).str();
}

struct Column {
    const char* title;
    int width;   // in dialog units
};

// The columns of the three lists; the report's lines hold the same pieces.
const Column kSnapshotColumns[] = {{"Name", 75}, {"Art", 95}, {"Datum", 80}, {"Schlüssel", 38},
                                   {"Werte", 30}, {"Zustand", 45}, {"Unterschiede zu reg.xml", 120}};
const Column kDifferenceColumns[] = {{"Schlüssel", 70}, {"Wert", 60}, {"In der gewählten Datei", 100},
                                     {"In reg.xml", 100}, {"Unterschied", 50}};
const Column kLogColumns[] = {{"Datum", 80}, {"PC", 40}, {"Aufgabe", 50}, {"Ereignis", 400}};
const Column kKernelColumns[] = {{"Datei", 110}, {"Änderung", 45}, {"Auf dem Laufwerk", 110},
                                 {"Vorige Generation", 110}};

// The snapshot list's date column, sorted by a click on its header.
constexpr int kDateColumn = 2;

template <size_t N>
void AddColumns(HWND window, HWND list, const Column (&columns)[N])
{
    ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (size_t i = 0; i < N; ++i) {
        RECT units = {0, 0, columns[i].width, 8};
        MapDialogRect(window, &units);
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(columns[i].title);
        column.cx = units.right;
        column.iSubItem = static_cast<int>(i);
        ::SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
}

// A row of UTF-8 cells; its item data is data.
void AddRow(HWND list, const std::vector<std::string>& cells, LPARAM data)
{
    const std::string first = cells.empty() ? std::string() : Ansi(cells[0]);
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<char*>(first.c_str());
    item.lParam = data;
    const int row = static_cast<int>(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (size_t i = 1; i < cells.size() && row >= 0; ++i) {
        const std::string text = Ansi(cells[i]);
        LVITEMA sub = {};
        sub.iSubItem = static_cast<int>(i);
        sub.pszText = const_cast<char*>(text.c_str());
        ::SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&sub));
    }
}

// The item data of the selected rows, in the list's order.
std::vector<LPARAM> SelectedData(HWND list)
{
    std::vector<LPARAM> data;
    for (int row = -1; (row = static_cast<int>(::SendMessageA(list, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0;) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        if (::SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
            data.push_back(item.lParam);
    }
    return data;
}

void SelectRow(HWND list, int row)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    ::SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
}

// The row whose item data is data, or -1.
int RowOf(HWND list, LPARAM data)
{
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = data;
    return static_cast<int>(::SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

// A control's place in the window's client area.
RECT PlaceOf(HWND window, HWND control)
{
    RECT rect = {};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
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
    AddColumns(m_hWnd, GetDlgItem(IDC_SUPPORT_SNAPSHOTS), kSnapshotColumns);
    AddColumns(m_hWnd, GetDlgItem(IDC_SUPPORT_DIFFERENCES), kDifferenceColumns);
    AddColumns(m_hWnd, GetDlgItem(IDC_SUPPORT_LOG), kLogColumns);
    AddColumns(m_hWnd, GetDlgItem(IDC_SUPPORT_HBCI_LIST), kKernelColumns);
    RememberLayout();
    // The window always says which folder it shows; without the drive's settings
    // it says that instead of listing what is not there.
    ::SetWindowTextA(GetDlgItem(IDC_SUPPORT_FOLDER),
                     (orbnames::kSupportFolderShown + (m_dataPath.empty() ? std::string("-") : m_dataPath)).c_str());
    if (!m_notice.empty()) {
        ::SetWindowTextA(GetDlgItem(IDC_SUPPORT_DESCRIPTION), m_notice.c_str());
        for (int id : {IDC_SUPPORT_RESTORE, IDC_SUPPORT_TAKE_OVER, IDC_SUPPORT_SET_ASIDE, IDC_SUPPORT_HBCI_LIST,
                       IDC_SUPPORT_HBCI_RESTORE})
            ::EnableWindow(GetDlgItem(id), FALSE);
        FillLog();
        return TRUE;
    }
    RefreshKernelGeneration();
    // The first kept file, when there is one, shows its differences at once.
    Refresh(0);
    if (m_listing.snapshots.size() > 1 && m_listing.snapshots[1].role != support::SnapshotRole::Parked)
        Select(1);
    GotoDlgCtrl(GetDlgItem(IDC_SUPPORT_SNAPSHOTS));
    return FALSE;
}

void CSupportWindow::RememberLayout()
{
    RECT client = {};
    ::GetClientRect(m_hWnd, &client);
    RECT window = {};
    ::GetWindowRect(m_hWnd, &window);
    m_minimum = {window.right - window.left, window.bottom - window.top};
    m_designed = {client.right, client.bottom};
    m_places.clear();
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        m_places.push_back({::GetDlgCtrlID(child), PlaceOf(m_hWnd, child)});
}

void CSupportWindow::Layout(int width, int height)
{
    if (m_places.empty() || width <= 0 || height <= 0)
        return;
    // The lists share the height the window gained, each by its weight; what
    // lies below a list moves down with it, and everything grows to the right.
    // One more section is one more row here.
    struct Section {
        int label;
        int list;
        int weight;
    };
    const Section sections[] = {{IDC_SUPPORT_LABEL_SNAPSHOTS, IDC_SUPPORT_SNAPSHOTS, 3},
                                {IDC_SUPPORT_LABEL_DIFFERENCES, IDC_SUPPORT_DIFFERENCES, 4},
                                {IDC_SUPPORT_LABEL_LOG, IDC_SUPPORT_LOG, 3},
                                {IDC_SUPPORT_LABEL_HBCI, IDC_SUPPORT_HBCI_LIST, 2}};
    int weights = 0;
    for (const Section& section : sections)
        weights += section.weight;
    const int gainedWidth = width - m_designed.cx;
    const int gainedHeight = height - m_designed.cy;
    HDWP positions = ::BeginDeferWindowPos(static_cast<int>(m_places.size()));
    for (const auto& place : m_places) {
        RECT rect = place.second;
        // Below which lists does it lie, and is it a list itself?
        int shift = 0, grow = 0;
        for (const Section& section : sections) {
            const RECT& list = PlaceOfId(section.list);
            const int share = gainedHeight * section.weight / weights;
            if (place.first == section.list)
                grow = share;
            else if (rect.top >= list.bottom)
                shift += share;
        }
        // The kernel list's label keeps its width: its button stands right of it.
        const bool button = place.first == IDC_SUPPORT_RESTORE || place.first == IDC_SUPPORT_TAKE_OVER ||
                            place.first == IDC_SUPPORT_SET_ASIDE || place.first == IDC_SUPPORT_LABEL_HBCI;
        if (place.first == IDCANCEL || place.first == IDC_SUPPORT_HBCI_RESTORE) {
            rect.left += gainedWidth;
            rect.right += gainedWidth;
        } else if (!button && place.first != IDC_SUPPORT_SPLASH) {
            rect.right += gainedWidth;
        }
        rect.top += shift;
        rect.bottom += shift + grow;
        positions = ::DeferWindowPos(positions, ::GetDlgItem(m_hWnd, place.first), nullptr, rect.left, rect.top,
                                     rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::EndDeferWindowPos(positions);
    // The last column of each list takes the width the window gained.
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

const RECT& CSupportWindow::PlaceOfId(int id) const
{
    static const RECT none = {0, 0, 0, 0};
    for (const auto& place : m_places) {
        if (place.first == id)
            return place.second;
    }
    return none;
}

BOOL CSupportWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_SIZE && wParam != SIZE_MINIMIZED) {
        Layout(LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    }
    if (message == WM_GETMINMAXINFO && m_minimum.cx > 0) {
        MINMAXINFO* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize.x = m_minimum.cx;
        limits->ptMinTrackSize.y = m_minimum.cy;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_SUPPORT_SNAPSHOTS) {
            if (header->code == LVN_ITEMCHANGED) {
                const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
                if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED) &&
                    (change->uNewState & LVIS_SELECTED))
                    ShowSelected();
                return TRUE;
            }
            if (header->code == LVN_KEYDOWN) {
                // Del on a kept file sets it aside, as its button does.
                if (reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE &&
                    ::IsWindowEnabled(GetDlgItem(IDC_SUPPORT_SET_ASIDE)))
                    ::PostMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SUPPORT_SET_ASIDE, BN_CLICKED),
                                   reinterpret_cast<LPARAM>(GetDlgItem(IDC_SUPPORT_SET_ASIDE)));
                return TRUE;
            }
            if (header->code == LVN_COLUMNCLICK &&
                reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem == kDateColumn) {
                SortByDate(!m_newestFirst);
                return TRUE;
            }
        }
    }
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // Enter in the list of files goes on to its differences, in the list of
        // kernel files to their restore (confirmed first); Esc closes.
        if (id == IDOK) {
            if (::GetFocus() == GetDlgItem(IDC_SUPPORT_SNAPSHOTS))
                GotoDlgCtrl(GetDlgItem(IDC_SUPPORT_DIFFERENCES));
            else if (::GetFocus() == GetDlgItem(IDC_SUPPORT_HBCI_LIST) &&
                     ::IsWindowEnabled(GetDlgItem(IDC_SUPPORT_HBCI_RESTORE)))
                RestoreKernelSelected();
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

void CSupportWindow::FillLog()
{
    HWND log = GetDlgItem(IDC_SUPPORT_LOG);
    ::SendMessageA(log, LVM_DELETEALLITEMS, 0, 0);
    const std::vector<std::string> lines = incidentlog::ReadLines(m_dataPath);
    if (lines.empty())
        AddRow(log, {std::string(), std::string(), std::string(), Utf8(orbnames::kSupportLogEmpty)}, 0);
    for (const std::string& line : lines) {
        // "date time<TAB>PC<TAB>action<TAB>event"
        std::vector<std::string> cells;
        size_t start = 0;
        while (cells.size() < 3) {
            const size_t tab = line.find('\t', start);
            if (tab == std::string::npos)
                break;
            cells.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        cells.resize(3);
        cells.push_back(line.substr(start));
        AddRow(log, cells, 0);
    }
    if (!lines.empty())
        ::SendMessageA(log, LVM_ENSUREVISIBLE, lines.size() - 1, FALSE);
}

void CSupportWindow::Refresh(int select)
{
    m_listing = support::ListSnapshots(m_dataPath, m_driveId);
    HWND list = GetDlgItem(IDC_SUPPORT_SNAPSHOTS);
    ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < m_listing.snapshots.size(); ++i) {
        const support::CSnapshotInfo& info = m_listing.snapshots[i];
        const bool parked = info.role == support::SnapshotRole::Parked &&
                            info.summary.health == snapshotcompare::SnapshotHealth::Unreadable;
        const bool current = info.role == support::SnapshotRole::Current;
        AddRow(list,
               {info.name, support::RoleText(info.role), info.written,
                parked ? std::string() : std::to_string(info.summary.keys),
                parked ? std::string() : std::to_string(info.summary.values),
                parked ? std::string() : support::HealthText(info.summary),
                parked || current ? std::string() : support::DifferenceCounts(info)},
               static_cast<LPARAM>(i));
    }
    for (const std::string& folder : m_listing.kernelKept)
        AddRow(list, {Utf8(orbnames::kSupportKernelKeptName), Utf8(orbnames::kSupportKernelKept) + Utf8(folder.c_str())},
               -1);
    ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    FillLog();
    if (m_sorted)
        SortByDate(m_newestFirst);
    Select(select);
}

void CSupportWindow::Select(int index)
{
    HWND list = GetDlgItem(IDC_SUPPORT_SNAPSHOTS);
    const int row = RowOf(list, index);
    if (row >= 0)
        SelectRow(list, row);
    ShowSelected();
}

namespace {

int CALLBACK CompareDates(LPARAM first, LPARAM second, LPARAM context)
{
    const auto* window = reinterpret_cast<const std::pair<const support::CSupportListing*, bool>*>(context);
    const auto stamp = [&](LPARAM index) -> unsigned long long {
        return index >= 0 && static_cast<size_t>(index) < window->first->snapshots.size()
                   ? window->first->snapshots[static_cast<size_t>(index)].writtenAt
                   : 0;
    };
    const unsigned long long a = stamp(first), b = stamp(second);
    if (a == b)
        return first < second ? -1 : first > second ? 1 : 0;
    return (a < b) != window->second ? -1 : 1;
}

}  // namespace

void CSupportWindow::SortByDate(bool newestFirst)
{
    m_sorted = true;
    m_newestFirst = newestFirst;
    const std::pair<const support::CSupportListing*, bool> context(&m_listing, newestFirst);
    ::SendMessageA(GetDlgItem(IDC_SUPPORT_SNAPSHOTS), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context),
                   reinterpret_cast<LPARAM>(&CompareDates));
}

const support::CSnapshotInfo* CSupportWindow::Selected() const
{
    const std::vector<LPARAM> selected = SelectedData(GetDlgItem(IDC_SUPPORT_SNAPSHOTS));
    if (selected.empty() || selected.front() < 0 || static_cast<size_t>(selected.front()) >= m_listing.snapshots.size())
        return nullptr;
    return &m_listing.snapshots[static_cast<size_t>(selected.front())];
}

void CSupportWindow::ShowSelected()
{
    const support::CSnapshotInfo* info = Selected();
    HWND differences = GetDlgItem(IDC_SUPPORT_DIFFERENCES);
    ::SendMessageA(differences, LVM_DELETEALLITEMS, 0, 0);
    m_diffIdentities.clear();
    const bool changeable = info && info->role != support::SnapshotRole::Current &&
                            info->role != support::SnapshotRole::Parked &&
                            info->role != support::SnapshotRole::SetAside &&
                            info->summary.health == snapshotcompare::SnapshotHealth::Whole;
    ::EnableWindow(GetDlgItem(IDC_SUPPORT_RESTORE), changeable);
    ::EnableWindow(GetDlgItem(IDC_SUPPORT_TAKE_OVER),
                   changeable && info->counts.added + info->counts.changed > 0 && !info->summary.orderUnexpected);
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
    const bool parked = info->role == support::SnapshotRole::Parked;
    if ((info->path.empty() && !parked) || info->role == support::SnapshotRole::Current || !info->counts.Differs())
        return;
    size_t shown = 0, more = 0;
    ::SendMessageA(differences, WM_SETREDRAW, FALSE, 0);
    const auto add = [&](const snapshotcompare::CValueDiff& diff) {
        if (shown == kShownDifferences) {
            ++more;
            return;
        }
        AddRow(differences,
               {diff.keyPath.empty() ? std::string("\\") : diff.keyPath, diff.name,
                diff.kind == snapshotcompare::DiffKind::Missing ? std::string() : support::ValueText(diff.text, diff.type),
                diff.kind == snapshotcompare::DiffKind::Added ? std::string()
                                                               : support::ValueText(diff.baseText, diff.baseType),
                support::DiffKindText(diff.kind)},
               static_cast<LPARAM>(shown));
        ++shown;
        m_diffIdentities.push_back(diff.kind == snapshotcompare::DiffKind::Missing ? std::string() : diff.Identity());
    };
    if (parked)
        support::ParkedDifferences(m_dataPath, info->place, add);
    else
        support::Differences(m_dataPath, info->name, add);
    if (more)
        AddRow(differences, {"... +" + std::to_string(more)}, -1);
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
    for (LPARAM line : SelectedData(GetDlgItem(IDC_SUPPORT_DIFFERENCES))) {
        if (line >= 0 && static_cast<size_t>(line) < m_diffIdentities.size() &&
            !m_diffIdentities[static_cast<size_t>(line)].empty())
            chosen.push_back(m_diffIdentities[static_cast<size_t>(line)]);
    }
    if (chosen.empty() && !SelectedData(GetDlgItem(IDC_SUPPORT_DIFFERENCES)).empty())
        return;   // only missing values selected: nothing to take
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
        if (m_listing.snapshots[i].name == done)
            Select(static_cast<int>(i));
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

// ---- the previous generation of the HBCI kernel data

void CSupportWindow::RefreshKernelGeneration()
{
    m_kernelFiles = support::KernelGenerationFiles(m_dataPath);
    HWND list = GetDlgItem(IDC_SUPPORT_HBCI_LIST);
    ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < m_kernelFiles.size(); ++i)
        AddRow(list, support::KernelGenerationCells(m_kernelFiles[i]), static_cast<LPARAM>(i));
    if (m_kernelFiles.empty())
        AddRow(list, {Utf8(orbnames::kSupportHbciNone)}, -1);
    ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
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
    // The selected rows, or every file when none is selected.
    std::vector<std::string> chosen;
    for (LPARAM row : SelectedData(GetDlgItem(IDC_SUPPORT_HBCI_LIST))) {
        if (row >= 0 && static_cast<size_t>(row) < m_kernelFiles.size())
            chosen.push_back(m_kernelFiles[static_cast<size_t>(row)].name);
    }
    std::vector<std::string> named = chosen;
    if (named.empty()) {
        for (const support::CKernelGenerationInfo& info : m_kernelFiles)
            named.push_back(info.name);
    }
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
    const support::CSnapshotInfo* selected = Selected();
    Refresh(selected ? static_cast<int>(selected - m_listing.snapshots.data()) : 0);   // the log has a line more
    RefreshKernelGeneration();
}
