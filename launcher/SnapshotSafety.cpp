// Keeping the snapshot safe between host configuration and application stop.
//
// reg.xml is replaced only by the key of a session that began with the whole
// snapshot: a session that could not read it (held open, cut, a parse error)
// saves its key beside it instead. A key that an earlier session left on the host
// without an application stop is saved beside it before the configuration
// deletes it, when it holds anything the snapshot does not.
#include "launcher/OrbwusbApp.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "classlib/Scoped.h"
#include "ZelUtilities/FileAndPathUtilities.h"
#include "launcher/OrbwusbNames.h"
#include "registry/Registry.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

namespace {

std::string InDataFolder(const std::string& dataPath, const char* name)
{
    return dataPath + "\\" + name;
}

bool SettingsKeyExists()
{
    CScopedKey key;
    return RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kSettingsKey, 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

// The lines of an exported image without the values the launcher writes itself at
// every host configuration: what is left is what the banking application keeps.
std::string WithoutLauncherValues(const std::string& image)
{
    static const char* const kLauncherValues[] = {
        orbnames::kValueIsMobileVersion, orbnames::kValueDeviceType,        orbnames::kValueLocalDataPath,
        orbnames::kValueAppDeviceExecPath, orbnames::kValueAppHostExecPath, orbnames::kValueLastBackup,
        orbnames::kValueBankDataTmp,
    };
    // The settings key's own values stand at depth 4 (one space per level).
    std::string kept;
    size_t start = 0;
    while (start < image.size()) {
        size_t end = image.find('\n', start);
        end = end == std::string::npos ? image.size() : end + 1;
        const std::string line = image.substr(start, end - start);
        bool launcherValue = false;
        for (const char* name : kLauncherValues) {
            const std::string prefix = std::string("    <v name=\"") + name + "\" ";
            if (line.compare(0, prefix.size(), prefix) == 0) {
                launcherValue = true;
                break;
            }
        }
        if (!launcherValue)
            kept += line;
        start = end;
    }
    return kept;
}

// Anything below the exported path elements (which stand at depths 1 to 3).
bool HoldsApplicationData(const std::string& image)
{
    size_t start = 0;
    while (start < image.size()) {
        if (image.compare(start, 4, "    ") == 0)
            return true;
        const size_t end = image.find('\n', start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// A file in the host's temporary folder for a throw-away export; empty when none.
std::string HostScratchFile()
{
    char folder[MAX_PATH + 1] = {0};
    const DWORD length = GetTempPathA(sizeof(folder), folder);
    if (length == 0 || length > MAX_PATH)
        return std::string();
    char file[MAX_PATH + 1] = {0};
    if (!GetTempFileNameA(folder, "orb", 0, file))
        return std::string();
    return file;
}

CExportOutcome ExportSettingsKey(const std::string& file, const CSnapshotPlacement& placement)
{
    XMLlib::XmlWriter writer;
    writer.SetFileName(CString(file));
    CExportOutcome outcome = CExportOutcome::KeyMissing;
    CRegistry::ExportKey(writer, CString(orbnames::kSettingsKeyFullPath), &outcome, placement);
    writer.Close();
    return outcome;
}

}  // namespace

CImportOutcome COrbwusbApp::RestoreSnapshot(const std::string& file)
{
    XMLlib::XmlReader reader;
    reader.SetFileName(CString(file));
    CImportOutcome outcome = CImportOutcome::FileNotRead;
    // Only the settings key may be written from the drive's file.
    CRegistry::ImportKeys(reader, CString(file), CString(orbnames::kSettingsKeyFullPath), &outcome);
    reader.Close();
    return outcome;
}

std::string COrbwusbApp::StageLeftoverSettings(const std::string& dataPath)
{
    if (dataPath.empty() || !SettingsKeyExists())
        return std::string();
    // Staged under a name of its own, so that an earlier left-over file is not lost
    // when this key turns out to hold nothing new.
    const std::string staged = InDataFolder(dataPath, orbnames::kLeftoverStagingFileName);
    CSnapshotPlacement placement;
    placement.incompleteImage = CString(staged);   // part of the key is better than none
    const CExportOutcome outcome = ExportSettingsKey(staged, placement);
    if (outcome != CExportOutcome::Complete && outcome != CExportOutcome::Incomplete)
        return std::string();
    return staged;
}

void COrbwusbApp::KeepLeftoverSettingsIfDifferent(const std::string& dataPath, const std::string& staged)
{
    std::string image;
    const bool read = CFileAndPathUtilities::GetFileContentAsString(staged, image) == 0;
    const std::string leftover = WithoutLauncherValues(image);
    // A key that holds nothing but the launcher's values (the bank-code setup's
    // hand-over, say) is no session's work; otherwise it is compared with the key
    // as restored from the snapshot, before the launcher adds its values (an empty
    // key when there was nothing to restore).
    bool same = read && !HoldsApplicationData(leftover);
    const std::string scratch = read && !same ? HostScratchFile() : std::string();
    if (!scratch.empty()) {
        CRegistry::OpenOrCreateKeyPath({CString("HKEY_CURRENT_USER"), CString(orbnames::kSettingsKeyParent),
                                        CString(orbnames::kSettingsKeyName)});
        std::string restored;
        same = ExportSettingsKey(scratch, CSnapshotPlacement()) == CExportOutcome::Complete &&
               CFileAndPathUtilities::GetFileContentAsString(scratch, restored) == 0 &&
               WithoutLauncherValues(restored) == leftover;
        DeleteFileA(scratch.c_str());
    }
    if (same) {
        DeleteFileA(staged.c_str());
        return;
    }
    // Kept as it is when it cannot be renamed: the staged file holds the same key.
    MoveFileExA(staged.c_str(), InDataFolder(dataPath, orbnames::kLeftoverSnapshotFileName).c_str(),
                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void COrbwusbApp::NoteSnapshotRestored(const std::string& snapshot, bool whole)
{
    CRegistry registry;
    if (whole)
        registry.DeleteKey(HKEY_CURRENT_USER, orbnames::kSettingsKeyParent, orbnames::kStateKeyName);
    else
        registry.SetStringValue(HKEY_CURRENT_USER, orbnames::kStateKey, orbnames::kValueUnrestoredSnapshot, snapshot);
}

bool COrbwusbApp::SnapshotWasRestoredWhole()
{
    CRegistry registry;
    std::string snapshot;
    return !registry.GetStringValue(HKEY_CURRENT_USER, orbnames::kStateKey, orbnames::kValueUnrestoredSnapshot,
                                    snapshot);
}
