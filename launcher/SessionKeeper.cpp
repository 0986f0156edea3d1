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
#include "launcher/KeptNotice.h"
#include "launcher/OrbwusbNames.h"
#include "launcher/RunningPrograms.h"
#include "launcher/SavedPaths.h"
#include "registry/KeyTimes.h"
#include "registry/Registry.h"
#include "registry/SnapshotCompare.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

namespace {

// Files the banking application still holds after the clean-up message are
// usually let go within a few seconds.
constexpr DWORD kHostFilesWaitMs = 5000;
constexpr DWORD kHostFilesRetryStepMs = 250;
// Kernel data kept beside the drive's set: "hbkept1" and on.
constexpr char kKeptKernelPrefix[] = "\\hbkept";
constexpr int kKeptKernelPlaces = 99;

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SettingsKeyExists()
{
    CScopedKey key;
    return RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kSettingsKey, 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

// True when the key is gone afterwards.
bool DeleteSettingsKey()
{
    CRegistry registry;
    // Looked at below: the key may be gone even where a part of the walk failed.
    static_cast<void>(registry.DeleteKey(HKEY_CURRENT_USER, orbnames::kSettingsKeyParent, orbnames::kSettingsKeyName));
    return !SettingsKeyExists();
}

// The drive as the volume's serial number and the data folder below its root, so
// that the same drive is known again under another letter or on another host.
// "" when the volume cannot be read or the data folder is not there (a pulled
// drive; the system may go on answering for the letter a while): an identity
// that cannot be read is none, never a serial number of 0.
std::string DriveIdentity(const std::string& dataPath)
{
    const DWORD folder = dataPath.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(dataPath.c_str());
    if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY))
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
    if (root.empty() || !GetVolumeInformationA(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return std::string();
    std::string below = path.size() >= root.size() ? path.substr(root.size()) : path;
    while (!below.empty() && below.back() == '\\')
        below.pop_back();
    if (!below.empty())
        CharUpperBuffA(&below[0], static_cast<DWORD>(below.size()));
    char id[16];
    std::snprintf(id, sizeof(id), "%08lX", static_cast<unsigned long>(serial));
    return std::string(id) + "|" + below;
}

ExportResult ExportSettingsKey(const std::string& file)
{
    if (file.empty())
        return ExportResult::Failed;
    XMLlib::XmlWriter writer;
    writer.SetFileName(CString(file));
    CSnapshotPlacement placement;
    placement.incompleteImage = CString(file);   // part of the key is better than none
    CExportOutcome outcome = CExportOutcome::KeyMissing;
    // The outcome says more than the result.
    static_cast<void>(CRegistry::ExportKey(writer, CString(orbnames::kSettingsKeyFullPath), &outcome, placement));
    writer.Close();
    switch (outcome) {
    case CExportOutcome::Complete: return ExportResult::Complete;
    case CExportOutcome::Incomplete: return ExportResult::Incomplete;
    case CExportOutcome::KeyMissing: return ExportResult::KeyMissing;
    case CExportOutcome::Cancelled:
    case CExportOutcome::WriteFailed: break;
    }
    return ExportResult::Failed;
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

const std::wstring& SettingsKeyWide()
{
    static const std::wstring key = Wide(orbnames::kSettingsKey);
    return key;
}

// A text value of the settings key itself as the registry holds it ("" when it
// is missing or not text).
std::wstring SettingsText(HKEY key, const char* name)
{
    const std::wstring wideName = Wide(name);
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size < sizeof(wchar_t))
        return std::wstring();
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size) !=
        ERROR_SUCCESS)
        return std::wstring();
    text.resize(wcsnlen(text.c_str(), size / sizeof(wchar_t)));
    return text;
}

// The host's kernel folder; "" where the programs run from the drive (USB,
// mIDentity), whose "host" folder is the drive's own and never a host copy.
std::string HostKernelFolder(const CAppEnvironment& environment)
{
    const std::string host = environment.GetHostExecPath();
    const std::string data = environment.GetAppDataPath();
    if (host.empty() || (!data.empty() && _stricmp(host.c_str(), data.c_str()) == 0))
        return std::string();
    return host + orbnames::kDirHbciKernel;
}

}  // namespace

