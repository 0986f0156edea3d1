#include "launcher/SessionKeeper.h"

#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "ZelUtilities/FileAndPathUtilities.h"
#include "ZelUtilities/FindEntries.h"
#include "classlib/Scoped.h"
#include "launcher/DriveFiles.h"
#include "launcher/HostRecord.h"
#include "launcher/IncidentLog.h"
#include "launcher/KernelDataTransfer.h"
#include "launcher/OrbwusbNames.h"
#include "registry/Registry.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

namespace {

// Files the banking application still holds after the clean-up message are
// usually let go within a few seconds.
constexpr DWORD kHostFilesWaitMs = 5000;
constexpr DWORD kHostFilesRetryStepMs = 250;

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SettingsKeyExists()
{
    CScopedKey key;
    return RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kSettingsKey, 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

void DeleteSettingsKey()
{
    CRegistry registry;
    registry.DeleteKey(HKEY_CURRENT_USER, orbnames::kSettingsKeyParent, orbnames::kSettingsKeyName);
}

// The drive as the volume's serial number and the data folder below its root, so
// that the same drive is known again under another letter or on another host.
std::string DriveIdentity(const std::string& dataPath)
{
    if (dataPath.empty())
        return std::string();
    char full[MAX_PATH] = {0};
    const DWORD length = GetFullPathNameA(dataPath.c_str(), MAX_PATH, full, nullptr);
    std::string path = length > 0 && length < MAX_PATH ? std::string(full, length) : dataPath;
    char volume[MAX_PATH] = {0};
    std::string root;
    if (GetVolumePathNameA(path.c_str(), volume, MAX_PATH))
        root = volume;
    else if (path.size() >= 3 && path[1] == ':')
        root = path.substr(0, 3);
    DWORD serial = 0;
    if (!root.empty())
        GetVolumeInformationA(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
    std::string below = path.size() >= root.size() ? path.substr(root.size()) : path;
    while (!below.empty() && below.back() == '\\')
        below.pop_back();
    if (!below.empty())
        CharUpperBuffA(&below[0], static_cast<DWORD>(below.size()));
    char id[16];
    std::snprintf(id, sizeof(id), "%08lX", static_cast<unsigned long>(serial));
    return std::string(id) + "|" + below;
}

// The run lock's name: one per drive and data folder, seen by every session of
// the host.
std::string LockName(const std::string& driveId)
{
    unsigned long long hash = 1469598103934665603ULL;
    for (unsigned char c : driveId) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char name[64];
    std::snprintf(name, sizeof(name), "Global\\OrbanaMobileRun.%016llx", hash);
    return name;
}

CExportOutcome ExportSettingsKey(const std::string& file)
{
    XMLlib::XmlWriter writer;
    writer.SetFileName(CString(file));
    CSnapshotPlacement placement;
    placement.incompleteImage = CString(file);   // part of the key is better than none
    CExportOutcome outcome = CExportOutcome::KeyMissing;
    CRegistry::ExportKey(writer, CString(orbnames::kSettingsKeyFullPath), &outcome, placement);
    writer.Close();
    return outcome;
}

}  // namespace

CImportOutcome ImportSettingsFile(const std::string& file, IImportReport& report)
{
    XMLlib::XmlReader reader;
    reader.SetFileName(CString(file));
    CImportOutcome outcome = CImportOutcome::FileNotRead;
    // Only the settings key may be written from the drive's file.
    CRegistry::ImportKeys(reader, CString(file), CString(orbnames::kSettingsKeyFullPath), report, &outcome);
    reader.Close();
    return outcome;
}

namespace {

// The file itself is broken (as opposed to held open, refused by the registry, or
// holding a name that is not UTF-8): an older whole generation may stand in for it.
bool SnapshotDamaged(CImportOutcome outcome)
{
    return outcome == CImportOutcome::ParseError || outcome == CImportOutcome::CutShort ||
           outcome == CImportOutcome::NotThisKey || outcome == CImportOutcome::Malformed;
}

// Reads a file a line at a time (each with its line end), so that comparing
// snapshots holds one line of each, not the files.
class CLineReader {
public:
    explicit CLineReader(const std::string& path)
        : m_file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr))
    {
    }
    bool Opened() const { return static_cast<bool>(m_file); }
    bool Failed() const { return m_failed; }
    // False at the end of the file (or on a read error, which Failed tells).
    bool Next(std::string& line)
    {
        line.clear();
        for (;;) {
            if (m_position == m_filled) {
                DWORD read = 0;
                if (!m_file || !ReadFile(m_file.Get(), m_buffer, sizeof(m_buffer), &read, nullptr)) {
                    m_failed = true;
                    return false;
                }
                if (read == 0)
                    return !line.empty();
                m_position = 0;
                m_filled = read;
            }
            const char* start = m_buffer + m_position;
            const char* end = static_cast<const char*>(std::memchr(start, '\n', m_filled - m_position));
            const size_t length = end ? static_cast<size_t>(end - start) + 1 : m_filled - m_position;
            line.append(start, length);
            m_position += length;
            if (end)
                return true;
        }
    }

private:
    CScopedFile m_file;
    char m_buffer[64 * 1024];
    size_t m_position = 0;
    size_t m_filled = 0;
    bool m_failed = false;
};

// A line of one of the values the launcher writes itself at every configuration
// (or the bank-code setup's hand-over): not what the banking application keeps.
// The settings key's own values stand at depth 4 (one space per level).
bool IsLauncherValueLine(const std::string& line)
{
    static const std::vector<std::string> prefixes = [] {
        std::vector<std::string> list;
        for (const char* name : orbnames::kLauncherValues)
            list.push_back(std::string("    <v name=\"") + name + "\" ");
        list.push_back(std::string("    <v name=\"") + orbnames::kValueBankDataTmp + "\" ");
        return list;
    }();
    for (const std::string& prefix : prefixes) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

bool NextApplicationLine(CLineReader& reader, std::string& line)
{
    while (reader.Next(line)) {
        if (!IsLauncherValueLine(line))
            return true;
    }
    return false;
}

// The left key holds nothing the snapshot does not: only the launcher's values
// (or the bank-code setup's hand-over), or the same lines as the snapshot apart
// from them.
bool AddsNothing(const std::string& staged, const std::string& snapshot)
{
    {
        CLineReader image(staged);
        std::string line;
        bool applicationData = false;
        // Anything below the exported path elements (which stand at depths 1 to 3).
        while (!applicationData && NextApplicationLine(image, line))
            applicationData = line.compare(0, 4, "    ") == 0;
        if (!image.Opened() || image.Failed())
            return false;
        if (!applicationData)
            return true;
    }
    CLineReader image(staged), saved(snapshot);
    if (!saved.Opened())
        return false;
    std::string left, right;
    for (;;) {
        const bool more = NextApplicationLine(image, left);
        if (more != NextApplicationLine(saved, right) || image.Failed() || saved.Failed())
            return false;
        if (!more)
            return true;
        if (left != right)
            return false;
    }
}

// reg.xml is the file the session began with, or the one the session itself put
// in place.
bool BeganWith(const CSessionRecord& record, const std::string& snapshot)
{
    const std::string now = drivefiles::Fingerprint(snapshot);
    return !now.empty() && (now == record.snapshot || (!record.snapshotNext.empty() && now == record.snapshotNext));
}

class CScratchFile {
public:
    explicit CScratchFile(const std::string& tag) : m_path(drivefiles::HostScratchFile(tag)) {}
    ~CScratchFile() { if (!m_path.empty()) DeleteFileA(m_path.c_str()); }
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;
    const std::string& Path() const { return m_path; }
private:
    std::string m_path;
};

}  // namespace

CSessionKeeper::CSessionKeeper(const CAppEnvironment& environment, ISessionReport& report)
    : m_dataPath(environment.GetAppDataPath()),
      m_hostKernel(environment.GetHostExecPath().empty() ? std::string()
                                                         : environment.GetHostExecPath() + orbnames::kDirHbciKernel),
      m_driveId(DriveIdentity(m_dataPath)),
      m_report(report)
{
}

CSessionKeeper::~CSessionKeeper()
{
    EndRun();
}

std::string CSessionKeeper::DataFile(const char* name) const
{
    return m_dataPath + "\\" + name;
}

std::string CSessionKeeper::ScratchTag() const
{
    // The lock name's hash: one drive's staged images are told from another's.
    const std::string lock = LockName(m_driveId);
    return lock.substr(lock.size() - 8);
}

std::string CSessionKeeper::KernelFolder() const
{
    return m_dataPath.empty() ? std::string() : m_dataPath + orbnames::kDirHbciKernel;
}

bool CSessionKeeper::BeginRun(unsigned long waitMs)
{
    const std::string name = LockName(m_driveId);
    m_lock.Reset(CreateMutexA(nullptr, FALSE, name.c_str()));
    if (!m_lock)   // no global namespace for this user: the session's own
        m_lock.Reset(CreateMutexA(nullptr, FALSE, name.substr(std::strlen("Global\\")).c_str()));
    if (m_lock) {
        const DWORD start = GetTickCount();
        DWORD waited = WaitForSingleObject(m_lock.Get(), 0);
        const bool otherRun = waited == WAIT_TIMEOUT;
        if (otherRun)
            waited = WaitForSingleObject(m_lock.Get(), waitMs);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            m_lock.Reset();
            incidentlog::Note(orbnames::kLogLockGaveUp);
            return false;
        }
        m_locked = true;
        if (otherRun)
            incidentlog::Note(orbnames::kLogLockWaited + std::to_string(GetTickCount() - start));
    }
    // Whatever this run is to do, what an earlier run (crashed or not) left half
    // done is finished or undone first.
    NoteRecoveries();
    drivefiles::RecoverSnapshot(m_dataPath);
    drivefiles::RemoveHostScratchFiles(ScratchTag());
    m_kernelWhole = kerneldata::Recover(KernelFolder());
    RemovePendingHostItems();
    return true;
}

