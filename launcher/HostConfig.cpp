// Host configuration: bank data, registry settings, program files, documents.
//
// An empty environment path means its folder is not available. A name built
// from it ("\hbkernel\", "\temp") would address the root of the current drive,
// so every step that would copy into, empty, delete or read such a name is
// skipped; the steps that do not depend on it still run.
#include "launcher/OrbwusbApp.h"

#include <windows.h>
#include <io.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ZelUtilities/FileAndPathUtilities.h"
#include "ZelUtilities/FindEntries.h"
#include "classlib/Scoped.h"
#include "launcher/CustomerBoxes.h"
#include "launcher/KernelDataTransfer.h"
#include "launcher/OrbwusbNames.h"
#include "launcher/SessionKeeper.h"
#include "registry/Registry.h"

namespace {

bool PathExists(const std::string& path)
{
    return _access(path.c_str(), 0) == 0;
}

std::string WithSeparator(const std::string& folder)
{
    return (!folder.empty() && folder.back() == '\\') ? folder : folder + '\\';
}

// One folder lies within the other, or both are the same: emptying one would
// empty (part of) the other.
bool FoldersOverlap(const std::string& first, const std::string& second)
{
    char fullFirst[MAX_PATH] = {0}, fullSecond[MAX_PATH] = {0};
    const DWORD lengthFirst = GetFullPathNameA(WithSeparator(first).c_str(), MAX_PATH, fullFirst, nullptr);
    const DWORD lengthSecond = GetFullPathNameA(WithSeparator(second).c_str(), MAX_PATH, fullSecond, nullptr);
    if (lengthFirst == 0 || lengthFirst >= MAX_PATH || lengthSecond == 0 || lengthSecond >= MAX_PATH)
        return true;   // cannot tell: treat as overlapping
    const DWORD shorter = lengthFirst < lengthSecond ? lengthFirst : lengthSecond;
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, fullFirst, static_cast<int>(shorter), fullSecond,
                          static_cast<int>(shorter)) == CSTR_EQUAL;
}

bool SameFolder(const std::string& first, const std::string& second)
{
    char fullFirst[MAX_PATH] = {0}, fullSecond[MAX_PATH] = {0};
    const DWORD lengthFirst = GetFullPathNameA(WithSeparator(first).c_str(), MAX_PATH, fullFirst, nullptr);
    const DWORD lengthSecond = GetFullPathNameA(WithSeparator(second).c_str(), MAX_PATH, fullSecond, nullptr);
    return lengthFirst > 0 && lengthFirst < MAX_PATH && lengthFirst == lengthSecond &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, fullFirst, static_cast<int>(lengthFirst), fullSecond,
                          static_cast<int>(lengthSecond)) == CSTR_EQUAL;
}

// A folder named from the root of a drive ("C:\\x", "C:" alone for its root) or
// of a share ("\\\\server\\share"); anything else would depend on the working folder.
bool IsFullPath(const std::string& path)
{
    const bool drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       (path.size() == 2 || path[2] == '\\' || path[2] == '/');
    const bool share = path.size() > 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
    return drive || share;
}

