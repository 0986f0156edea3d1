#include "launcher/SupportDesk.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "classlib/Scoped.h"
#include "launcher/AppEnvironment.h"
#include "launcher/DriveFiles.h"
#include "launcher/HostRecord.h"
#include "launcher/IncidentLog.h"
#include "launcher/KernelDataTransfer.h"
#include "launcher/KeptNotice.h"
#include "launcher/OrbwusbNames.h"
#include "launcher/RunLock.h"
#include "registry/Registry.h"
#include "registry/TextEncoding.h"
#include "registry/XmlWriter.h"

namespace support {

namespace {

using snapshotcompare::CSnapshotSummary;
using snapshotcompare::CValueDiff;
using snapshotcompare::DiffKind;
using snapshotcompare::SnapshotHealth;

// The longest text of a value on one line.
constexpr size_t kShownChars = 60;

struct KeptName {
    const char* name;
    SnapshotRole role;
};

SnapshotRole RoleOf(drivefiles::KeptKind kind)
{
    switch (kind) {
    case drivefiles::KeptKind::Leftover: return SnapshotRole::LeftKey;
    case drivefiles::KeptKind::Damaged: return SnapshotRole::Damaged;
    case drivefiles::KeptKind::Session: break;
    }
    return SnapshotRole::KeptSession;
}

// reg.old and every name of the kept kinds, in the order the keeper keeps them.
const std::vector<KeptName>& KeptFiles()
{
    static const std::vector<KeptName> files = [] {
        std::vector<KeptName> list{{orbnames::kPreviousSnapshotFileName, SnapshotRole::Previous}};
        for (drivefiles::KeptKind kind : drivefiles::kKeptKinds) {
            const char* const* names = drivefiles::KeptNames(kind);
            for (int i = 0; i < drivefiles::kKeptPerKind; ++i)
                list.push_back({names[i], RoleOf(kind)});
        }
        return list;
    }();
    return files;
}

std::string In(const std::string& folder, const std::string& name)
{
    return folder + "\\" + name;
}

std::string Utf8(const char* ansi)
{
    return textencoding::AnsiToUtf8(CString(ansi)).str();
}

snapshotcompare::CIgnoredValues LauncherValues()
{
    return snapshotcompare::CIgnoredValues(std::begin(orbnames::kLauncherValues), std::end(orbnames::kLauncherValues));
}

unsigned long long WrittenStamp(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

std::string LocalText(const FILETIME& written);

std::string WrittenAt(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ? LocalText(data.ftLastWriteTime)
                                                                             : std::string();
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool LastWrite(const std::string& path, FILETIME& time)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    time = data.ftLastWriteTime;
    return true;
}

// A file's date is its content's: a swap moves the content, so it moves the date.
void SetLastWrite(const std::string& path, const FILETIME& time)
{
    CScopedFile file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file)
        SetFileTime(file.Get(), nullptr, nullptr, &time);
}

std::string Quoted(const std::string& text, const std::string& type)
{
    return snapshotcompare::TypeName(type) + " \"" + snapshotcompare::ShortText(text, kShownChars) + "\"";
}

// The files in the set-aside folder, by name.
std::vector<std::string> SetAsideFiles(const std::string& dataPath)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    CScopedFind find(FindFirstFileA(In(In(dataPath, orbnames::kSetAsideFolder), "*").c_str(), &entry));
    if (!find)
        return names;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(entry.cFileName);
    } while (FindNextFileA(find.Get(), &entry));
    std::sort(names.begin(), names.end());
    return names;
}

std::string LocalText(const FILETIME& written)
{
    FILETIME local;
    SYSTEMTIME time;
    if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToSystemTime(&local, &time))
        return std::string();
    char text[32];
    std::snprintf(text, sizeof(text), "%02u.%02u.%04u %02u:%02u:%02u", time.wDay, time.wMonth, time.wYear, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}