CImportOutcome ImportSettingsFile(const std::string& file, IImportReport& report)
{
    XMLlib::XmlReader reader;
    reader.SetFileName(CString(file));
    CImportOutcome outcome = CImportOutcome::FileNotRead;
    // Only the settings key may be written from the drive's file.
    // The outcome says more than the result.
    static_cast<void>(
        CRegistry::ImportKeys(reader, CString(file), CString(orbnames::kSettingsKeyFullPath), report, &outcome));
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

// Passes the import's refusals on as they come, but keeps its first parse error
// for the box that says what it means for the customer.
class CParseErrorKept final : public IImportReport {
public:
    explicit CParseErrorKept(IImportReport& report) : m_report(report) {}
    void KeyRefused(const CString& text) override { m_report.KeyRefused(text); }
    void ValueRefused(const CString& text) override { m_report.ValueRefused(text); }
    void ParseError(const CString& text) override
    {
        if (m_text.empty())
            m_text = static_cast<const char*>(text);
    }
    const std::string& Text() const { return m_text; }

private:
    IImportReport& m_report;
    std::string m_text;
};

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

// Every value of the image is in the snapshot already, with the same data (the
// launcher's own aside): what the key lacks of it (a cut restore) loses nothing.
bool HoldsNothingNew(const std::string& staged, const std::string& snapshot)
{
    if (AddsNothing(staged, snapshot))
        return true;
    std::vector<std::string> ignored(std::begin(orbnames::kLauncherValues), std::end(orbnames::kLauncherValues));
    ignored.push_back(orbnames::kValueBankDataTmp);
    snapshotcompare::CSnapshotSummary base;
    std::vector<snapshotcompare::CSnapshotSummary> summaries;
    std::vector<snapshotcompare::CCompareCounts> counts;
    snapshotcompare::CompareWithBase(snapshot, {staged}, orbnames::kSettingsKeyFullPath, ignored, nullptr, base,
                                     summaries, counts);
    // A file in another order cannot be walked side by side: it may add something.
    return base.health == snapshotcompare::SnapshotHealth::Whole && !base.orderUnexpected && summaries.size() == 1 &&
           summaries[0].health == snapshotcompare::SnapshotHealth::Whole && !summaries[0].orderUnexpected &&
           counts[0].added == 0 && counts[0].changed == 0;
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
      m_hostKernel(HostKernelFolder(environment)),
      m_defaultKernel(environment.GetDeviceExecPath().empty()
                          ? std::string()
                          : environment.GetDeviceExecPath() + orbnames::kDirHbciKernel),
      m_appFolder(m_hostKernel.empty() ? environment.GetDeviceExecPath() : environment.GetHostExecPath()),
      m_driveId(environment.IsDeviceAvailable() ? DriveIdentity(m_dataPath) : std::string()),
      m_reachable(!m_dataPath.empty() && !m_driveId.empty()),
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
    const std::string lock = CRunLock::DriveLockName(m_driveId);
    return lock.substr(lock.size() - 8);
}

std::string CSessionKeeper::KernelFolder() const
{
    return m_dataPath.empty() ? std::string() : m_dataPath + orbnames::kDirHbciKernel;
}

bool CSessionKeeper::OwnRecord(const CSessionRecord& record) const
{
    return !record.present || (!m_driveId.empty() && record.drive == m_driveId);
}

void CSessionKeeper::TakeSessionFolder(const CSessionRecord& record)
{
    // Only where the run's folder is its working folder; a U3 run's is given.
    if (!m_hostKernel.empty() || !m_reachable || !record.present || record.dataFolder.empty() ||
        record.drive == m_driveId)
        return;
    // The same volume, and the folder the record names is still that session's.
    const size_t bar = m_driveId.find('|');
    if (bar == std::string::npos || record.drive.compare(0, bar + 1, m_driveId, 0, bar + 1) != 0 ||
        DriveIdentity(record.dataFolder) != record.drive)
        return;
    incidentlog::Note(orbnames::kLogSessionFolder + record.dataFolder);
    m_dataPath = record.dataFolder;
    m_driveId = record.drive;
}

CRunLock::Result CSessionKeeper::BeginRun(unsigned long waitMs)
{
    // A drive that cannot be read has no identity: its runs are told apart by
    // the folder they were given.
    const DWORD start = GetTickCount();
    const CRunLock::Result result = m_lock.Take(m_driveId.empty() ? "?" + m_dataPath : m_driveId, waitMs);
    const DWORD waited = GetTickCount() - start;
    if (result != CRunLock::Result::Taken && result != CRunLock::Result::TakenAbandoned) {
        incidentlog::Note(orbnames::kLogLockGaveUp);
        return result;
    }
    // Taking a free lock takes no time; a second or more means another run held it.
    if (waited >= 1000)
        incidentlog::Note(orbnames::kLogLockWaited + std::to_string(waited));
    // Whatever this run is to do, what an earlier run (crashed or not) left half
    // done is finished or undone first.
    NoteKernelRecovery();
    switch (m_reachable ? drivefiles::RecoverSnapshot(m_dataPath) : drivefiles::CRecovery::Nothing) {
    case drivefiles::CRecovery::Nothing: break;
    case drivefiles::CRecovery::Finished: incidentlog::Note(orbnames::kLogRecoveredSnapshot); break;
    case drivefiles::CRecovery::Unfinished: incidentlog::Note(orbnames::kLogRecoveryUnfinished); break;
    }
    drivefiles::RemoveHostScratchFiles(ScratchTag());
    m_kernelWhole = kerneldata::Recover(KernelFolder());
    RemovePendingHostItems();
    return result;
}

void CSessionKeeper::EndRun()
{
    m_lock.Release();
}

// ---- host configuration

bool CSessionKeeper::RestoreSettings()
{
    if (m_dataPath.empty() || !m_reachable) {
        // Nowhere to save a left key or to restore from: the part of the run that
        // needs the drive does nothing, and a key is judged as every left key is
        // (nothing compared with the drive: kept, unless it is its last save).
        if (SettingsKeyExists() && !HandleKeyInPlace(hostrecord::Read())) {
            m_report.Tell(orbnames::kMessageKeyStaysInPlace);
            return false;
        }
        if (!DeleteSettingsKey()) {
            m_report.Tell(orbnames::kMessageKeyStaysInPlace);
            return false;
        }
        if (!hostrecord::Clear())
            m_report.Tell(orbnames::kMessageRecordNotWritten);
        return true;
    }
    const CSessionRecord lastSession = hostrecord::Read();
    if (!HandleLeftoverKeys()) {
        if (!m_otherDriveInUse)
            m_report.Tell(orbnames::kMessageKeyStaysInPlace);
        return false;
    }
    SecureHostKernelOfLastSession(lastSession);
    SecureKeptKernelData();
    TellOfKeptFiles();

    // The intent goes first: a configuration cut from here on leaves a record that
    // says the key is not the drive's whole snapshot.
    const std::string snapshot = DataFile(orbnames::kSnapshotFileName);
    const std::string previous = DataFile(orbnames::kPreviousSnapshotFileName);
    CSessionRecord record;
    record.present = true;
    record.drive = m_driveId;
    record.state = RestoreState::Restoring;
    record.snapshot = drivefiles::Fingerprint(snapshot);
    record.hostKernel = m_hostKernel;
    record.dataFolder = m_dataPath;
    record.appFolder = m_appFolder;
    if (!hostrecord::Write(record)) {
        m_report.Tell(orbnames::kMessageRecordNotWritten);
        return false;
    }
    if (!DeleteSettingsKey()) {
        // Importing over what remains would mix two sessions in one key.
        m_report.Tell(orbnames::kMessageKeyStaysInPlace);
        return false;
    }

    const SnapshotFile file = record.snapshot == "none" ? SnapshotFile::Missing
                              : record.snapshot.empty() ? SnapshotFile::Unreadable
                                                        : SnapshotFile::Present;
    bool whole = false;
    // Why the session starts without the saved settings, if it does.
    enum class Unread { No, Held, Damaged } unread = Unread::No;
    CParseErrorKept report(m_report);
    switch (DecideRestoreSource(file, Exists(previous))) {
    case RestoreFrom::Nothing:   // the first start: nothing to restore
        whole = true;
        break;
    case RestoreFrom::Previous:
        record.source = RestoreSource::Previous;
        whole = ImportSettingsFile(previous, report) == CImportOutcome::Complete;
        if (whole)
            m_report.Tell(orbnames::kMessageSnapshotMissing);
        break;
    case RestoreFrom::Snapshot: {
        if (file == SnapshotFile::Unreadable) {
            unread = Unread::Held;   // still held after the retries
            break;
        }
        const CImportOutcome outcome = ImportSettingsFile(snapshot, report);
        whole = outcome == CImportOutcome::Complete;
        // Every key and value read, some bytes as Windows-1252: the key is all the
        // file holds, and the next save writes it whole (the file going to reg.bad).
        if (outcome == CImportOutcome::NotUtf8) {
            whole = true;
            record.source = RestoreSource::Repaired;
        }
        if (outcome == CImportOutcome::FileNotRead)
            unread = Unread::Held;
        else if (SnapshotDamaged(outcome))
            unread = Unread::Damaged;
        // Each import goes only into an empty key: one that cannot be emptied
        // keeps what the last import gave (Partial), never a mix of two files.
        if (RestoreFromPreviousInstead(SnapshotDamaged(outcome), Exists(previous)) && DeleteSettingsKey()) {
            if (ImportSettingsFile(previous, report) == CImportOutcome::Complete) {
                whole = true;
                unread = Unread::No;
                record.source = RestoreSource::Previous;
                m_report.Tell(orbnames::kMessageSnapshotDamaged);
            } else if (DeleteSettingsKey()) {
                // Neither is whole: as much of the newer one as can be read (its
                // outcome is known from the first import).
                static_cast<void>(ImportSettingsFile(snapshot, report));
            }
        }
        break;
    }
    }
    record.state = whole ? RestoreState::Restored : RestoreState::Partial;
    // Not written: the record still says Restoring, which never lets the key
    // replace reg.xml.
    if (!hostrecord::Write(record))
        m_report.Tell(orbnames::kMessageRecordNotWritten);
    if (record.source == RestoreSource::Repaired)
        m_report.Tell(orbnames::kMessageSnapshotRepaired + snapshot + orbnames::kMessageSnapshotRepairedKept);
    if (unread != Unread::No) {
        const bool held = unread == Unread::Held;
        std::string text = (held ? orbnames::kMessageSnapshotHeld : orbnames::kMessageSnapshotUnreadable) + snapshot +
                           orbnames::kMessageSnapshotNothingLost +
                           (held ? orbnames::kMessageSnapshotHeldAdvice : orbnames::kMessageSnapshotDamagedAdvice);
        if (!report.Text().empty())
            text += "\n" + report.Text();
        m_report.Tell(text);
    }
    return true;
}

void CSessionKeeper::MoveSavedPaths(const CAppEnvironment& environment)
{
    CScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKeyWide().c_str(), 0, KEY_READ | KEY_SET_VALUE, key.Out()) !=
        ERROR_SUCCESS)
        return;   // nothing restored: a first start
    // The last session's folders are the launcher's own values as the drive
    // saved them, read before this configuration writes its own.
    CSessionFolders last;
    last.data = SettingsText(key.Get(), orbnames::kValueLocalDataPath);
    last.program = SettingsText(key.Get(), orbnames::kValueAppDeviceExecPath);
    last.host = SettingsText(key.Get(), orbnames::kValueAppHostExecPath);
    CSessionFolders now;
    now.data = Wide(environment.GetAppDataPath());
    now.program = Wide(environment.GetDeviceExecPath());
    now.host = Wide(environment.GetHostExecPath());
    now.documents = Wide(environment.GetDeviceDocumentPath());
    const std::vector<CFolderMove> moves = DecideFolderMoves(last, now);
    m_foldersMoved = !moves.empty();
    if (moves.empty())
        return;
    // The launcher's own values are written afresh next; they are not the application's.
    std::vector<std::wstring> own;
    for (const char* name : orbnames::kLauncherValues)
        own.push_back(Wide(name));
    bool failed = false;
    const long moved = savedpaths::MoveFoldersInTree(key.Get(), moves, own, failed);
    if (moved > 0)
        incidentlog::Note(orbnames::kLogPathsMoved + std::to_string(moved));
    if (failed)
        incidentlog::Note(orbnames::kLogPathsNotAllMoved);
}

