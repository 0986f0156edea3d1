#pragma once
// CLoksetApp: the bank-code setup. One run inside InitInstance, which always
// returns FALSE so that the program ends without a message loop:
//   "-tmpdir:<folder>"  sets the bank-data folder aside for the launcher;
//   anything else       asks for the bank code in the dialog.
#include <string>

#include "classlib/WinApp.h"

class CLoksetApp : public CWinApp {
public:
    // The exit code: the run of an installation reads it, since "-tmpdir:"
    // shows no window.
    enum ExitCode {
        kExitDone = 0,
        kExitFolderRefused = 1,   // no folder, a relative one, or one that does not exist: nothing recorded
        kExitNotMoved = 2,        // the rename failed; the name is recorded all the same
    };

    CLoksetApp();

    BOOL InitInstance() override;
    int ExitInstance() override { return m_exitCode; }

    // The folder of a "-tmpdir:" command line, whether the whole argument or only
    // the folder is quoted: quotes, surrounding blanks and trailing separators
    // removed. False when the command line is not one of "-tmpdir:" (the dialog).
    static bool TmpDirArgument(const std::string& commandLine, std::string& folder);
    // A folder given from the root of a drive or share (not a root itself) that
    // exists as a folder.
    static bool IsUsableFolder(const std::string& folder);

    // Renames folder to folder + "_mv" (removing a leftover of that name
    // first) and records the new name as "VurozUvezTmp" under
    // HKCU\Software\Orbana_MV, even when the rename failed. The folder is taken
    // exactly as given. Reports nothing; false when the rename failed.
    bool PrepareBankDataImport(std::string folder);

private:
    int m_exitCode = kExitDone;
};