void CSessionKeeper::EndRun()
{
    if (m_locked)
        ReleaseMutex(m_lock.Get());
    m_locked = false;
    m_lock.Reset();
}

// ---- host configuration

void CSessionKeeper::RestoreSettings()
{
    if (m_dataPath.empty()) {
        // Nowhere to save a left key or to restore from: the Part of the run that
        // needs the drive does nothing, and a key of another drive is kept.
        const CSessionRecord record = hostrecord::Read();
        if (SettingsKeyExists() && record.present && !record.drive.empty() && record.lastSave != hostrecord::kSaved)
            hostrecord::ParkSettingsKey(record);
        DeleteSettingsKey();
        hostrecord::Clear();
        return;
    }
    HandleLeftoverKey();
    SecureKeptKernelData();
    TellOfKeptFiles();

    // The intent goes first: a configuration cut from here on leaves a record that
    // says the key is not the drive's whole snapshot.
    const std::string snapshot = DataFile(orbnames::kSnapshotFileName);
    CSessionRecord record;
    record.present = true;
    record.drive = m_driveId;
    record.state = hostrecord::kStateRestoring;
    record.snapshot = drivefiles::Fingerprint(snapshot);
    hostrecord::Write(record);
    DeleteSettingsKey();

    bool whole = record.snapshot == "none";   // the first start: nothing to restore
    record.source = orbnames::kSnapshotFileName;
    if (!whole && !record.snapshot.empty()) {
        const CImportOutcome outcome = ImportSettingsFile(snapshot, m_report);
        whole = outcome == CImportOutcome::Complete;
        const std::string previous = DataFile(orbnames::kPreviousSnapshotFileName);
        if (SnapshotDamaged(outcome) && Exists(previous)) {
            DeleteSettingsKey();
            if (ImportSettingsFile(previous, m_report) == CImportOutcome::Complete) {
                whole = true;
                record.source = orbnames::kPreviousSnapshotFileName;
                m_report.Tell(orbnames::kMessageSnapshotDamaged);
            } else {
                // Neither is whole: as much of the newer one as can be read.
                DeleteSettingsKey();
                ImportSettingsFile(snapshot, m_report);
            }
        }
    }
    record.state = whole ? hostrecord::kStateRestored : hostrecord::kStatePartial;
    hostrecord::Write(record);
}