void CSessionKeeper::NoteSettingsBuilt()
{
    CSessionRecord record = hostrecord::Read();
    // Only a key built whole from this drive's reg.xml is that file's, apart
    // from the launcher's own values, which every configuration writes afresh.
    // Where the folders moved, the stop saves them, so that the next
    // configuration on these folders finds nothing to move.
    if (m_foldersMoved || !record.present || !OwnRecord(record) || record.state != RestoreState::Restored ||
        record.source != RestoreSource::Snapshot)
        return;
    const std::string entry = KeyTimesEntry(keytimes::OfTree(HKEY_CURRENT_USER, SettingsKeyWide().c_str()),
                                            record.snapshot);
    if (entry.empty())
        return;
    record.keyTimes = entry;
    // Not written: the stop exports the key, as it would without the note.
    static_cast<void>(hostrecord::Write(record));
}

bool CSessionKeeper::HandleLeftoverKeys()
{
    // Taken first: a key this run parks waits for a later one.
    const std::vector<std::string> parkedBefore = hostrecord::ParkedFor(m_driveId);
    if (SettingsKeyExists() && !HandleKeyInPlace(hostrecord::Read()))
        return false;
    // Keys this drive left on the host while another drive's session ran.
    for (const std::string& place : parkedBefore) {
        CSessionRecord parked;
        if (SettingsKeyExists() || !hostrecord::Unpark(place, parked))
            break;
        // A place that stays is met again by the next configuration, which finds
        // that it adds nothing to the drive (or keeps it once more): nothing is lost.
        if (HandleKeyInPlace(parked)) {
            if (!hostrecord::DropParked(place))
                incidentlog::Note(orbnames::kLogParkedNotDropped);
        } else if (!DeleteSettingsKey()) {   // still parked: the next configuration tries again
            return false;
        }
    }
    return true;
}

