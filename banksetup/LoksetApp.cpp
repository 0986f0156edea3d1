#include "banksetup/LoksetApp.h"

#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include "ZelUtilities/FileAndPathUtilities.h"
#include "banksetup/LoksetDlg.h"
#include "banksetup/LoksetNames.h"
#include "banksetup/RegistryWriter.h"

using namespace lokset;

CLoksetApp::CLoksetApp() = default;

BOOL CLoksetApp::InitInstance()
{
    Enable3dControls();

    std::string commandLine = m_lpCmdLine ? m_lpCmdLine : "";
    const size_t switchLength = sizeof(kTmpDirSwitch) - 1;
    if (commandLine.compare(0, switchLength, kTmpDirSwitch) == 0) {
        std::string folder = commandLine.substr(switchLength);
        if (!folder.empty())
            PrepareBankDataImport(folder);
        return FALSE;
    }

    CLoksetDlg dialog(nullptr);
    dialog.SetBlz(CString(commandLine));
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // The dialog has written its registry value; its window is gone once DoModal returns.
    m_pMainWnd = nullptr;
    return FALSE;
}

void CLoksetApp::PrepareBankDataImport(std::string folder)
{
    if (_access(folder.c_str(), 2) != 0)
        _chmod(folder.c_str(), _S_IWRITE);

    std::string target = folder + kMovedSuffix;
    if (_access(target.c_str(), 0) == 0) {
        CFileAndPathUtilities::RemoveDir(target + kBankDataSubFolder, true);
        CFileAndPathUtilities::RemoveDir(target, true);
    }
    rename(folder.c_str(), target.c_str());

    CRegistryWriter::WriteString(HKEY_CURRENT_USER, kSettingsKey, kBankDataValue, target);
}