// A parked session's settings as a snapshot file named as the settings key, so
// that it compares with reg.xml like a kept file; its key's last write is the
// date of its content. False when it could not be written whole.
bool ExportParked(const std::string& place, const std::string& file, FILETIME* written)
{
    CScopedKey key;
    if (file.empty() || RegOpenKeyExA(HKEY_CURRENT_USER, hostrecord::ParkedSettingsPath(place).c_str(), 0, KEY_READ,
                                      key.Out()) != ERROR_SUCCESS)
        return false;
    if (written && RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, written) != ERROR_SUCCESS)
        *written = FILETIME{};
    XMLlib::XmlWriter writer;
    writer.SetFileName(CString(file));
    std::vector<std::string> levels;
    const std::string root = orbnames::kSettingsKeyFullPath;
    for (size_t start = 0;;) {
        const size_t slash = root.find('\\', start);
        levels.push_back(root.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    for (const std::string& level : levels) {
        XMLlib::XmlElement element("k");
        element.SetAttribute("name", CRegistry::XmlEscape(CString(level)));
        element.WriteStartTag(writer, +1, true, true);
    }
    bool incomplete = false;
    const bool finished = CRegistry::ExportKeyTree(writer, CString(), key.Get(), incomplete);
    for (size_t i = 0; i < levels.size(); ++i)
        XMLlib::XmlElement("k").WriteEndTag(writer, -1, true, true);
    const bool flushed = writer.Flush();
    writer.Close();
    return finished && flushed;
}

}  // namespace

void ParkedDifferences(const std::string& dataPath, const std::string& place,
                       const std::function<void(const CValueDiff&)>& onDiff)
{
    const std::string image = drivefiles::HostScratchFile("spk");
    if (!image.empty() && ExportParked(place, image, nullptr)) {
        CSnapshotSummary baseSummary;
        std::vector<CSnapshotSummary> summaries;
        std::vector<snapshotcompare::CCompareCounts> counts;
        snapshotcompare::CompareWithBase(In(dataPath, orbnames::kSnapshotFileName), {image},
                                         orbnames::kSettingsKeyFullPath, LauncherValues(),
                                         [&](size_t, const CValueDiff& diff) { onDiff(diff); }, baseSummary,
                                         summaries, counts);
    }
    if (!image.empty())
        DeleteFileA(image.c_str());
}

std::string SetAsideName(const std::string& dataPath, const std::string& name)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    FILETIME local;
    SYSTEMTIME time;
    if (dataPath.empty() || !GetFileAttributesExA(In(dataPath, name).c_str(), GetFileExInfoStandard, &data))
        return std::string();
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &time))
        return name;
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), " %04u-%02u-%02u %02u-%02u-%02u", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond);
    // Two files of one name and second: the later one is told apart by a number.
    const std::string folder = In(dataPath, orbnames::kSetAsideFolder);
    std::string candidate = name + stamp;
    for (int n = 2; Exists(In(folder, candidate)); ++n)
        candidate = name + stamp + " (" + std::to_string(n) + ")";
    return candidate;
}

