#pragma once
// The support window ("-support"): the drive's snapshots with what each is and
// how it differs from reg.xml, the differences of the selected one, the
// incident log, the HBCI kernel files that differ from their previous
// generation, and the changes support may make ("Wiederherstellen",
// "Werte übernehmen"), each confirmed first and refused while the drive's
// session is configured on this PC. The caller holds the drive's run lock while
// the window is open.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "classlib/Dialog.h"
#include "launcher/SupportDesk.h"

class CSupportWindow : public CDialog {
public:
    // Shows a box the way every box of the run is shown; returns the button.
    using BoxFunction = std::function<int(const std::string& text, UINT type)>;

    // notice: what the window says in place of the list when the folder holds no
    // saved settings or no drive was found ("" when it does).
    CSupportWindow(const std::string& dataPath, const std::string& driveId, const std::string& notice,
                   BoxFunction box);

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void Refresh(int select);
    void ShowSelected();
    void RestoreSelected();
    void TakeOverSelected();
    // Every added and changed value of the entry at index, confirmed already.
    void TakeOverAll(int index);
    std::string MergeQuestion(long long offered, const std::string& name) const;
    // The selected kept file to the set-aside folder, or a set-aside one back.
    void SetAsideSelected();
    void MergeAndTell(int index, const std::string& name, const std::vector<std::string>& chosen);
    const support::CSnapshotInfo* Selected() const;
    // The previous generation of the HBCI kernel data: its list below the log,
    // and one button for the selected files (or all).
    void RefreshKernelGeneration();
    void RestoreKernelSelected();
    void SetText(int id, const std::string& utf8);
    void FillLog();
    // Selects the snapshot at index of the listing and shows it.
    void Select(int index);
    void SortByDate(bool newestFirst);
    // The controls' places as the template made them, the base of every resize.
    void RememberLayout();
    void Layout(int width, int height);
    const RECT& PlaceOfId(int id) const;

    std::string m_dataPath;
    std::string m_driveId;
    std::string m_notice;
    BoxFunction m_box;
    support::CSupportListing m_listing;
    std::vector<std::string> m_diffIdentities;   // per line of the differences list ("" for none)
    std::vector<support::CKernelGenerationInfo> m_kernelFiles;   // per line of the kernel list
    HICON m_icon = nullptr;
    std::vector<std::pair<int, RECT>> m_places;
    SIZE m_designed = {0, 0};   // the client area the places belong to
    SIZE m_minimum = {0, 0};    // the window's size as made: never smaller
    bool m_sorted = false;
    bool m_newestFirst = false;
};

// The data folders found, for support to pick the one the window shows.
class CSupportFolderChoice : public CDialog {
public:
    explicit CSupportFolderChoice(std::vector<std::string> folders);
    const std::string& Chosen() const { return m_chosen; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnOK() override;

private:
    std::vector<std::string> m_folders;
    std::string m_chosen;
};
