// Host clean-up and application stop.
#include "launcher/OrbwusbApp.h"

#include <windows.h>

#include "launcher/OrbwusbNames.h"

bool COrbwusbApp::BroadcastCleanUp()
{
    // Posts nothing yet and reports no failure: filled in by the host-operations work.
    return false;
}

void COrbwusbApp::DeleteSettingsKey()
{
    // Does nothing yet: filled in by the host-operations work.
}

void COrbwusbApp::RemoveHostFiles(const CAppEnvironment& /*environment*/)
{
    // Does nothing yet: filled in by the host-operations work.
}

void COrbwusbApp::SaveRegistryToDevice(const CAppEnvironment& /*environment*/)
{
    // Does nothing yet: filled in by the host-operations work.
}

bool COrbwusbApp::SaveRegistryToFile(const std::string& /*file*/)
{
    // Does nothing yet and reports success: filled in by the host-operations work.
    return true;
}

void COrbwusbApp::CopyHbciKernelToDevice(const CAppEnvironment& /*environment*/)
{
    // Does nothing yet: filled in by the host-operations work.
}