bool CSessionKeeper::HandleKeyInPlace(const CSessionRecord& record)
{
    CLeftKeyFacts facts;
    facts.driveReachable = m_reachable;
    facts.ownDrive = OwnRecord(record);
    facts.inUse = record.present && !facts.ownDrive && ProgramRunsFrom(record.appFolder);
    const std::string snapshot = DataFile(orbnames::kSnapshotFileName);
    CScratchFile staged(ScratchTag());
    // The key is compared before anything is decided, whatever its record says:
    // with the image it was saved as (on the host alone), then with reg.xml.
    facts.exported = ExportSettingsKey(staged.Path());
    if (facts.exported == ExportResult::Complete) {
        const std::string image = drivefiles::Fingerprint(staged.Path());
        facts.hostIsBase = record.present && !image.empty() &&
                           (image == record.savedImage || image == record.snapshot);
        // Nothing of the application's: compared with no snapshot at all.
        facts.holdsNoSettings = AddsNothing(staged.Path(), std::string());
    }
    if (facts.ownDrive && m_reachable &&
        (facts.exported == ExportResult::Complete || facts.exported == ExportResult::Incomplete)) {
        facts.addsNothing = HoldsNothingNew(staged.Path(), snapshot);
        facts.snapshotAsBegun = record.present && BeganWith(record, snapshot);
    }
    bool kindFull = false;   // the kept kind has no free place: nothing promises a later save
    for (LeftKeyAction action = DecideLeftKey(record, facts);; action = LeftKeyFallback(action)) {
        switch (action) {
        case LeftKeyAction::Discard:
            return DeleteSettingsKey();
        case LeftKeyAction::BecomeSnapshot:
            if (drivefiles::ReplaceSnapshot(m_dataPath, staged.Path(),
                                            record.source != RestoreSource::Snapshot ? drivefiles::SetAside::Damaged
                                                                                     : drivefiles::SetAside::Previous)) {
                incidentlog::Note(orbnames::kLogLeftKeyBecameSnapshot);
                return DeleteSettingsKey();
            }
            break;
        case LeftKeyAction::KeepBeside: {
            const std::string kept = drivefiles::KeepSession(m_dataPath, staged.Path(), drivefiles::KeptKind::Leftover);
            if (!kept.empty()) {
                incidentlog::Note(orbnames::kLogSessionKept + kept + orbnames::kLogBecauseLeftKey);
                return DeleteSettingsKey();
            }
            kindFull = KeptKindFull(drivefiles::KeptKind::Leftover);
            break;
        }
        case LeftKeyAction::Park: {
            // Not saved (a full or read-only drive), or another drive's: it stays
            // on the host, out of the way.
            CSessionRecord kept = record;
            if (facts.ownDrive) {
                kept.present = true;
                kept.drive = m_driveId;
            }
            // A key no drive can be named for would never be found again: it stays.
            if (kept.drive.empty())
                break;
            if (hostrecord::ParkSettingsKey(kept)) {
                if (facts.ownDrive || !m_reachable) {
                    incidentlog::Note(kindFull ? orbnames::kLogParkedKindFull : orbnames::kLogParked);
                    TellOnce(kindFull ? KeptKindFullText(drivefiles::KeptKind::Leftover)
                                      : std::string(orbnames::kMessageSettingsStayOnHost));
                }
                return true;
            }
            break;
        }
        case LeftKeyAction::LeaveInPlace:
            return false;
        case LeftKeyAction::Wait: {
            incidentlog::Note(orbnames::kLogOtherDriveInUse + record.drive);
            const std::string other = record.dataFolder.empty() ? record.drive : record.dataFolder;
            m_report.Tell(orbnames::kMessageOtherDriveInUse + other + orbnames::kMessageOtherDriveInUseAdvice);
            m_otherDriveInUse = true;
            return false;
        }
        }
    }
}

namespace {

// Every file of the kept set is on the drive, or is the program folder's
// default, byte for byte: keeping it would keep nothing.
bool NothingNewIn(const std::string& kept, const std::string& driveKernel, const std::string& defaults)
{
    std::vector<std::string> places{driveKernel};
    if (!defaults.empty())
        places.push_back(defaults);
    return kerneldata::TreeHeldByAny(kept, places);
}

}  // namespace

void CSessionKeeper::RemoveKeptFolder(const CKeptKernel& entry, std::vector<CKeptKernel>& still)
{
    kerneldata::RemoveFolder(entry.folder);   // looked at below
    if (Exists(entry.folder))
        still.push_back(entry);
}

void CSessionKeeper::SecureKeptKernelData()
{
    // Before the configuration copies anything onto the host: kernel data a
    // clean-up kept there go to their drive, or out of the way of this one.
    std::vector<CKeptKernel> still;
    std::string keptBeside;
    bool changed = false;
    for (CKeptKernel entry : hostrecord::KernelKept()) {
        // The drive's own set is never a kept copy of it, whatever an entry says.
        if (!KernelFolder().empty() && _stricmp(entry.folder.c_str(), KernelFolder().c_str()) == 0) {
            changed = true;
            continue;
        }
        CKeptKernelFacts facts;
        facts.folderExists = Exists(entry.folder);
        facts.ownDrive = !m_driveId.empty() && entry.drive == m_driveId;
        facts.driveReachable = m_reachable;
        facts.inThisRunsHostFolder = !m_hostKernel.empty() && _stricmp(entry.folder.c_str(), m_hostKernel.c_str()) == 0;
        if (facts.folderExists && facts.ownDrive && facts.driveReachable) {
            facts.driveSetWhole = m_kernelWhole;
            facts.driveHoldsAll = NothingNewIn(entry.folder, KernelFolder(), m_defaultKernel);
            facts.driveUnchanged = !entry.began.empty() && kerneldata::SetFingerprint(KernelFolder()) == entry.began;
        }
        bool settled = false;
        for (KeptKernelAction action = DecideKeptKernel(entry, facts); !settled;
             action = KeptKernelFallback(action, facts)) {
            switch (action) {
            case KeptKernelAction::Forget:
                settled = true;
                break;
            // A folder the removal leaves (a file held open) keeps its entry:
            // the next configuration finds what is left and drops it then.
            case KeptKernelAction::Drop:
                RemoveKeptFolder(entry, still);
                settled = true;
                break;
            case KeptKernelAction::CarryOver:
                if (kerneldata::ReplaceKernelData(entry.folder, KernelFolder()) != kerneldata::CKernelSave::Failed) {
                    if (!facts.inThisRunsHostFolder)
                        RemoveKeptFolder(entry, still);
                    settled = true;
                }
                break;
            case KeptKernelAction::KeepBeside:
                if (!KeepKernelBeside(entry.folder).empty()) {
                    keptBeside += "\n" + entry.folder;
                    RemoveKeptFolder(entry, still);
                    settled = true;
                }
                break;
            case KeptKernelAction::MoveAside:
                // This configuration fills that folder: the kept data move aside,
                // under the first free name beside it.
                for (int n = 1; n < 100 && !settled; ++n) {
                    const std::string aside = entry.folder + "." + std::to_string(n);
                    if (!Exists(aside) && MoveFileA(entry.folder.c_str(), aside.c_str())) {
                        entry.folder = aside;
                        still.push_back(entry);
                        settled = true;
                    }
                }
                break;
            case KeptKernelAction::Leave:
                still.push_back(entry);
                settled = true;
                break;
            }
        }
        changed = true;
    }
    // Not written: the next configuration finds the old entries; a folder gone
    // since is forgotten then, and one moved aside stays on the host.
    if (changed && !hostrecord::SetKernelKept(still))
        m_report.Tell(orbnames::kMessageRecordNotWritten);
    if (!keptBeside.empty())
        m_report.Tell(orbnames::kMessageKernelKeptBeside + keptBeside);
}