SupportResult SetAside(const std::string& dataPath, const std::string& requested, std::string& asideAs)
{
    asideAs.clear();
    const std::string name = KeptFileName(requested);
    if (name.empty())
        return SupportResult::BadName;
    if (dataPath.empty() || !Exists(In(dataPath, name)))
        return SupportResult::NotFound;
    const std::string folder = In(dataPath, orbnames::kSetAsideFolder);
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return SupportResult::Failed;
    const std::string target = SetAsideName(dataPath, name);
    // One rename on the drive: the file is wholly in one place at every moment.
    if (target.empty() || !drivefiles::RetryWhileShared([&] {
            return MoveFileExA(In(dataPath, name).c_str(), In(folder, target).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        }))
        return SupportResult::Failed;
    asideAs = std::string(orbnames::kSetAsideFolder) + "\\" + target;
    incidentlog::Note(orbnames::kLogSetAside + name + orbnames::kLogSetAsideAs + asideAs);
    return SupportResult::Done;
}

SupportResult PutBack(const std::string& dataPath, const std::string& listed, std::string& restoredAs)
{
    restoredAs.clear();
    const std::string prefix = std::string(orbnames::kSetAsideFolder) + "\\";
    const std::string file = listed.compare(0, prefix.size(), prefix) == 0 ? listed.substr(prefix.size()) : std::string();
    const std::vector<std::string> present = SetAsideFiles(dataPath);
    if (file.empty() || std::find(present.begin(), present.end(), file) == present.end())
        return SupportResult::NotFound;
    const std::string name = KeptFileName(file.substr(0, file.find(' ')));
    if (name.empty())
        return SupportResult::BadName;
    if (Exists(In(dataPath, name)))
        return SupportResult::PlaceTaken;
    if (!drivefiles::RetryWhileShared([&] {
            return MoveFileExA(In(dataPath, listed).c_str(), In(dataPath, name).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        }))
        return SupportResult::Failed;
    restoredAs = name;
    incidentlog::Note(orbnames::kLogPutBack + listed + orbnames::kLogPutBackAs + name);
    return SupportResult::Done;
}

bool MergeSetsPreviousAside(const std::string& dataPath)
{
    const std::string previous = In(dataPath, orbnames::kPreviousSnapshotFileName);
    return Exists(previous) && !drivefiles::SameBytes(previous, In(dataPath, orbnames::kSnapshotFileName));
}

std::string KeptFileName(const std::string& requested)
{
    for (const KeptName& kept : KeptFiles()) {
        if (_stricmp(requested.c_str(), kept.name) == 0)
            return kept.name;
    }
    return std::string();
}

bool HoldsDriveData(const std::string& folder)
{
    if (folder.empty())
        return false;
    if (Exists(In(folder, orbnames::kSnapshotFileName)))
        return true;
    for (const KeptName& kept : KeptFiles()) {
        if (Exists(In(folder, kept.name)))
            return true;
    }
    return false;
}

namespace {

// The folder's identity on its volume, so that one folder reached under two
// drive letters (a drive also mapped with subst) is found once. False when it
// cannot be opened.
bool FolderIdentity(const std::string& folder, unsigned long long (&identity)[2])
{
    CScopedFile handle(CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!handle || !GetFileInformationByHandle(handle.Get(), &information))
        return false;
    identity[0] = information.dwVolumeSerialNumber;
    identity[1] = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

}  // namespace

std::vector<std::string> FindDataFolders()
{
    // Deep enough for the U3 platform's data folder below the drive's root;
    // bounded, so that a stick full of files is searched in a moment.
    constexpr int kDepth = 4;
    constexpr size_t kFoldersPerDrive = 4000;
    std::vector<std::string> found;
    std::vector<std::pair<unsigned long long, unsigned long long>> identities;   // of the folders found
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter)))
            continue;
        const std::string root = std::string(1, static_cast<char>('A' + letter)) + ":";
        if (!OnPortableDrive(root + "\\"))
            continue;
        std::vector<std::pair<std::string, int>> pending{{root, 0}};
        size_t visited = 0;
        while (!pending.empty() && visited < kFoldersPerDrive) {
            const std::pair<std::string, int> folder = pending.front();
            pending.erase(pending.begin());
            ++visited;
            if (folder.second > 0 && HoldsDriveData(folder.first)) {
                unsigned long long identity[2] = {0, 0};
                const bool known = FolderIdentity(folder.first, identity);
                const std::pair<unsigned long long, unsigned long long> id(identity[0], identity[1]);
                if (!known || std::find(identities.begin(), identities.end(), id) == identities.end()) {
                    found.push_back(folder.first);
                    if (known)
                        identities.push_back(id);
                }
                continue;   // its sub-folders are its own data
            }
            if (folder.second == kDepth)
                continue;
            WIN32_FIND_DATAA entry;
            CScopedFind find(FindFirstFileA(In(folder.first, "*").c_str(), &entry));
            if (!find)
                continue;
            do {
                const std::string name = entry.cFileName;
                if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                    (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || name == "." || name == "..")
                    continue;
                pending.push_back({In(folder.first, name), folder.second + 1});
            } while (FindNextFileA(find.Get(), &entry));
        }
    }
    return found;
}