// Whether a file can be made in the folder (made and removed again at once).
// Made by hand: GetTempFileName reports a name under Wine even where none could
// be created (a read-only drive).
bool FolderTakesFiles(const std::string& folder)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof(name), "orb%04lx%02x.tmp", GetCurrentProcessId() & 0xffffUL, attempt);
        CScopedFile probe(CreateFileA((WithSeparator(folder) + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (probe)
            return true;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

// Copies the files of source (separator-ended) that target lacks, folder by
// folder; links are not followed, a file already there is never replaced.
void CopyMissingFiles(const std::string& source, const std::string& target)
{
    if (!CreateDirectoryA(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return;
    CFindEntries entries(source + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsLink(*e))
            continue;
        const std::string from = source + e->cFileName, to = target + e->cFileName;
        if (CFindEntries::IsDirectory(*e))
            CopyMissingFiles(from + "\\", to + "\\");
        else
            ::CopyFileA(from.c_str(), to.c_str(), TRUE);   // fails, as meant, where the file is there
    }
}

}  // namespace

std::string COrbwusbApp::UpdateRefusal(const CAppEnvironment& environment)
{
    const std::string device = environment.GetDeviceExecPath();
    if (device.empty())
        return orbnames::kMessageUpdateNoDrive;
    const DWORD deviceAttributes = GetFileAttributesA(device.c_str());
    if (deviceAttributes == INVALID_FILE_ATTRIBUTES || !(deviceAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return orbnames::kMessageUpdateDriveMissing + device;

    const char* reason = nullptr;
    const DWORD attributes = GetFileAttributesA(WithSeparator(UpdatePath).c_str());
    if (!IsFullPath(UpdatePath))
        reason = orbnames::kReasonFolderRelative;
    else if (GetFileAttributesA(UpdatePath.c_str()) != INVALID_FILE_ATTRIBUTES && attributes == INVALID_FILE_ATTRIBUTES)
        reason = orbnames::kReasonFolderIsFile;
    else if (SameFolder(UpdatePath, device))
        reason = orbnames::kReasonFolderIsDrive;
    else if (attributes == INVALID_FILE_ATTRIBUTES &&
             (!CFileAndPathUtilities::CreateDirectoryTree(UpdatePath.c_str()) ||
              GetFileAttributesA(WithSeparator(UpdatePath).c_str()) == INVALID_FILE_ATTRIBUTES))
        reason = orbnames::kReasonFolderNotMade;
    else if (!FolderTakesFiles(UpdatePath))
        reason = orbnames::kReasonFolderNotWritable;
    if (reason)
        return orbnames::kMessageUpdateFolderRefused + UpdatePath + "\n" + reason;
    // The program files go over whatever lies there: never over the customer's data.
    const CSessionKeeper::CDataInTheWay data = CSessionKeeper::DataInTheWay(UpdatePath, environment);
    switch (data.kind) {
    case CSessionKeeper::CDataInTheWay::Kind::None:
        return std::string();
    case CSessionKeeper::CDataInTheWay::Kind::DriveData:
        reason = orbnames::kReasonFolderHoldsDriveData;
        break;
    case CSessionKeeper::CDataInTheWay::Kind::SessionData:
        reason = orbnames::kReasonFolderHoldsSessionData;
        break;
    }
    return orbnames::kMessageUpdateFolderRefused + UpdatePath + "\n" + reason + data.folder +
           orbnames::kReasonFolderHoldsDataEnd;
}

void COrbwusbApp::ImportBankData(const CAppEnvironment& environment)
{
    CRegistry registry;
    std::string tmpFolder;
    // No value reads as empty: nothing handed over.
    static_cast<void>(
        registry.GetStringValue(HKEY_CURRENT_USER, orbnames::kSettingsKey, orbnames::kValueBankDataTmp, tmpFolder));
    if (tmpFolder.empty())
        return;
    // Without the drive's program folder there is nowhere to put the data; the
    // value stays for a later run.
    if (environment.GetDeviceExecPath().empty())
        return;
    const std::string source = tmpFolder + orbnames::kDirBankData;
    const std::string target = environment.GetDeviceExecPath() + orbnames::kDirBankData;
    if (!PathExists(source) || FoldersOverlap(source, target))
        return;

    // What the removal or the copy left undone, the check below finds.
    if (PathExists(target))
        static_cast<void>(CFileAndPathUtilities::RemoveDir(target, false));
    CFileAndPathUtilities::CopyDirRekursiv(source, target);
    // The customer's data leave the host only once every file is on the drive;
    // otherwise folder and value stay and the next host configuration retries.
    if (!kerneldata::TreeArrived(source, target))
        return;
    // Every file is on the drive now: what stays of the host copy is a copy, and
    // the value goes even then, so that no later run copies a half-removed folder
    // over the drive's. A value that cannot be deleted names that copy again.
    static_cast<void>(CFileAndPathUtilities::RemoveDir(source, true));
    static_cast<void>(CFileAndPathUtilities::RemoveDir(tmpFolder, true));
    static_cast<void>(registry.DeleteValue(HKEY_CURRENT_USER, orbnames::kSettingsKey, orbnames::kValueBankDataTmp));
}

void COrbwusbApp::CreateHostDataDirs(const CAppEnvironment& environment)
{
    const std::string host = environment.GetHostExecPath();
    if (host.empty())
        return;
    CFileAndPathUtilities::CreateDirectoryTree((host + orbnames::kDirTemp).c_str());
    CFileAndPathUtilities::CreateDirectoryTree((host + orbnames::kDirDatabase).c_str());
}

void COrbwusbApp::ConfigureRegistry(const CAppEnvironment& environment)
{
    CRegistry registry;
    // A bank-data hand-over that ImportBankData could not complete must outlive
    // the delete, or the next run would not find the data again.
    std::string pendingBankData;
    static_cast<void>(registry.GetStringValue(HKEY_CURRENT_USER, orbnames::kSettingsKey,   // none: empty
                                              orbnames::kValueBankDataTmp, pendingBankData));

    // A key that could go nowhere safe is another session's: nothing of this
    // drive is written into it.
    if (!Keeper().RestoreSettings())
        return;
    // The application's saved paths follow the drive; the last session's
    // folders are read from the launcher's values before they are rewritten.
    Keeper().MoveSavedPaths(environment);
    WriteSettings(environment);

    if (!pendingBankData.empty()) {
        // Not written: the bank data stay untouched in their folder on the host.
        static_cast<void>(registry.SetStringValue(HKEY_CURRENT_USER, orbnames::kSettingsKey,
                                                  orbnames::kValueBankDataTmp, pendingBankData));
    } else {
        // A hand-over the snapshot still names, whose folder is gone, was
        // completed since the snapshot was taken.
        std::string restored;
        if (registry.GetStringValue(HKEY_CURRENT_USER, orbnames::kSettingsKey, orbnames::kValueBankDataTmp,
                                    restored) &&
            !PathExists(restored))
            // Left: the next configuration finds its folder gone again.
            static_cast<void>(
                registry.DeleteValue(HKEY_CURRENT_USER, orbnames::kSettingsKey, orbnames::kValueBankDataTmp));
    }
    // A hand-over written back is not in reg.xml: the stop must save it.
    if (pendingBankData.empty())
        Keeper().NoteSettingsBuilt();
}

void COrbwusbApp::WriteSettings(const CAppEnvironment& environment)
{
    CRegistry registry;
    const HKEY root = HKEY_CURRENT_USER;
    const std::string key = orbnames::kSettingsKey;
    // Each write stands alone; a failed one does not stop the others, and the
    // application reads a missing value as the desktop mode, losing nothing.
    static_cast<void>(registry.SetStringValue(root, key, SettingName(0), "1"));
    static_cast<void>(registry.SetNumberValue(root, key, SettingName(1), GetDeviceType()));
    static_cast<void>(registry.SetStringValue(root, key, SettingName(2), environment.GetAppDataPath()));
    static_cast<void>(registry.SetStringValue(root, key, SettingName(3), environment.GetDeviceExecPath()));
    static_cast<void>(registry.SetStringValue(root, key, SettingName(4), environment.GetHostExecPath()));

    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[16] = {0};
    std::snprintf(date, sizeof(date), orbnames::kLastBackupFormat, now.wYear, now.wMonth, now.wDay);
    static_cast<void>(registry.SetStringValue(root, key, orbnames::kLauncherValues[5], date));   // as above
}

std::string COrbwusbApp::SettingName(int index)
{
    // The first five of the table go by their index; the date is written on its own.
    return index >= 0 && index < 5 ? orbnames::kLauncherValues[index] : std::string();
}

bool COrbwusbApp::CopyProgramFiles(const CAppEnvironment& environment)
{
    const std::string devicePath = environment.GetDeviceExecPath();
    const std::string hostPath = environment.GetHostExecPath();
    const std::string deviceFolder = devicePath + "\\";
    const std::string hostFolder = hostPath + "\\";
    // Without both folders the names would address the root of the current
    // drive: copy nothing (each file counts as failed), but keep the captions
    // and progress of the run.
    const bool haveFolders = !devicePath.empty() && !hostPath.empty();

    // The update lays the default kernel files only where the folder has none
    // of the name: what is there may be a customer's.
    if (haveFolders && m_action == RunAction::ActionUpdate)
        CopyMissingFiles(deviceFolder + orbnames::kDirHbciKernelRelative,
                         hostFolder + orbnames::kDirHbciKernelRelative);
    else if (haveFolders)
        CFileAndPathUtilities::CopyDirRekursiv(deviceFolder + orbnames::kDirHbciKernelRelative,
                                               hostFolder + orbnames::kDirHbciKernelRelative);

    const int start = GetProgressPos();
    const unsigned count = static_cast<unsigned>(ProgramFiles.size());
    const unsigned step = count ? static_cast<unsigned>(100 - start) / count : 0;
    int progress = start;
    unsigned failures = 0;
    // The configuration tells every file that did not arrive in one box at the
    // end; the update keeps a box per file before its own.
    const bool boxPerFile = m_action == RunAction::ActionUpdate;
    std::vector<customerboxes::CFileFailure> notArrived;
    for (const std::string& name : ProgramFiles) {
        ShowStatusText(orbnames::kCaptionCopyFilePrefix + name);
        if (!haveFolders) {
            ++failures;
        } else if (!::CopyFileA((deviceFolder + name).c_str(), (hostFolder + name).c_str(), FALSE)) {
            customerboxes::CFileFailure failure;
            failure.name = name;
            failure.error = GetLastError();
            // Missing on the drive only while the drive's folder answers: a pulled
            // drive is not an incomplete one.
            failure.missingOnDrive = GetFileAttributesA((deviceFolder + name).c_str()) == INVALID_FILE_ATTRIBUTES &&
                                     GetLastError() == ERROR_FILE_NOT_FOUND &&
                                     GetFileAttributesA(devicePath.c_str()) != INVALID_FILE_ATTRIBUTES;
            ++failures;
            if (boxPerFile)   // modal; the loop goes on once it is closed
                ShowErrorBox((std::string(orbnames::kMessageCopyFailed) + "\n" + name).c_str());
            else
                notArrived.push_back(failure);
        }
        progress += static_cast<int>(step);
        SetProgressPos(progress);
    }
    if (!notArrived.empty()) {
        const bool mainMissing = notArrived.front().name == ProgramFiles.front();
        ShowErrorBox(customerboxes::CopyFailuresText(notArrived, mainMissing).c_str());
    }

    const std::string tmpFolder = CFileAndPathUtilities::GetTmpFromEnv();
    if (!tmpFolder.empty() && !devicePath.empty())
        CFileAndPathUtilities::CopyDirRekursiv(devicePath + orbnames::kDirCatClient,
                                               tmpFolder + orbnames::kDirCatClient);
    // The folder copies do not count towards the result.
    return failures == 0;
}

void COrbwusbApp::CopyHbciKernelToHost(const CAppEnvironment& environment)
{
    const std::string dataPath = environment.GetAppDataPath();
    const std::string hostPath = environment.GetHostExecPath();
    if (dataPath.empty() || hostPath.empty())
        return;
    // The customer's kernel data from the drive overlay the default "hbkernel"
    // copied with the program files; the keeper checks that they arrived.
    Keeper().CopyKernelDataToHost(hostPath + orbnames::kDirHbciKernel);
}

void COrbwusbApp::CopyDocuments(const CAppEnvironment& environment)
{
    const std::string documentPath = environment.GetDeviceDocumentPath();
    const std::string devicePath = environment.GetDeviceExecPath();
    if (documentPath.empty() || devicePath.empty())
        return;
    const std::string target = documentPath + orbnames::kDirUserDocuments;
    // The user's documents are copied once and never overwritten.
    if (PathExists(target))
        return;
    const std::string parent = target.substr(0, target.rfind('\\'));
    const bool parentExisted = PathExists(parent);
    CFileAndPathUtilities::CreateDirectoryTree(target.c_str());
    const std::string source = devicePath + orbnames::kDirDefaultDocuments;
    CFileAndPathUtilities::CopyDirRekursiv(source, target + "\\");
    // A copy cut short (a full or read-only drive) is taken back, or the folder
    // would count as copied and the next host configuration would never
    // complete it.
    if (!kerneldata::TreeArrivedOrNoSource(source.substr(0, source.size() - 1), target)) {
        // Only the default documents: a folder that stays holds nothing of the user's.
        static_cast<void>(CFileAndPathUtilities::RemoveDir(target, true));
        if (!parentExisted)
            RemoveDirectoryA(parent.c_str());
    }
}