void CSessionKeeper::HandleLeftoverKey()
{
    if (SettingsKeyExists())
        HandleKeyInPlace(hostrecord::Read());
    // Keys this drive left on the host while another drive's session ran.
    for (const std::string& place : hostrecord::ParkedFor(m_driveId)) {
        CSessionRecord parked;
        if (SettingsKeyExists() || !hostrecord::Unpark(place, parked))
            break;
        if (HandleKeyInPlace(parked))
            hostrecord::DropParked(place);
        else
            DeleteSettingsKey();   // still parked: the next configuration tries again
    }
}

bool CSessionKeeper::HandleKeyInPlace(const CSessionRecord& record)
{
    const bool ours = !record.present || record.drive == m_driveId;
    if (record.present && record.state == hostrecord::kStateRestoring) {
        // A configuration was cut while it rebuilt the key from reg.xml, which is
        // still on the drive as it was: the key holds nothing of a session.
        DeleteSettingsKey();
        return true;
    }
    if (!ours) {
        const bool saved = record.lastSave == hostrecord::kSaved;   // a crashed session was never saved
        if (saved || hostrecord::ParkSettingsKey(record)) {
            DeleteSettingsKey();
            return true;
        }
        // It cannot go anywhere safe: it stays in place, and this drive's settings
        // cannot be restored over it.
        return false;
    }

    const std::string snapshot = DataFile(orbnames::kSnapshotFileName);
    CScratchFile staged(ScratchTag());
    const CExportOutcome outcome = staged.Path().empty() ? CExportOutcome::WriteFailed
                                                         : ExportSettingsKey(staged.Path());
    bool safe = false;
    if (outcome == CExportOutcome::KeyMissing) {
        safe = true;
    } else if (outcome == CExportOutcome::Complete || outcome == CExportOutcome::Incomplete) {
        if (AddsNothing(staged.Path(), snapshot)) {
            safe = true;
        } else {
            // The newest settings win where that is safe: the session began with the
            // whole reg.xml that is still on the drive.
            const bool newest = outcome == CExportOutcome::Complete && record.present &&
                                record.state == hostrecord::kStateRestored && BeganWith(record, snapshot);
            const bool damaged = record.source == orbnames::kPreviousSnapshotFileName;
            safe = newest && drivefiles::ReplaceSnapshot(m_dataPath, staged.Path(),
                                                         damaged ? drivefiles::kKeptKinds[2]
                                                                 : orbnames::kPreviousSnapshotFileName);
            if (!safe) {
                const std::string kept = drivefiles::KeepSession(m_dataPath, staged.Path(), drivefiles::kKeptKinds[1]);
                safe = !kept.empty();
                if (safe)
                    incidentlog::Note(orbnames::kLogSessionKept + kept + orbnames::kLogBecauseLeftKey);
            } else {
                incidentlog::Note(orbnames::kLogLeftKeyBecameSnapshot);
            }
        }
    }
    if (safe) {
        DeleteSettingsKey();
        return true;
    }
    // Not saved (a full or read-only drive): it stays on the host, out of the way.
    CSessionRecord kept = record;
    kept.present = true;
    kept.drive = m_driveId;
    if (hostrecord::ParkSettingsKey(kept)) {
        incidentlog::Note(orbnames::kLogParked);
        m_report.Tell(orbnames::kMessageSettingsStayOnHost);
        return true;
    }
    return false;
}