CSupportListing ListSnapshots(const std::string& dataPath, const std::string& driveId)
{
    CSupportListing listing;
    const std::string snapshot = In(dataPath, orbnames::kSnapshotFileName);
    std::vector<std::string> files;
    for (const KeptName& kept : KeptFiles()) {
        if (!Exists(In(dataPath, kept.name)))
            continue;
        CSnapshotInfo info;
        info.name = kept.name;
        info.path = In(dataPath, kept.name);
        info.role = kept.role;
        info.written = WrittenAt(info.path);
        info.writtenAt = WrittenStamp(info.path);
        listing.snapshots.push_back(info);
        files.push_back(info.path);
    }
    for (const std::string& aside : SetAsideFiles(dataPath)) {
        CSnapshotInfo info;
        info.name = std::string(orbnames::kSetAsideFolder) + "\\" + aside;
        info.path = In(dataPath, info.name);
        info.role = SnapshotRole::SetAside;
        info.written = WrittenAt(info.path);
        info.writtenAt = WrittenStamp(info.path);
        listing.snapshots.push_back(info);
        files.push_back(info.path);
    }
    CSnapshotSummary baseSummary;
    std::vector<CSnapshotSummary> summaries;
    std::vector<snapshotcompare::CCompareCounts> counts;
    snapshotcompare::CompareWithBase(snapshot, files, orbnames::kSettingsKeyFullPath, LauncherValues(), nullptr,
                                     baseSummary, summaries, counts);
    for (size_t i = 0; i < listing.snapshots.size(); ++i) {
        CSnapshotInfo& info = listing.snapshots[i];
        info.summary = summaries[i];
        info.counts = counts[i];
        // A session that did not begin with the saved settings lacks most of them:
        // restoring it whole would drop everything else.
        info.onEmptyKey = (info.role == SnapshotRole::KeptSession || info.role == SnapshotRole::LeftKey) &&
                          info.summary.health == SnapshotHealth::Whole && info.counts.missing > 0 &&
                          2 * info.counts.missing >= baseSummary.compared;
    }
    CSnapshotInfo current;
    current.name = orbnames::kSnapshotFileName;
    current.path = snapshot;
    current.role = SnapshotRole::Current;
    current.written = WrittenAt(snapshot);
    current.writtenAt = WrittenStamp(snapshot);
    current.summary = baseSummary;
    listing.snapshots.insert(listing.snapshots.begin(), current);

    // The sessions parked on this PC, compared like the kept files through an
    // image on the host that lives as long as the comparison.
    std::vector<CSnapshotInfo> parkedSessions;
    std::vector<std::string> images;
    for (const std::string& place : hostrecord::ParkedFor(driveId)) {
        CSnapshotInfo parked;
        parked.name = Utf8(orbnames::kSupportParkedName) + place;
        parked.place = place;
        parked.role = SnapshotRole::Parked;
        const std::string image = drivefiles::HostScratchFile("spk");
        FILETIME written = {};
        if (!image.empty() && ExportParked(place, image, &written)) {
            parked.written = LocalText(written);
            parked.writtenAt = (static_cast<unsigned long long>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
            images.push_back(image);
            parkedSessions.push_back(parked);
        } else {
            if (!image.empty())
                DeleteFileA(image.c_str());
            parked.summary.health = SnapshotHealth::Unreadable;
            listing.snapshots.push_back(parked);
        }
    }
    if (!images.empty()) {
        CSnapshotSummary parkedBase;
        std::vector<CSnapshotSummary> parkedSummaries;
        std::vector<snapshotcompare::CCompareCounts> parkedCounts;
        snapshotcompare::CompareWithBase(snapshot, images, orbnames::kSettingsKeyFullPath, LauncherValues(), nullptr,
                                         parkedBase, parkedSummaries, parkedCounts);
        for (size_t i = 0; i < parkedSessions.size(); ++i) {
            parkedSessions[i].summary = parkedSummaries[i];
            parkedSessions[i].counts = parkedCounts[i];
            listing.snapshots.push_back(parkedSessions[i]);
            DeleteFileA(images[i].c_str());
        }
    }
    for (const CKeptKernel& entry : hostrecord::KernelKept()) {
        if (entry.drive == driveId)
            listing.kernelKept.push_back(entry.folder);
    }
    return listing;
}

void Differences(const std::string& dataPath, const std::string& name,
                 const std::function<void(const CValueDiff&)>& onDiff)
{
    CSnapshotSummary baseSummary;
    std::vector<CSnapshotSummary> summaries;
    std::vector<snapshotcompare::CCompareCounts> counts;
    snapshotcompare::CompareWithBase(In(dataPath, orbnames::kSnapshotFileName), {In(dataPath, name)},
                                     orbnames::kSettingsKeyFullPath, LauncherValues(),
                                     [&](size_t, const CValueDiff& diff) { onDiff(diff); }, baseSummary, summaries,
                                     counts);
}

std::string RoleText(SnapshotRole role)
{
    switch (role) {
    case SnapshotRole::Current: return Utf8(orbnames::kSupportRoleCurrent);
    case SnapshotRole::Previous: return Utf8(orbnames::kSupportRolePrevious);
    case SnapshotRole::KeptSession: return Utf8(orbnames::kSupportRoleSession);
    case SnapshotRole::LeftKey: return Utf8(orbnames::kSupportRoleLeftKey);
    case SnapshotRole::Damaged: return Utf8(orbnames::kSupportRoleDamaged);
    case SnapshotRole::Parked: return Utf8(orbnames::kSupportRoleParked);
    case SnapshotRole::SetAside: return Utf8(orbnames::kSupportRoleSetAside);
    }
    return std::string();
}

std::string HealthText(const CSnapshotSummary& summary)
{
    std::string text;
    switch (summary.health) {
    case SnapshotHealth::Whole: text = Utf8(orbnames::kSupportHealthWhole); break;
    case SnapshotHealth::Missing: text = Utf8(orbnames::kSupportHealthMissing); break;
    case SnapshotHealth::Unreadable: text = Utf8(orbnames::kSupportHealthUnreadable); break;
    case SnapshotHealth::ParseError:
        text = Utf8(orbnames::kSupportHealthParseError) + std::to_string(summary.errorLine);
        break;
    case SnapshotHealth::CutShort: text = Utf8(orbnames::kSupportHealthCutShort); break;
    case SnapshotHealth::NotThisKey: text = Utf8(orbnames::kSupportHealthNotThisKey); break;
    case SnapshotHealth::Malformed: text = Utf8(orbnames::kSupportHealthMalformed); break;
    }
    if (summary.orderUnexpected)
        text += ", " + Utf8(orbnames::kSupportOrderUnexpected);
    return text;
}

std::string CountsText(const CSnapshotInfo& info)
{
    std::string text;
    text = std::to_string(info.summary.keys) + Utf8(orbnames::kSupportKeys) + std::to_string(info.summary.values) +
               Utf8(info.summary.values == 1 ? orbnames::kSupportValue : orbnames::kSupportValues) + ", " +
               HealthText(info.summary);
    if (info.role == SnapshotRole::Current)
        return text;
    text += "; " + Utf8(orbnames::kSupportAgainstSnapshot);
    if (!info.counts.Differs())
        text += Utf8(orbnames::kSupportSame);
    else
        text += DifferenceCounts(info);
    if (info.onEmptyKey)
        text += "; " + Utf8(orbnames::kSupportEmptyKeySession);
    return text;
}

std::string DiffKindText(DiffKind kind)
{
    return Utf8(kind == DiffKind::Added     ? orbnames::kSupportAdded
                : kind == DiffKind::Changed ? orbnames::kSupportChanged
                                            : orbnames::kSupportMissing);
}

std::string ValueText(const std::string& text, const std::string& type)
{
    return Quoted(text, type);
}

std::string DifferenceCounts(const CSnapshotInfo& info)
{
    if (!info.counts.Differs())
        return Utf8(orbnames::kSupportSame);
    return std::to_string(info.counts.added) + " " + Utf8(orbnames::kSupportAdded) + ", " +
           std::to_string(info.counts.changed) + " " + Utf8(orbnames::kSupportChanged) + ", " +
           std::to_string(info.counts.missing) + " " +
           Utf8(info.counts.missing == 1 ? orbnames::kSupportMissing : orbnames::kSupportMissingMany);
}

std::string DiffLine(const CValueDiff& diff)
{
    const char* kind = diff.kind == DiffKind::Added     ? orbnames::kSupportAdded
                       : diff.kind == DiffKind::Changed ? orbnames::kSupportChanged
                                                        : orbnames::kSupportMissing;
    std::string line = Utf8(kind) + "\t" + (diff.keyPath.empty() ? std::string("\\") : diff.keyPath) + "\t" + diff.name +
                       "\t";
    if (diff.kind != DiffKind::Missing)
        line += Quoted(diff.text, diff.type);
    if (diff.kind != DiffKind::Added)
        line += (diff.kind == DiffKind::Changed ? "\t" : "") + Utf8(orbnames::kSupportInSnapshot) +
                Quoted(diff.baseText, diff.baseType);
    return line;
}

bool SessionConfiguredHere(const std::string& driveId)
{
    const CSessionRecord record = hostrecord::Read();
    if (!record.present || record.drive != driveId)
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

namespace {

// Checks shared by both changes; "" name when refused.
SupportResult CheckRequest(const std::string& dataPath, const std::string& driveId, const std::string& name)
{
    if (name.empty())
        return SupportResult::BadName;
    if (dataPath.empty() || !Exists(In(dataPath, name)))
        return SupportResult::NotFound;
    if (SessionConfiguredHere(driveId))
        return SupportResult::SessionConfigured;
    return SupportResult::Done;
}

}  // namespace

SupportResult Restore(const std::string& dataPath, const std::string& driveId, const std::string& requested)
{
    const std::string name = KeptFileName(requested);
    const SupportResult checked = CheckRequest(dataPath, driveId, name);
    if (checked != SupportResult::Done)
        return checked;
    const std::string kept = In(dataPath, name);
    if (snapshotcompare::Summarize(kept, orbnames::kSettingsKeyFullPath).health != SnapshotHealth::Whole)
        return SupportResult::NotRestorable;

    // reg.xml and the kept file change places; a cut run's recovery finishes it.
    const std::string snapshot = In(dataPath, orbnames::kSnapshotFileName);
    FILETIME snapshotTime = {}, keptTime = {};
    const bool hadSnapshot = LastWrite(snapshot, snapshotTime);
    const bool keptDated = LastWrite(kept, keptTime);
    if (!drivefiles::SwapSnapshot(dataPath, name))
        return SupportResult::Failed;
    if (keptDated)
        SetLastWrite(snapshot, keptTime);
    if (hadSnapshot) {
        SetLastWrite(kept, snapshotTime);
        // Support put it there: the customer is not told of it as news.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA(kept.c_str(), GetFileExInfoStandard, &data)) {
            std::vector<std::string> told = keptnotice::Told(dataPath);
            told.push_back(keptnotice::Entry(data));
            keptnotice::SetTold(dataPath, told);
        }
    }
    incidentlog::Note(orbnames::kLogRestored + name +
                      (hadSnapshot ? orbnames::kLogRestoredAside + name : std::string()));
    return SupportResult::Done;
}

SupportResult Merge(const std::string& dataPath, const std::string& driveId, const std::string& requested,
                    const std::vector<std::string>& chosen, long long& taken)
{
    taken = 0;
    const std::string name = KeptFileName(requested);
    const SupportResult checked = CheckRequest(dataPath, driveId, name);
    if (checked != SupportResult::Done)
        return checked;
    // Staged under the drive's own tag, as the keeper stages: an image a cut
    // take-over leaves (the customer's settings) is removed by the drive's next run.
    const std::string lock = CRunLock::DriveLockName(driveId);
    const std::string staged = drivefiles::HostScratchFile(lock.substr(lock.size() - 8));
    if (staged.empty())
        return SupportResult::Failed;
    const snapshotcompare::MergeOutcome outcome =
        snapshotcompare::MergeInto(In(dataPath, orbnames::kSnapshotFileName), In(dataPath, name), staged,
                                   orbnames::kSettingsKeyFullPath, LauncherValues(), chosen, taken);
    SupportResult result = SupportResult::Done;
    switch (outcome) {
    case snapshotcompare::MergeOutcome::Written: {
        // The generation reg.old holds stays on the drive: on the shelf, unless
        // reg.xml (which takes its place) holds the same bytes.
        std::string previousAside;
        if (MergeSetsPreviousAside(dataPath) &&
            SetAside(dataPath, orbnames::kPreviousSnapshotFileName, previousAside) != SupportResult::Done) {
            result = SupportResult::Failed;
            break;
        }
        result = drivefiles::ReplaceSnapshot(dataPath, staged, drivefiles::SetAside::Previous)
                     ? SupportResult::Done
                     : SupportResult::Failed;
        std::string back;
        if (result != SupportResult::Done && !previousAside.empty())
            PutBack(dataPath, previousAside, back);
        break;
    }
    case snapshotcompare::MergeOutcome::NothingToTake: result = SupportResult::NothingToTake; break;
    case snapshotcompare::MergeOutcome::WriteFailed: result = SupportResult::Failed; break;
    default: result = SupportResult::CannotMerge; break;
    }
    DeleteFileA(staged.c_str());
    if (result == SupportResult::Done)
        incidentlog::Note(orbnames::kLogMerged + name + orbnames::kLogMergedCount + std::to_string(taken) +
                          orbnames::kLogMergedAside);
    else
        taken = 0;
    return result;
}

std::vector<CKernelGenerationInfo> KernelGenerationFiles(const std::string& dataPath)
{
    std::vector<CKernelGenerationInfo> files;
    if (dataPath.empty())
        return files;
    for (const kerneldata::CGenerationFile& file :
         kerneldata::DifferingGenerationFiles(dataPath + orbnames::kDirHbciKernel)) {
        CKernelGenerationInfo info;
        info.name = file.path;
        info.deleted = file.deleted;
        info.written = file.deleted ? std::string() : LocalText(file.written);
        info.previousWritten = LocalText(file.previousWritten);
        info.size = file.size;
        info.previousSize = file.previousSize;
        files.push_back(info);
    }
    return files;
}

std::vector<std::string> KernelGenerationCells(const CKernelGenerationInfo& info)
{
    const auto dated = [](const std::string& written, unsigned long long size) {
        return written + ", " + std::to_string(size) + " Bytes";
    };
    return {Utf8(info.name.c_str()),
            Utf8(info.deleted ? orbnames::kSupportHbciDeleted : orbnames::kSupportHbciChanged),
            info.deleted ? std::string() : dated(info.written, info.size), dated(info.previousWritten, info.previousSize)};
}

std::string KernelGenerationLine(const CKernelGenerationInfo& info)
{
    const std::vector<std::string> cells = KernelGenerationCells(info);
    std::string line = cells[0] + "\t" + cells[1] + "\t";
    if (!info.deleted)
        line += Utf8(orbnames::kSupportHbciNow) + cells[2] + "; ";
    return line + Utf8(orbnames::kSupportHbciPrevious) + cells[3];
}

SupportResult RestoreKernelFiles(const std::string& dataPath, const std::string& driveId,
                                 const std::vector<std::string>& requested, std::vector<std::string>& restored)
{
    restored.clear();
    const std::vector<CKernelGenerationInfo> listed = KernelGenerationFiles(dataPath);
    // Only names the listing gives: a request never names a path of its own.
    std::vector<std::string> names;
    for (std::string name : requested) {
        for (char& c : name)
            c = c == '/' ? '\\' : c;
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const CKernelGenerationInfo& info) {
            return _stricmp(info.name.c_str(), name.c_str()) == 0;
        });
        if (found == listed.end())
            return SupportResult::BadName;
        if (std::find(names.begin(), names.end(), found->name) == names.end())
            names.push_back(found->name);
    }
    if (requested.empty()) {
        for (const CKernelGenerationInfo& info : listed)
            names.push_back(info.name);
    }
    if (names.empty())
        return SupportResult::NothingToTake;
    if (SessionConfiguredHere(driveId))
        return SupportResult::SessionConfigured;
    if (kerneldata::RestoreGeneration(dataPath + orbnames::kDirHbciKernel, names) ==
        kerneldata::CKernelSave::Failed)
        return SupportResult::Failed;
    restored = names;
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    incidentlog::Note(orbnames::kLogHbciRestored + text + orbnames::kLogHbciRestoredAside);
    return SupportResult::Done;
}

