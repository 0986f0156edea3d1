// Host configuration: bank data, registry settings, program files, documents.
#include "launcher/OrbwusbApp.h"

#include <windows.h>

#include "classlib/MessageBox.h"
#include "launcher/OrbwusbNames.h"

void COrbwusbApp::ImportBankData(const CAppEnvironment& /*environment*/)
{
    // Does nothing yet: filled in by the host-operations work.
}

void COrbwusbApp::CreateHostDataDirs(const CAppEnvironment& /*environment*/)
{
    // Does nothing yet: filled in by the host-operations work.
}

void COrbwusbApp::ConfigureRegistry(const CAppEnvironment& /*environment*/)
{
    // Does nothing yet: filled in by the host-operations work.
}

bool COrbwusbApp::RestoreRegistryFromFile(const std::string& /*file*/)
{
    // Does nothing yet and reports success: filled in by the host-operations work.
    return true;
}

void COrbwusbApp::WriteSettings(const CAppEnvironment& /*environment*/)
{
    // Does nothing yet: filled in by the host-operations work.
}

std::string COrbwusbApp::SettingName(int /*index*/)
{
    // Names nothing yet: filled in by the host-operations work.
    return std::string();
}

bool COrbwusbApp::CopyProgramFiles(const CAppEnvironment& environment)
{
    const std::string deviceFolder = environment.GetDeviceExecPath() + "\\";
    const std::string hostFolder = environment.GetHostExecPath() + "\\";
    // Without a host folder the names would address the root of the current
    // drive: copy nothing, but keep the captions and progress of the run.
    const bool haveHostFolder = !environment.GetHostExecPath().empty();

    // The default "hbkernel" and the "CatClient" folder are copied by the
    // host-operations work, before and after the loop.

    const int start = GetProgressPos();
    const unsigned count = static_cast<unsigned>(ProgramFiles.size());
    const unsigned step = count ? static_cast<unsigned>(100 - start) / count : 0;
    int progress = start;
    unsigned failures = 0;
    for (const std::string& name : ProgramFiles) {
        ShowStatusText(orbnames::kCaptionCopyFilePrefix + name);
        if (!haveHostFolder) {
            ++failures;
        } else if (!::CopyFileA((deviceFolder + name).c_str(), (hostFolder + name).c_str(), FALSE)) {
            ++failures;
            ShowErrorBox(orbnames::kMessageCopyFailed);   // modal; the loop goes on once it is closed
        }
        progress += static_cast<int>(step);
        SetProgressPos(progress);
    }
    return failures == 0;
}

void COrbwusbApp::CopyHbciKernelToHost(const CAppEnvironment& /*environment*/)
{
    // Does nothing yet: filled in by the host-operations work.
}

void COrbwusbApp::CopyDocuments(const CAppEnvironment& /*environment*/)
{
    // Does nothing yet: filled in by the host-operations work.
}