void CSessionKeeper::SecureKeptKernelData()
{
    // Before the configuration copies anything onto the host: kernel data a
    // clean-up kept there go to their drive, or out of the way of this one.
    std::vector<std::string> kept;
    for (const std::string& entry : hostrecord::KernelKept()) {
        const size_t bar = entry.rfind('|');
        const std::string drive = entry.substr(0, bar == std::string::npos ? 0 : bar);
        std::string folder = bar == std::string::npos ? entry : entry.substr(bar + 1);
        if (!Exists(folder))
            continue;
        if (drive == m_driveId && !m_dataPath.empty() && m_kernelWhole &&
            kerneldata::ReplaceKernelData(folder, KernelFolder()) != kerneldata::CKernelSave::Failed) {
            if (folder != m_hostKernel)
                CFileAndPathUtilities::RemoveDir(folder + "\\", true);
            continue;
        }
        if (_stricmp(folder.c_str(), m_hostKernel.c_str()) == 0) {
            // This configuration fills that folder: the kept data move aside, under
            // the first free name beside it.
            for (int n = 1; n < 100; ++n) {
                const std::string aside = folder + "." + std::to_string(n);
                if (!Exists(aside) && MoveFileA(folder.c_str(), aside.c_str())) {
                    folder = aside;
                    break;
                }
            }
        }
        kept.push_back(drive + "|" + folder);
    }
    hostrecord::SetKernelKept(kept);
}