void CSessionKeeper::SecureHostKernelOfLastSession(const CSessionRecord& previous)
{
    // A session that no clean-up ended left its host kernel folder (the one its
    // record names, whatever drive comes now): its data are saved first, or kept
    // as a clean-up keeps them, never copied over.
    const std::string folder = previous.hostKernel.empty() ? m_hostKernel : previous.hostKernel;
    CLeftKernelFacts facts;
    facts.folderExists = !folder.empty() && Exists(folder);
    facts.ownDrive = OwnRecord(previous);
    facts.inThisRunsHostFolder = !m_hostKernel.empty() && _stricmp(folder.c_str(), m_hostKernel.c_str()) == 0;
    if (previous.present && facts.folderExists) {
        facts.hostIsBase =
            !previous.hostKernelBegan.empty() && kerneldata::SetFingerprint(folder) == previous.hostKernelBegan;
        facts.driveIsBase = facts.ownDrive && m_reachable && m_kernelWhole && !previous.kernelBegan.empty() &&
                            kerneldata::SetFingerprint(KernelFolder()) == previous.kernelBegan;
    }
    LeftKernelAction action = DecideLeftKernel(previous, facts);
    if (action == LeftKernelAction::Drop) {
        // What the copy or the save left, nothing more: the copy to come starts
        // clean, so that no file the drive has since lost comes back. One that
        // stays (held) is judged as kept data below.
        // The count of deletions says nothing of the outcome; the folder gone does.
        static_cast<void>(CFileAndPathUtilities::RemoveDir(folder + "\\", true));
        if (!Exists(folder))
            return;
        action = LeftKernelAction::Keep;
    }
    if (action == LeftKernelAction::Save) {
        CSessionRecord record = previous;
        if (SaveKernelNow(record, folder) == SaveOutcome::Saved)
            return;
        action = LeftKernelFallback(action);
    }
    if (action != LeftKernelAction::Keep)
        return;
    std::vector<CKeptKernel> kept = hostrecord::KernelKept();
    for (const CKeptKernel& entry : kept) {
        if (_stricmp(entry.folder.c_str(), folder.c_str()) == 0)
            return;   // kept already: judged below
    }
    CKeptKernel entry;
    entry.drive = previous.drive.empty() ? m_driveId : previous.drive;
    entry.folder = folder;
    entry.began = previous.kernelBegan;
    entry.whole = previous.kernelOnHost == HostCopy::Whole;
    kept.push_back(entry);
    // Unrecorded, the folder would be filled over: this configuration's copy
    // then goes beside it instead.
    if (!hostrecord::SetKernelKept(kept))
        m_report.Tell(orbnames::kMessageRecordNotWritten);
}

std::string CSessionKeeper::KeepKernelBeside(const std::string& folder)
{
    for (int n = 1; n <= kKeptKernelPlaces; ++n) {
        const std::string target = m_dataPath + kKeptKernelPrefix + std::to_string(n);
        if (!Exists(target))
            return kerneldata::CopyKeptSet(folder, target) ? target : std::string();
    }
    return std::string();
}

void CSessionKeeper::TellOfKeptFiles()
{
    // What an older launcher remembered on the host goes to the drive.
    std::vector<std::string> told = keptnotice::TakeOverHostList(m_driveId);
    const std::vector<std::string> onDrive = keptnotice::Told(m_dataPath);
    told.insert(told.end(), onDrive.begin(), onDrive.end());
    std::vector<std::string> entries;
    std::string names;
    for (drivefiles::KeptKind kind : drivefiles::kKeptKinds) {
        const char* const* kept = drivefiles::KeptNames(kind);
        for (int i = 0; i < drivefiles::kKeptPerKind; ++i) {
            const std::string path = DataFile(kept[i]);
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
                continue;
            // Without the name: a kept file that moves down a place is not news.
            const std::string entry = keptnotice::Entry(data);
            if (std::find(told.begin(), told.end(), entry) != told.end())
                continue;
            entries.push_back(entry);
            names += "\n" + path + keptnotice::DateText(data.ftLastWriteTime);
        }
    }
    if (!entries.empty())
        m_report.Inform(orbnames::kMessageKeptSessions + names);
    // Also when nothing is new: what the host remembered is now on the drive.
    if (!entries.empty() || told.size() != onDrive.size()) {
        told.insert(told.end(), entries.begin(), entries.end());
        keptnotice::SetTold(m_dataPath, told);
    }
}

bool CSessionKeeper::KeptKindFull(drivefiles::KeptKind kind) const
{
    return Exists(DataFile(drivefiles::KeptNames(kind)[drivefiles::kKeptPerKind - 1]));
}

std::string CSessionKeeper::KeptKindFullText(drivefiles::KeptKind kind) const
{
    const char* const* names = drivefiles::KeptNames(kind);
    return orbnames::kMessageKeptKindFull + std::string(names[0]) + orbnames::kMessageKeptKindFullTo +
           names[drivefiles::kKeptPerKind - 1] + orbnames::kMessageKeptKindFullIn + m_dataPath +
           orbnames::kMessageKeptKindFullAdvice;
}

void CSessionKeeper::TellOnce(const std::string& text)
{
    if (std::find(m_told.begin(), m_told.end(), text) != m_told.end())
        return;
    m_told.push_back(text);
    m_report.Tell(text);
}

void CSessionKeeper::MarkTold(const char* keptName) const
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(DataFile(keptName).c_str(), GetFileExInfoStandard, &data))
        return;
    std::vector<std::string> told = keptnotice::Told(m_dataPath);
    told.push_back(keptnotice::Entry(data));
    keptnotice::SetTold(m_dataPath, told);
}

void CSessionKeeper::CopyKernelDataToHost(const std::string& hostKernelFolder)
{
    if (m_dataPath.empty() || hostKernelFolder.empty())
        return;
    // The set the copy is made from, so that kept data are later carried only
    // over the same set.
    const std::string began = m_reachable ? kerneldata::SetFingerprint(KernelFolder()) : std::string();
    // A drive set that a cut replacement left mixed is not copied: the stop would
    // carry it back as if it were the customer's.
    const bool whole = m_reachable && m_kernelWhole && kerneldata::CopyToHost(KernelFolder(), hostKernelFolder);
    CSessionRecord record = hostrecord::Read();
    if (!record.present || record.drive != m_driveId)
        return;
    record.kernelOnHost = whole ? HostCopy::Whole : HostCopy::Partial;
    record.kernelBegan = began;
    record.hostKernel = hostKernelFolder;
    record.hostKernelBegan = kerneldata::SetFingerprint(hostKernelFolder);
    // Not written: the copy stays unrecorded, and the stop carries nothing back.
    if (!hostrecord::Write(record))
        m_report.Tell(orbnames::kMessageRecordNotWritten);
}

