// Host clean-up and application stop. What happens to the session's data is the
// session keeper's decision; these operations say when.
#include "launcher/OrbwusbApp.h"

#include <windows.h>

#include <cstdio>

#include "ZelUtilities/FileAndPathUtilities.h"
#include "launcher/KernelDataTransfer.h"
#include "launcher/OrbwusbNames.h"

void COrbwusbApp::DeleteSettingsKey()
{
    Keeper().DeleteSession(m_cleanupPlan);
}

void COrbwusbApp::RemoveHostFiles(const CAppEnvironment& environment)
{
    // An empty host path would make these names point at the root of the
    // current drive: its folders and files are then left alone.
    const std::string hostPath = environment.GetHostExecPath();
    std::vector<std::string> folders;
    if (!hostPath.empty()) {
        // The host's kernel data stay while they are the only copy of a session's.
        if (m_cleanupPlan.deleteKernel)
            folders.push_back(hostPath + orbnames::kDirHbciKernel);
        folders.push_back(hostPath + orbnames::kDirTemp);
        folders.push_back(hostPath + orbnames::kDirDatabase);
    }
    const std::string tmpFolder = CFileAndPathUtilities::GetTmpFromEnv();
    if (!tmpFolder.empty()) {
        std::string catClient = tmpFolder + orbnames::kDirCatClient;
        catClient.pop_back();
        folders.push_back(catClient);
    }
    Keeper().RemoveHostItems(folders);
    if (hostPath.empty())
        return;
    // What a configuration cut during its kernel copy left beside the folder.
    kerneldata::RemoveHostCopyStage(kerneldata::HostCopyStage(hostPath + orbnames::kDirHbciKernel));
    // Only the listed files go; a file in use or already gone stays unreported.
    for (const std::string& name : ProgramFiles)
        std::remove((hostPath + "\\" + name).c_str());
}

void COrbwusbApp::SaveRegistryToDevice(const CAppEnvironment&)
{
    Keeper().SaveSettings();
}

void COrbwusbApp::CopyHbciKernelToDevice(const CAppEnvironment& environment)
{
    const std::string hostPath = environment.GetHostExecPath();
    if (hostPath.empty())
        return;
    Keeper().SaveKernelData(hostPath + orbnames::kDirHbciKernel);
}