void CSessionKeeper::TellOfKeptFiles()
{
    std::vector<std::string> entries;
    std::string names;
    for (const char* kind : drivefiles::kKeptKinds) {
        const char* const* kept = drivefiles::KeptNames(kind);
        for (int i = 0; i < drivefiles::kKeptPerKind; ++i) {
            const std::string path = DataFile(kept[i]);
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
                continue;
            char stamp[64];
            std::snprintf(stamp, sizeof(stamp), "|%lu|%lu%08lu", data.nFileSizeLow, data.ftLastWriteTime.dwHighDateTime,
                          data.ftLastWriteTime.dwLowDateTime);
            // Without the name: a kept file that moves down a place is not news.
            const std::string entry = m_driveId + stamp;
            if (hostrecord::WasTold(entry))
                continue;
            entries.push_back(entry);
            names += "\n" + path;
        }
    }
    if (entries.empty())
        return;
    m_report.Tell(orbnames::kMessageKeptSessions + names);
    hostrecord::NoteTold(entries);
}

void CSessionKeeper::CopyKernelDataToHost(const std::string& hostKernelFolder)
{
    if (m_dataPath.empty() || hostKernelFolder.empty())
        return;
    // A drive set that a cut replacement left mixed is not copied: the stop would
    // carry it back as if it were the customer's.
    const bool whole = m_kernelWhole && kerneldata::CopyToHost(KernelFolder(), hostKernelFolder);
    CSessionRecord record = hostrecord::Read();
    if (!record.present || record.drive != m_driveId)
        return;
    record.kernelOnHost = whole ? hostrecord::kWhole : hostrecord::kPartial;
    hostrecord::Write(record);
}

// ---- application stop

bool CSessionKeeper::SaveSettings()
{
    CSessionRecord record = hostrecord::Read();
    if (record.present && record.drive != m_driveId)
        return true;   // another drive's key: nothing of it is written here
    const bool saved = SaveSettingsNow(record);
    if (!saved)
        incidentlog::Note(orbnames::kLogSaveFailed + std::to_string(GetLastError()));
    // A failed save is remembered even on a host that had no record of the
    // session, so that the clean-up does not delete the only copy.
    if (record.present || !saved) {
        record.present = true;
        record.drive = m_driveId;
        record.lastSave = saved ? hostrecord::kSaved : hostrecord::kFailed;
        hostrecord::Write(record);
    }
    if (!saved)
        m_report.Tell(orbnames::kMessageSaveFailed);
    return saved;
}