// ---- application stop

bool CSessionKeeper::SaveSettings()
{
    CSessionRecord record = hostrecord::Read();
    TakeSessionFolder(record);
    m_driveError = 0;
    const SaveOutcome outcome = SaveSettingsNow(record, false);
    if (outcome == SaveOutcome::NotThisDrive) {
        // Another drive's key: nothing of it is written here, and nothing was saved.
        incidentlog::Note(orbnames::kLogNotThisDrive + record.drive);
        return false;
    }
    const bool saved = outcome == SaveOutcome::Saved;
    if (!saved) {
        incidentlog::Note(orbnames::kLogSaveFailed + std::to_string(m_driveError));
        if (!m_settingsSaveFailed && !m_kernelSaveFailed) {
            m_saveFailure = customerboxes::ClassifySaveFailure(
                m_driveError, customerboxes::ReadDriveState(m_reachable ? m_dataPath : std::string(), m_saveNeeds));
            // The drive took the probe: what stood in the way was the nine kept sessions.
            if (m_sessionKindFull && m_saveFailure.cause == customerboxes::SaveCause::Other) {
                m_saveFailure.cause = customerboxes::SaveCause::KeptKindFull;
                m_saveFailure.dataFolder = m_dataPath;
            }
        }
        m_settingsSaveFailed = true;
    }
    // A failed save is remembered even on a host that had no record of the
    // session, so that the clean-up does not delete the only copy.
    if (record.present || !saved) {
        record.present = true;
        if (record.drive.empty())
            record.drive = m_driveId;
        record.lastSave = saved ? LastSave::Saved : LastSave::Failed;
        // Not written: the clean-up saves again and compares, so nothing depends on it.
        static_cast<void>(hostrecord::Write(record));
    }
    return saved;
}

void CSessionKeeper::NoteDriveFailure(const std::string& staged)
{
    m_driveError = GetLastError();
    m_saveNeeds = 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!staged.empty() && GetFileAttributesExA(staged.c_str(), GetFileExInfoStandard, &data))
        m_saveNeeds = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    SetLastError(m_driveError);
}

void CSessionKeeper::TellSaveFailures()
{
    if (m_settingsSaveFailed || m_kernelSaveFailed)
        m_report.Tell(customerboxes::SaveFailureText(m_settingsSaveFailed, m_kernelSaveFailed, m_saveFailure));
}

CSessionKeeper::SaveOutcome CSessionKeeper::SaveSettingsNow(CSessionRecord& record, bool cleanup)
{
    if (m_dataPath.empty())
        return SaveOutcome::Saved;   // no drive folder: there is nowhere to save (the run said why)
    CSaveSettingsFacts facts;
    facts.driveReachable = m_reachable;
    facts.ownDrive = OwnRecord(record);
    const std::string snapshot = DataFile(orbnames::kSnapshotFileName);
    // The times are read before the export: a change while it runs leaves them
    // unlike the key's, and the next save exports again.
    std::string timesBefore;
    if (m_reachable && facts.ownDrive && record.present) {
        timesBefore = keytimes::OfTree(HKEY_CURRENT_USER, SettingsKeyWide().c_str());
        CKnownSavedFacts known;
        known.driveReachable = m_reachable;
        known.ownDrive = facts.ownDrive;
        known.keyTimes = timesBefore;
        if (!record.keyTimes.empty() && !timesBefore.empty())
            known.snapshot = drivefiles::Fingerprint(snapshot);
        if (SettingsKnownSaved(record, known)) {
            m_report.Trace("SettingsKnownSaved");
            return SaveOutcome::Saved;
        }
    }
    CScratchFile staged(ScratchTag());
    if (m_reachable && facts.ownDrive) {
        m_report.Trace("SettingsExported");
        facts.exported = ExportSettingsKey(staged.Path());
    } else
        facts.exported = SettingsKeyExists() ? ExportResult::Complete : ExportResult::KeyMissing;
    const bool image = facts.exported == ExportResult::Complete || facts.exported == ExportResult::Incomplete;
    facts.cleanup = cleanup;
    if (image && m_reachable && facts.ownDrive) {
        facts.snapshotMissing = drivefiles::Fingerprint(snapshot) == "none";
        facts.snapshotAsBegun = record.present && BeganWith(record, snapshot);
        if (cleanup)
            facts.addsNothing = AddsNothing(staged.Path(), snapshot);
    }
    SaveSettingsAction action = DecideSaveSettings(record, facts);
    // The comparisons read whole files: each is made only where its row is next.
    if (action == SaveSettingsAction::Replace) {
        facts.sameAsSnapshot = Exists(snapshot) && drivefiles::SameBytes(staged.Path(), snapshot);
        action = DecideSaveSettings(record, facts);
    } else if (action == SaveSettingsAction::KeepBeside) {
        facts.sameAsSaved = !record.savedImage.empty() && drivefiles::Fingerprint(staged.Path()) == record.savedImage;
        if (!cleanup)   // the clean-up's was read above
            facts.addsNothing = AddsNothing(staged.Path(), snapshot);
        action = DecideSaveSettings(record, facts);
    }
    for (;; action = SaveSettingsFallback(action)) {
        switch (action) {
        case SaveSettingsAction::NothingToSave:
            return SaveOutcome::Saved;
        case SaveSettingsAction::Unchanged:
            // The drive holds it: this image is the base a later comparison starts from.
            if (image)
                record.savedImage = drivefiles::Fingerprint(staged.Path());
            // reg.xml holds the key: noted, so that the next save needs no export.
            if (facts.sameAsSnapshot || facts.addsNothing)
                record.keyTimes = KeyTimesEntry(timesBefore, drivefiles::Fingerprint(snapshot));
            return SaveOutcome::Saved;
        case SaveSettingsAction::NotThisDrive:
            return SaveOutcome::NotThisDrive;
        case SaveSettingsAction::Fail:
            return SaveOutcome::Failed;
        case SaveSettingsAction::Replace: {
            // The image's fingerprint goes on record before it is put in place: a
            // stop cut in between still finds reg.xml to be the session's own.
            const std::string fingerprint = drivefiles::Fingerprint(staged.Path());
            if (record.present) {
                record.snapshotNext = fingerprint;
                if (!hostrecord::Write(record)) {
                    record.snapshotNext.clear();
                    break;
                }
            }
            const drivefiles::SetAside aside = record.source != RestoreSource::Snapshot
                                                   ? drivefiles::SetAside::Damaged
                                                   : drivefiles::SetAside::Previous;
            record.snapshotNext.clear();
            const bool replaced = drivefiles::ReplaceSnapshot(m_dataPath, staged.Path(), aside);
            if (!replaced)
                NoteDriveFailure(staged.Path());
            if (replaced) {
                // The configuration's box said that the repaired file stays as reg.bad.
                if (record.source == RestoreSource::Repaired)
                    MarkTold(orbnames::kKeptDamagedNames[0]);
                record.source = RestoreSource::Snapshot;
                record.snapshot = fingerprint;
                record.savedImage = fingerprint;
                record.keyTimes = KeyTimesEntry(timesBefore, fingerprint);
                return SaveOutcome::Saved;
            }
            break;
        }
        case SaveSettingsAction::KeepBeside: {
            const std::string kept = drivefiles::KeepSession(m_dataPath, staged.Path(), drivefiles::KeptKind::Session);
            if (kept.empty()) {
                m_sessionKindFull = KeptKindFull(drivefiles::KeptKind::Session);
                NoteDriveFailure(staged.Path());
            }
            if (!kept.empty()) {
                incidentlog::Note(orbnames::kLogSessionKept + kept + orbnames::kLogBecauseNotWhole);
                record.savedImage = drivefiles::Fingerprint(staged.Path());
                return SaveOutcome::Saved;
            }
            break;
        }
        }
    }
}

