#include "banksetup/LoksetApp.h"

#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cctype>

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
    std::string folder;
    if (TmpDirArgument(commandLine, folder)) {
        // Inside an installation nobody answers a window: a folder that cannot be
        // used is told by the exit code alone, and nothing is recorded.
        if (!IsUsableFolder(folder))
            m_exitCode = kExitFolderRefused;
        else if (!PrepareBankDataImport(folder))
            m_exitCode = kExitNotMoved;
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

bool CLoksetApp::TmpDirArgument(const std::string& commandLine, std::string& folder)
{
    const size_t switchLength = sizeof(kTmpDirSwitch) - 1;
    size_t at = 0;
    if (commandLine.compare(0, switchLength, kTmpDirSwitch) != 0) {
        // Setup programs quote the whole argument: "-tmpdir:C:\Bank Daten".
        const size_t first = commandLine.find_first_not_of(" \t");
        if (first == std::string::npos || commandLine[first] != '"' ||
            commandLine.compare(first + 1, switchLength, kTmpDirSwitch) != 0)
            return false;
        at = first + 1;
    }
    std::string text = commandLine.substr(at + switchLength);
    // A Windows path holds no quotes.
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    const size_t first = text.find_first_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    folder = text;
    return true;
}

bool CLoksetApp::IsUsableFolder(const std::string& folder)
{
    const bool onDrive = folder.size() > 3 && std::isalpha(static_cast<unsigned char>(folder[0])) &&
                         folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
    const bool onShare = folder.size() > 2 && (folder[0] == '\\' || folder[0] == '/') &&
                         (folder[1] == '\\' || folder[1] == '/');
    if (!onDrive && !onShare)
        return false;   // relative: it would land below whatever the working folder is
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CLoksetApp::PrepareBankDataImport(std::string folder)
{
    if (_access(folder.c_str(), 2) != 0)
        _chmod(folder.c_str(), _S_IWRITE);

    std::string target = folder + kMovedSuffix;
    if (_access(target.c_str(), 0) == 0) {
        CFileAndPathUtilities::RemoveDir(target + kBankDataSubFolder, true);
        CFileAndPathUtilities::RemoveDir(target, true);
    }
    const bool moved = rename(folder.c_str(), target.c_str()) == 0;

    CRegistryWriter::WriteString(HKEY_CURRENT_USER, kSettingsKey, kBankDataValue, target);
    return moved;
}
