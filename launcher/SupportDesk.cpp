#include "launcher/SupportDesk.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "classlib/Scoped.h"
#include "launcher/DriveFiles.h"
#include "launcher/HostRecord.h"
#include "launcher/IncidentLog.h"
#include "launcher/KernelDataTransfer.h"
#include "launcher/OrbwusbNames.h"
#include "registry/TextEncoding.h"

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

std::string LocalTimeText(const FILETIME& written)
{
    FILETIME local;
    SYSTEMTIME time;
    if ((written.dwHighDateTime == 0 && written.dwLowDateTime == 0) || !FileTimeToLocalFileTime(&written, &local) ||
        !FileTimeToSystemTime(&local, &time))
        return std::string();
    char text[32];
    std::snprintf(text, sizeof(text), "%02u.%02u.%04u %02u:%02u:%02u", time.wDay, time.wMonth, time.wYear, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}

std::string WrittenAt(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    FILETIME local;
    SYSTEMTIME time;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &time))
        return std::string();
    char text[32];
    std::snprintf(text, sizeof(text), "%02u.%02u.%04u %02u:%02u:%02u", time.wDay, time.wMonth, time.wYear, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Quoted(const std::string& text, const std::string& type)
{
    return snapshotcompare::TypeName(type) + " \"" + snapshotcompare::ShortText(text, kShownChars) + "\"";
}

}  // namespace

std::string KeptFileName(const std::string& requested)
{
    for (const KeptName& kept : KeptFiles()) {
        if (_stricmp(requested.c_str(), kept.name) == 0)
            return kept.name;
    }
    return std::string();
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
    current.summary = baseSummary;
    listing.snapshots.insert(listing.snapshots.begin(), current);

    for (const std::string& place : hostrecord::ParkedFor(driveId)) {
        CSnapshotInfo parked;
        parked.name = place;
        parked.role = SnapshotRole::Parked;
        parked.summary.health = SnapshotHealth::Whole;
        listing.snapshots.push_back(parked);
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
    if (info.role != SnapshotRole::Parked)
        text = std::to_string(info.summary.keys) + Utf8(orbnames::kSupportKeys) + std::to_string(info.summary.values) +
               Utf8(orbnames::kSupportValues) + ", " + HealthText(info.summary);
    if (info.role == SnapshotRole::Current || info.role == SnapshotRole::Parked)
        return text;
    text += "; " + Utf8(orbnames::kSupportAgainstSnapshot);
    if (!info.counts.Differs())
        text += Utf8(orbnames::kSupportSame);
    else
        text += std::to_string(info.counts.added) + " " + Utf8(orbnames::kSupportAdded) + ", " +
                std::to_string(info.counts.changed) + " " + Utf8(orbnames::kSupportChanged) + ", " +
                std::to_string(info.counts.missing) + " " + Utf8(orbnames::kSupportMissing);
    if (info.onEmptyKey)
        text += "; " + Utf8(orbnames::kSupportEmptyKeySession);
    return text;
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
    const bool hadSnapshot = Exists(In(dataPath, orbnames::kSnapshotFileName));
    if (!drivefiles::SwapSnapshot(dataPath, name))
        return SupportResult::Failed;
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
    const std::string staged = drivefiles::HostScratchFile("sup");
    if (staged.empty())
        return SupportResult::Failed;
    const snapshotcompare::MergeOutcome outcome =
        snapshotcompare::MergeInto(In(dataPath, orbnames::kSnapshotFileName), In(dataPath, name), staged,
                                   orbnames::kSettingsKeyFullPath, LauncherValues(), chosen, taken);
    SupportResult result = SupportResult::Done;
    switch (outcome) {
    case snapshotcompare::MergeOutcome::Written:
        result = drivefiles::ReplaceSnapshot(dataPath, staged, drivefiles::SetAside::Previous)
                     ? SupportResult::Done
                     : SupportResult::Failed;
        break;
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
        info.written = LocalTimeText(file.written);
        info.previousWritten = LocalTimeText(file.previousWritten);
        info.size = file.size;
        info.previousSize = file.previousSize;
        files.push_back(info);
    }
    return files;
}

std::string KernelGenerationLine(const CKernelGenerationInfo& info)
{
    std::string line = Utf8(info.name.c_str()) + "\t" +
                       Utf8(info.deleted ? orbnames::kSupportHbciDeleted : orbnames::kSupportHbciChanged) + "\t";
    if (!info.deleted)
        line += Utf8(orbnames::kSupportHbciNow) + info.written + ", " + std::to_string(info.size) + " Bytes; ";
    return line + Utf8(orbnames::kSupportHbciPrevious) + info.previousWritten + ", " +
           std::to_string(info.previousSize) + " Bytes";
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
