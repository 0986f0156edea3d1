// Shows one of the launcher's boxes that say why, with the text the launcher
// puts together for it, so that its layout can be looked at on a screen
// (scripts/box-screenshots.sh). For looking only; tests check the texts.
//
//   box_preview copy|copy-main|copy-host|datasources|full|full-kernel|readonly|gone|other|starter-gone
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/CustomerBoxes.h"
#include "launcher/OrbwusbNames.h"

using namespace customerboxes;

namespace {

std::vector<CFileFailure> Missing(std::initializer_list<const char*> names)
{
    std::vector<CFileFailure> failures;
    for (const char* name : names) {
        CFileFailure failure;
        failure.name = name;
        failure.missingOnDrive = true;
        failures.push_back(failure);
    }
    return failures;
}

CSaveFailure Cause(SaveCause cause, unsigned long long missing = 0, DWORD error = 0)
{
    CSaveFailure failure;
    failure.failed = true;
    failure.cause = cause;
    failure.missingBytes = missing;
    failure.error = error;
    return failure;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string which = argc > 1 ? argv[1] : "";
    std::string text;
    if (which == "copy") {
        text = CopyFailuresText(Missing({"mfc42.dll", "msvcirt.dll", "msvcp60.dll", "msvcrt.dll"}), false);
    } else if (which == "copy-main") {
        text = CopyFailuresText(Missing({"Orbana.exe", "Orbana.chm"}), true);
    } else if (which == "copy-host") {
        std::vector<CFileFailure> failures = Missing({"BANKEN.INF"});
        CFileFailure held;
        held.name = "orbgui.dll";
        held.error = ERROR_SHARING_VIOLATION;
        failures.push_back(held);
        text = CopyFailuresText(failures, false);
    } else if (which == "datasources") {
        text = DataSourcesText({"ORBWMV_APPDB", "ORBWMV_BLZDB", "ORBWMV_SYSDB"});
    } else if (which == "full") {
        text = SaveFailureText(true, true, Cause(SaveCause::DriveFull, 1536 * 1024));
    } else if (which == "full-kernel") {
        text = SaveFailureText(false, true, Cause(SaveCause::DriveFull));
    } else if (which == "readonly") {
        text = SaveFailureText(true, true, Cause(SaveCause::WriteProtected));
    } else if (which == "gone") {
        text = SaveFailureText(true, true, Cause(SaveCause::DriveGone));
    } else if (which == "other") {
        text = SaveFailureText(true, false, Cause(SaveCause::Other, 0, ERROR_CRC));
    } else if (which == "kept-full") {
        CSaveFailure failure = Cause(SaveCause::KeptKindFull);
        failure.dataFolder = "E:\\System\\Apps\\Orbana\\Data";
        text = SaveFailureText(true, false, failure);
    } else if (which == "starter-gone") {
        text = orbnames::kMessageStarterDriveGone;
    } else {
        return 2;
    }
    MessageBoxA(nullptr, text.c_str(), orbnames::kMessageCaption, MB_OK | MB_ICONERROR);
    return 0;
}