bool CSessionKeeper::SaveSettingsNow(CSessionRecord& record)
{
    if (m_dataPath.empty())
        return true;   // no drive folder: there is nowhere to save (the run said why)
    CScratchFile staged(ScratchTag());
    if (staged.Path().empty())
        return false;
    const CExportOutcome outcome = ExportSettingsKey(staged.Path());
    if (outcome == CExportOutcome::KeyMissing)
        return true;   // nothing to save; reg.xml stays as it was
    if (outcome != CExportOutcome::Complete && outcome != CExportOutcome::Incomplete)
        return false;

    const std::string snapshot = DataFile(orbnames::kSnapshotFileName);
    // reg.xml is replaced only by a whole key that began as this drive's whole
    // current reg.xml; a drive without a record of ours keeps the plain rule.
    const bool replace =
        outcome == CExportOutcome::Complete &&
        (!record.present || (record.state == hostrecord::kStateRestored && BeganWith(record, snapshot)));
    if (replace) {
        if (Exists(snapshot) && drivefiles::SameBytes(staged.Path(), snapshot))
            return true;   // nothing changed: nothing is written
        const bool damaged = record.source == orbnames::kPreviousSnapshotFileName;
        // The image's fingerprint goes on record before it is put in place: a stop
        // cut in between still finds reg.xml to be the session's own.
        if (record.present) {
            record.snapshotNext = drivefiles::Fingerprint(staged.Path());
            hostrecord::Write(record);
        }
        if (drivefiles::ReplaceSnapshot(m_dataPath, staged.Path(),
                                        damaged ? drivefiles::kKeptKinds[2] : orbnames::kPreviousSnapshotFileName)) {
            record.source = orbnames::kSnapshotFileName;
            record.snapshot = record.present ? record.snapshotNext : drivefiles::Fingerprint(staged.Path());
            record.snapshotNext.clear();
            return true;
        }
        record.snapshotNext.clear();
    }
    const std::string kept = drivefiles::KeepSession(m_dataPath, staged.Path(), drivefiles::kKeptKinds[0]);
    if (!kept.empty())
        incidentlog::Note(orbnames::kLogSessionKept + kept + orbnames::kLogBecauseNotWhole);
    return !kept.empty();
}

bool CSessionKeeper::SaveKernelData(const std::string& hostKernelFolder)
{
    CSessionRecord record = hostrecord::Read();
    if (record.present && record.drive != m_driveId)
        return true;
    const bool saved = SaveKernelNow(record, hostKernelFolder);
    if (!saved)
        incidentlog::Note(orbnames::kLogKernelSaveFailed + std::to_string(GetLastError()));
    if (record.present || !saved) {
        record.present = true;
        record.drive = m_driveId;
        record.lastKernelSave = saved ? hostrecord::kSaved : hostrecord::kFailed;
        hostrecord::Write(record);
    }
    if (!saved)
        m_report.Tell(orbnames::kMessageKernelSaveFailed);
    return saved;
}

bool CSessionKeeper::SaveKernelNow(const CSessionRecord& record, const std::string& hostKernelFolder)
{
    if (m_dataPath.empty() || hostKernelFolder.empty())
        return true;
    // A host set that did not arrive whole is never carried back over the drive's.
    if (record.present && record.kernelOnHost == hostrecord::kPartial)
        return false;
    return kerneldata::ReplaceKernelData(hostKernelFolder, KernelFolder()) != kerneldata::CKernelSave::Failed;
}

// ---- host clean-up

CCleanupPlan CSessionKeeper::PrepareCleanup(const std::string& hostKernelFolder)
{
    CCleanupPlan plan;
    CSessionRecord record = hostrecord::Read();
    if (!record.present || record.state == hostrecord::kStateRestoring)
        return plan;   // nothing of a session that is not on the drive already
    const bool ours = record.drive == m_driveId;
    // Only a save that failed is tried again: a clean-up without a stop before it
    // deletes the session, as it always did.
    bool settingsSaved = record.lastSave != hostrecord::kFailed || !SettingsKeyExists();
    bool kernelSaved = record.lastKernelSave != hostrecord::kFailed || hostKernelFolder.empty();
    if (ours) {
        // The stop did not succeed: once more, now.
        if (!settingsSaved) {
            settingsSaved = SaveSettingsNow(record);
            record.lastSave = settingsSaved ? hostrecord::kSaved : hostrecord::kFailed;
        }
        if (!kernelSaved && Exists(hostKernelFolder)) {
            kernelSaved = SaveKernelNow(record, hostKernelFolder);
            record.lastKernelSave = kernelSaved ? hostrecord::kSaved : hostrecord::kFailed;
        }
        // A host set that never arrived whole holds nothing the drive lacks.
        kernelSaved = kernelSaved || record.kernelOnHost == hostrecord::kPartial || !Exists(hostKernelFolder);
        hostrecord::Write(record);
    } else {
        // Another drive's session is not this clean-up's to end: unless it was
        // saved, its key waits on the host for its drive.
        settingsSaved = record.lastSave == hostrecord::kSaved || !SettingsKeyExists();
        kernelSaved = true;   // the host folders are this run's
    }
    if (!settingsSaved) {
        plan.keyParked = hostrecord::ParkSettingsKey(record);
        plan.deleteKey = false;
    }
    plan.deleteKernel = kernelSaved;
    if (!kernelSaved) {
        std::vector<std::string> kept = hostrecord::KernelKept();
        kept.push_back(record.drive + "|" + hostKernelFolder);
        hostrecord::SetKernelKept(kept);
    }
    if (ours && (!settingsSaved || !kernelSaved))
        m_report.Tell(orbnames::kMessageCleanupKeptData);
    return plan;
}

