#pragma once
// CLoksetApp: the bank-code setup. One run inside InitInstance, which always
// returns FALSE so that the program ends without a message loop:
//   "-tmpdir:<folder>"  sets the bank-data folder aside for the launcher;
//   anything else       asks for the bank code in the dialog.
#include <string>

#include "classlib/WinApp.h"

class CLoksetApp : public CWinApp {
public:
    CLoksetApp();

    BOOL InitInstance() override;

    // Renames folder to folder + "_mv" (removing a leftover of that name
    // first) and records the new name as "VurozUvezTmp" under
    // HKCU\Software\Orbana_MV, even when the rename failed. The folder is taken
    // exactly as given. Reports nothing.
    void PrepareBankDataImport(std::string folder);
};
