#pragma once
// The support window ("-support"): the drive's snapshots with what each is and
// how it differs from reg.xml, the differences of the selected one, the
// incident log, and the two changes support may make ("Wiederherstellen",
// "Werte übernehmen"), each confirmed first and refused while the drive's
// session is configured on this PC. The caller holds the drive's run lock while
// the window is open.
#include <functional>
#include <string>
#include <vector>

#include "classlib/Dialog.h"
#include "launcher/SupportDesk.h"

class CSupportWindow : public CDialog {
public:
    // Shows a box the way every box of the run is shown; returns the button.
    using BoxFunction = std::function<int(const std::string& text, UINT type)>;

    CSupportWindow(const std::string& dataPath, const std::string& driveId, BoxFunction box);

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void Refresh(int select);
    void ShowSelected();
    void RestoreSelected();
    void TakeOverSelected();
    const support::CSnapshotInfo* Selected() const;
    // The previous generation of the HBCI kernel data: one list and one button,
    // made below the log (the window grows by their height).
    void AddKernelGenerationPanel();
    void RefreshKernelGeneration();
    void RestoreKernelSelected();
    void SetText(int id, const std::string& utf8);
    void AddLine(int id, const std::string& utf8);

    std::string m_dataPath;
    std::string m_driveId;
    BoxFunction m_box;
    support::CSupportListing m_listing;
    std::vector<std::string> m_diffIdentities;   // per line of the differences list ("" for none)
    std::vector<support::CKernelGenerationInfo> m_kernelFiles;   // per line of the kernel list
    HICON m_icon = nullptr;
};