void CSessionKeeper::RemoveHostItems(const std::vector<std::string>& folders)
{
    // The intent first: what a cut clean-up did not remove, the next run does.
    std::vector<std::string> pending = hostrecord::PendingRemoval();
    for (const std::string& folder : folders) {
        if (!folder.empty() && std::find(pending.begin(), pending.end(), folder) == pending.end())
            pending.push_back(folder);
    }
    hostrecord::SetPendingRemoval(pending);

    const DWORD start = GetTickCount();
    std::vector<std::string> remaining = RemoveNow(pending);
    while (!remaining.empty() && GetTickCount() - start < kHostFilesWaitMs) {
        Sleep(kHostFilesRetryStepMs);
        remaining = RemoveNow(remaining);
    }
    hostrecord::SetPendingRemoval(remaining);
    if (remaining.empty())
        return;
    std::string names;
    for (const std::string& item : remaining)
        NameFilesBelow(item, names);
    incidentlog::Note(orbnames::kLogHostFilesLeft + std::to_string(remaining.size()));
    m_report.Tell(orbnames::kMessageHostFilesRemain + names);
}

std::vector<std::string> CSessionKeeper::RemoveNow(const std::vector<std::string>& items)
{
    std::vector<std::string> remaining;
    for (const std::string& item : items) {
        const DWORD attributes = GetFileAttributesA(item.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            CFileAndPathUtilities::RemoveDir(item + "\\", true);
            // What a link leaves (the platform does not let a program remove it)
            // is not the customer's data.
            if (Exists(item) && !HoldsOnlyLinks(item))
                remaining.push_back(item);
        } else if (!DeleteFileA(item.c_str()) && Exists(item)) {
            remaining.push_back(item);
        }
    }
    return remaining;
}

void CSessionKeeper::NameFilesBelow(const std::string& item, std::string& names)
{
    if (!(GetFileAttributesA(item.c_str()) & FILE_ATTRIBUTE_DIRECTORY)) {
        names += "\n" + item;
        return;
    }
    CFindEntries entries(item + "\\*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (!CFindEntries::IsLink(*e))
            NameFilesBelow(item + "\\" + e->cFileName, names);
    }
}

bool CSessionKeeper::HoldsOnlyLinks(const std::string& folder)
{
    CFindEntries entries(folder + "\\*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsLink(*e))
            continue;
        if (!CFindEntries::IsDirectory(*e) || !HoldsOnlyLinks(folder + "\\" + e->cFileName))
            return false;
    }
    return !entries.Failed();
}

void CSessionKeeper::RemovePendingHostItems()
{
    const std::vector<std::string> pending = hostrecord::PendingRemoval();
    if (!pending.empty())
        hostrecord::SetPendingRemoval(RemoveNow(pending));
}

void CSessionKeeper::DeleteSession(const CCleanupPlan& plan)
{
    if (plan.deleteKey)
        DeleteSettingsKey();
    hostrecord::Clear();
}

void CSessionKeeper::NoteRecoveries() const
{
    // Only what the recovery below finds to finish: a run with nothing left over notes nothing.
    if (m_dataPath.empty())
        return;
    for (const char* staged : {orbnames::kSnapshotCommittedName, orbnames::kSnapshotCommittedDamagedName}) {
        if (Exists(DataFile(staged)))
            incidentlog::Note(orbnames::kLogRecoveredSnapshot);
    }
    const std::string kernel = KernelFolder();
    if (Exists(kernel.substr(0, kernel.size() - 1) + "~"))
        incidentlog::Note(orbnames::kLogRecoveredKernel);
}