bool CSessionKeeper::SaveKernelData(const std::string& hostKernelFolder)
{
    CSessionRecord record = hostrecord::Read();
    TakeSessionFolder(record);
    m_driveError = 0;
    const SaveOutcome outcome = SaveKernelNow(record, hostKernelFolder);
    if (outcome == SaveOutcome::NotThisDrive) {
        incidentlog::Note(orbnames::kLogNotThisDrive + record.drive);
        return false;
    }
    const bool saved = outcome == SaveOutcome::Saved;
    // A refusal has no Windows error: the log says why instead.
    if (outcome == SaveOutcome::Refused)
        incidentlog::Note(orbnames::kLogKernelRefused);
    else if (!saved)
        incidentlog::Note(orbnames::kLogKernelSaveFailed + std::to_string(m_driveError));
    if (!saved) {
        if (!m_settingsSaveFailed && !m_kernelSaveFailed)
            m_saveFailure = customerboxes::ClassifySaveFailure(
                m_driveError, customerboxes::ReadDriveState(m_reachable ? m_dataPath : std::string(), 0));
        m_kernelSaveFailed = true;
    }
    if (record.present || !saved) {
        record.present = true;
        if (record.drive.empty())
            record.drive = m_driveId;
        record.lastKernelSave = saved ? LastSave::Saved : LastSave::Failed;
        static_cast<void>(hostrecord::Write(record));   // as for the settings
    }
    return saved;
}

CSessionKeeper::SaveOutcome CSessionKeeper::SaveKernelNow(CSessionRecord& record,
                                                          const std::string& hostKernelFolder)
{
    if (m_dataPath.empty())
        return SaveOutcome::Saved;
    CSaveKernelFacts facts;
    facts.hostFolderGiven = !hostKernelFolder.empty();
    facts.hostFolderExists = facts.hostFolderGiven && Exists(hostKernelFolder);
    facts.driveReachable = m_reachable;
    facts.ownDrive = OwnRecord(record);
    if (facts.hostFolderExists && facts.ownDrive && m_reachable && record.present) {
        facts.hostIsBase = !record.hostKernelBegan.empty() &&
                           kerneldata::SetFingerprint(hostKernelFolder) == record.hostKernelBegan;
        facts.driveIsBase = m_kernelWhole && !record.kernelBegan.empty() &&
                            kerneldata::SetFingerprint(KernelFolder()) == record.kernelBegan;
    }
    switch (DecideSaveKernel(record, facts)) {
    case SaveKernelAction::Nothing:
        return SaveOutcome::Saved;
    case SaveKernelAction::NotThisDrive:
        return SaveOutcome::NotThisDrive;
    case SaveKernelAction::Refuse:
        return SaveOutcome::Refused;
    case SaveKernelAction::Fail:
        return SaveOutcome::Failed;
    case SaveKernelAction::KeepBeside: {
        const std::string kept = KeepKernelBeside(hostKernelFolder);
        if (kept.empty())
            return SaveOutcome::Failed;
        incidentlog::Note(orbnames::kLogKernelKeptBeside + kept);
        m_report.Tell(orbnames::kMessageKernelSessionKeptBeside + ("\n" + kept));
        // The host set is on the drive now: it is the base a later save compares with.
        record.hostKernelBegan = kerneldata::SetFingerprint(hostKernelFolder);
        return SaveOutcome::Saved;
    }
    case SaveKernelAction::Carry:
        break;
    }
    if (kerneldata::ReplaceKernelData(hostKernelFolder, KernelFolder()) == kerneldata::CKernelSave::Failed) {
        NoteDriveFailure(std::string());
        return SaveOutcome::Failed;
    }
    // The drive's set is now the session's: both sides' bases move to it.
    record.kernelBegan = kerneldata::SetFingerprint(KernelFolder());
    record.hostKernelBegan = kerneldata::SetFingerprint(hostKernelFolder);
    return SaveOutcome::Saved;
}

// ---- host clean-up