bool WriteReport(const std::string& dataPath, const std::string& driveId, const std::string& target)
{
    std::string text;
    auto line = [&text](const std::string& content) { text += content + "\r\n"; };
    line(Utf8(orbnames::kSupportReportTitle));
    line(Utf8(orbnames::kSupportReportFolder) + textencoding::AnsiToUtf8(CString(dataPath)).str());
    line("");
    const CSupportListing listing = ListSnapshots(dataPath, driveId);
    for (const CSnapshotInfo& info : listing.snapshots) {
        line(info.name + "\t" + RoleText(info.role) + (info.written.empty() ? "" : "\t" + info.written));
        const std::string counts = CountsText(info);
        if (!counts.empty())
            line("\t" + counts);
    }
    for (const std::string& folder : listing.kernelKept)
        line(Utf8(orbnames::kSupportKernelKept) + textencoding::AnsiToUtf8(CString(folder)).str());
    const std::vector<CKernelGenerationInfo> generation = KernelGenerationFiles(dataPath);
    if (!generation.empty()) {
        line("");
        line(Utf8(orbnames::kSupportHbciReportTitle));
        for (const CKernelGenerationInfo& info : generation)
            line("\t" + KernelGenerationLine(info));
    }

    CScopedFile file(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
    if (!file)
        return false;
    bool written = true;
    auto flush = [&]() {
        DWORD count = 0;
        written = written && (text.empty() || (WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()),
                                                         &count, nullptr) &&
                                                count == text.size()));
        text.clear();
    };
    flush();
    // Each file's differences straight into the report: none is held whole.
    for (const CSnapshotInfo& info : listing.snapshots) {
        if (info.path.empty() || info.role == SnapshotRole::Current || !info.counts.Differs())
            continue;
        line("");
        line(Utf8(orbnames::kSupportReportDiffsOf) + info.name);
        Differences(dataPath, info.name, [&](const CValueDiff& diff) {
            line("\t" + DiffLine(diff));
            if (text.size() > 65536)
                flush();
        });
        flush();
    }
    line("");
    line(Utf8(orbnames::kSupportLogTitle));
    const std::vector<std::string> log = incidentlog::ReadLines(dataPath);
    if (log.empty())
        line("\t" + Utf8(orbnames::kSupportLogEmpty));
    for (const std::string& entry : log)
        line("\t" + entry);
    flush();
    return written && FlushFileBuffers(file.Get());
}

}  // namespace support
