// Host clean-up and application stop.
#include "launcher/OrbwusbApp.h"

#include <windows.h>

#include <cstdio>

#include "ZelUtilities/FileAndPathUtilities.h"
#include "launcher/KernelDataTransfer.h"
#include "launcher/OrbwusbNames.h"
#include "registry/Registry.h"
#include "registry/XmlWriter.h"

void COrbwusbApp::DeleteSettingsKey()
{
    CRegistry registry;
    registry.DeleteKey(HKEY_CURRENT_USER, orbnames::kSettingsKeyParent, orbnames::kSettingsKeyName);
    // The launcher's own state of the session goes with it.
    registry.DeleteKey(HKEY_CURRENT_USER, orbnames::kSettingsKeyParent, orbnames::kStateKeyName);
}

void COrbwusbApp::RemoveHostFiles(const CAppEnvironment& environment)
{
    // An empty host path would make these names point at the root of the
    // current drive: its folders and files are then left alone.
    const std::string hostPath = environment.GetHostExecPath();
    if (!hostPath.empty()) {
        CFileAndPathUtilities::RemoveDir(hostPath + orbnames::kDirHbciKernelSlash, true);
        CFileAndPathUtilities::RemoveDir(hostPath + orbnames::kDirTempSlash, true);
        CFileAndPathUtilities::RemoveDir(hostPath + orbnames::kDirDatabaseSlash, true);
    }
    const std::string tmpFolder = CFileAndPathUtilities::GetTmpFromEnv();
    if (!tmpFolder.empty())
        CFileAndPathUtilities::RemoveDir(tmpFolder + orbnames::kDirCatClient, true);
    if (hostPath.empty())
        return;
    // Only the listed files go; a file in use or already gone stays unreported.
    for (const std::string& name : ProgramFiles)
        std::remove((hostPath + "\\" + name).c_str());
}

void COrbwusbApp::SaveRegistryToDevice(const CAppEnvironment& environment)
{
    const std::string dataPath = environment.GetAppDataPath();
    if (dataPath.empty())
        return;
    SaveRegistryToFile(dataPath + "\\" + orbnames::kSnapshotFileName);
}

bool COrbwusbApp::SaveRegistryToFile(const std::string& file)
{
    const size_t slash = file.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    // An image the registry did not give whole, or the key of a session that did
    // not begin with the whole snapshot, goes beside the snapshot and never over it.
    CSnapshotPlacement placement;
    placement.incompleteImage = CString(folder + orbnames::kSessionSnapshotFileName);
    XMLlib::XmlWriter writer;
    if (SnapshotWasRestoredWhole()) {
        placement.previousGeneration = CString(folder + orbnames::kPreviousSnapshotFileName);
        writer.SetFileName(CString(file));
    } else {
        writer.SetFileName(placement.incompleteImage);
    }
    // A missing key or an export that does not complete leaves the previous
    // file as it was; the step reports success either way.
    CRegistry::ExportKey(writer, CString(orbnames::kSettingsKeyFullPath), nullptr, placement);
    writer.Close();
    return true;
}

void COrbwusbApp::CopyHbciKernelToDevice(const CAppEnvironment& environment)
{
    const std::string hostPath = environment.GetHostExecPath();
    const std::string dataPath = environment.GetAppDataPath();
    if (hostPath.empty() || dataPath.empty())
        return;
    // The drive's kernel data are replaced only by a whole new set: a drive that
    // fills up or goes away in the middle keeps the set it had.
    kerneldata::ReplaceKernelData(hostPath + orbnames::kDirHbciKernel, dataPath + orbnames::kDirHbciKernel);
}