CCleanupPlan CSessionKeeper::PrepareCleanup(const std::string& hostKernelFolder)
{
    CSessionRecord record = hostrecord::Read();
    TakeSessionFolder(record);
    CCleanupFacts facts;
    // Without a data folder there was never a drive to save to, nor a record of one.
    facts.driveReachable = m_reachable || m_dataPath.empty();
    facts.ownDrive = m_reachable && OwnRecord(record);
    facts.keyPresent = SettingsKeyExists();
    facts.hostKernelExists = !hostKernelFolder.empty() && Exists(hostKernelFolder);
    if (m_reachable && !facts.ownDrive && facts.keyPresent && record.present) {
        incidentlog::Note(orbnames::kLogNotThisDrive + record.drive);
        facts.otherInUse = ProgramRunsFrom(record.appFolder);
        // Another drive's key goes only when it is the one last saved (host = base).
        if (!facts.otherInUse) {
            CScratchFile staged(ScratchTag());
            const std::string image = ExportSettingsKey(staged.Path()) == ExportResult::Complete
                                          ? drivefiles::Fingerprint(staged.Path())
                                          : std::string();
            facts.keyIsBase = !image.empty() && (image == record.savedImage || image == record.snapshot);
        }
    }
    if (facts.ownDrive) {
        // The stop's saves, whatever the record says: a stop that never ran, one
        // that failed or was cut, and settings changed after it all end here.
        if (facts.keyPresent) {
            facts.settingsSaved = SaveSettingsNow(record, true) == SaveOutcome::Saved;
            record.lastSave = facts.settingsSaved ? LastSave::Saved : LastSave::Failed;
        }
        if (facts.hostKernelExists) {
            facts.kernelSaved = SaveKernelNow(record, hostKernelFolder) == SaveOutcome::Saved;
            record.lastKernelSave = facts.kernelSaved ? LastSave::Saved : LastSave::Failed;
            // A set that could not be carried (a copy cut or never recorded whole)
            // may still hold nothing the drive lacks.
            if (!facts.kernelSaved)
                facts.hostKernelOnDrive = NothingNewIn(hostKernelFolder, KernelFolder(), m_defaultKernel);
        }
        if (record.present)
            static_cast<void>(hostrecord::Write(record));   // a parked key takes the record with it below
    }
    CCleanupPlan plan = DecideCleanup(record, facts);
    if (plan.parkKey) {
        CSessionRecord kept = record;
        if (!kept.present) {
            kept.present = true;
            kept.drive = m_driveId;
        }
        // Parking deletes the settings key itself; a key that cannot be parked
        // stays where it is, with its record.
        plan.parkKey = hostrecord::ParkSettingsKey(kept);
        plan.deleteKey = false;
    }
    if (plan.keepKernel) {
        std::vector<CKeptKernel> kept = hostrecord::KernelKept();
        CKeptKernel entry;
        entry.drive = record.present && !record.drive.empty() ? record.drive : m_driveId;
        entry.folder = hostKernelFolder;
        entry.began = record.kernelBegan;
        entry.whole = record.present && record.kernelOnHost == HostCopy::Whole;
        kept.push_back(entry);
        // Unrecorded, the folder would be taken for nobody's: the session's record
        // then stays, so that the next configuration finds it as a session left.
        if (!hostrecord::SetKernelKept(kept)) {
            m_keepRecord = true;
            m_report.Tell(orbnames::kMessageRecordNotWritten);
        }
    }
    if (plan.tell)
        m_report.Tell(facts.driveReachable ? orbnames::kMessageCleanupKeptData : orbnames::kMessageDriveGoneKept);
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
    std::vector<std::string> remaining = pending;
    if (hostrecord::SetPendingRemoval(pending)) {
        const DWORD start = GetTickCount();
        remaining = RemoveNow(pending);
        while (!remaining.empty() && GetTickCount() - start < kHostFilesWaitMs) {
            Sleep(kHostFilesRetryStepMs);
            remaining = RemoveNow(remaining);
        }
        static_cast<void>(hostrecord::SetPendingRemoval(remaining));   // what is gone is not looked for again
    }
    // Without the intent on record nothing is removed: the user hears what stays.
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
            kerneldata::RemoveFolder(item);   // looked at below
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
        static_cast<void>(hostrecord::SetPendingRemoval(RemoveNow(pending)));   // the rest: the next run
}

void CSessionKeeper::DeleteSession(const CCleanupPlan& plan)
{
    if (plan.deleteKey)
        static_cast<void>(DeleteSettingsKey());   // looked at below
    keptnotice::ForgetHostList();
    // A key still in place (one that could go nowhere safe) keeps its record, as
    // does host kernel data that could not be recorded as kept.
    if (SettingsKeyExists() || m_keepRecord)
        return;
    static_cast<void>(hostrecord::Clear());   // a record left behind names no key: the next configuration replaces it
}

void CSessionKeeper::NoteKernelRecovery() const
{
    // Only what the kernel's recovery finds to finish: a run with nothing left over notes nothing.
    if (m_dataPath.empty() || !m_reachable)
        return;
    const std::string kernel = KernelFolder();
    if (Exists(kernel.substr(0, kernel.size() - 1) + "~"))
        incidentlog::Note(orbnames::kLogRecoveredKernel);
}

// ---- the update

namespace {

// One folder lies within the other, or both are the same. A name that cannot be
// made whole counts as overlapping.
bool Overlap(const std::string& first, const std::string& second)
{
    auto full = [](const std::string& folder, std::string& out) {
        char buffer[MAX_PATH] = {0};
        const std::string named = !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
        const DWORD length = GetFullPathNameA(named.c_str(), MAX_PATH, buffer, nullptr);
        if (length == 0 || length >= MAX_PATH)
            return false;
        out.assign(buffer, length);
        return true;
    };
    std::string a, b;
    if (!full(first, a) || !full(second, b))
        return true;
    const size_t shorter = std::min(a.size(), b.size());
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), static_cast<int>(shorter), b.c_str(),
                          static_cast<int>(shorter)) == CSTR_EQUAL;
}

bool HoldsSnapshot(const std::string& folder)
{
    return Exists(folder + "\\" + orbnames::kSnapshotFileName) ||
           Exists(folder + "\\" + orbnames::kPreviousSnapshotFileName);
}

}  // namespace

CSessionKeeper::CDataInTheWay CSessionKeeper::DataInTheWay(const std::string& folder,
                                                           const CAppEnvironment& environment)
{
    using Kind = CDataInTheWay::Kind;
    const std::string data = environment.GetAppDataPath();
    if (!data.empty() && Overlap(folder, data))
        return {Kind::DriveData, data};
    // Another drive's data folder, by what it holds: the folder itself, or one in it.
    if (HoldsSnapshot(folder))
        return {Kind::DriveData, folder};
    CFindEntries entries(folder + "\\*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        const std::string below = folder + "\\" + e->cFileName;
        if (CFindEntries::IsFolder(*e) && HoldsSnapshot(below))
            return {Kind::DriveData, below};
    }
    // The session configured on this PC works in its host folder.
    if (SettingsKeyExists()) {
        CRegistry registry;
        std::string host;
        if (registry.GetStringValue(HKEY_CURRENT_USER, orbnames::kSettingsKey, orbnames::kValueAppHostExecPath, host) &&
            !host.empty() && Overlap(folder, host + orbnames::kDirHbciKernel))
            return {Kind::SessionData, host + orbnames::kDirHbciKernel};
    }
    for (const CKeptKernel& kept : hostrecord::KernelKept()) {
        if (!kept.folder.empty() && Overlap(folder, kept.folder))
            return {Kind::SessionData, kept.folder};
    }
    return {};
}
