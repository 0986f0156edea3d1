#pragma once
// What support can do with the snapshots of a drive: list them with what each
// is and how it differs from reg.xml, write that as a report, put a kept file in
// place of reg.xml, or take its added and changed values over into reg.xml.
// Every change goes through the drive's run lock (the caller holds it) and keeps
// what it replaces: a restore swaps reg.xml and the kept file (restoring the
// same name again undoes it), a take-over keeps the replaced reg.xml as reg.old.
// Shows nothing: the caller tells the user.
#include <functional>
#include <string>
#include <vector>

#include "registry/SnapshotCompare.h"

namespace support {

enum class SnapshotRole { Current, Previous, KeptSession, LeftKey, Damaged, Parked, SetAside };

struct CSnapshotInfo {
    std::string name;            // the file's name in the data folder (a set-aside one with its
                                 // folder: "Support-Ablage\\reg.ne3 2027-01-05 01-18-48"), or the parked place
    std::string path;            // "" for a parked key
    SnapshotRole role = SnapshotRole::Current;
    std::string written;         // local date and time of its last write ("" when unknown)
    unsigned long long writtenAt = 0;   // the same as a file time, for sorting (0 when unknown)
    snapshotcompare::CSnapshotSummary summary;
    snapshotcompare::CCompareCounts counts;   // against reg.xml
    bool onEmptyKey = false;     // a session that began without the saved settings
    std::string place;           // a parked session's place on this PC
};

struct CSupportListing {
    std::vector<CSnapshotInfo> snapshots;   // reg.xml first, then reg.old, then the kept kinds
    std::vector<std::string> kernelKept;    // host folders holding this drive's kernel data
};

// The drive's snapshots in one pass over the files.
CSupportListing ListSnapshots(const std::string& dataPath, const std::string& driveId);

// The differences of a parked session (its place) from reg.xml.
void ParkedDifferences(const std::string& dataPath, const std::string& place,
                       const std::function<void(const snapshotcompare::CValueDiff&)>& onDiff);

// The differences of one file from reg.xml, in the files' order.
void Differences(const std::string& dataPath, const std::string& name,
                 const std::function<void(const snapshotcompare::CValueDiff&)>& onDiff);

// German words for a snapshot's role, health and counts, and one difference line.
std::string RoleText(SnapshotRole role);
std::string HealthText(const snapshotcompare::CSnapshotSummary& summary);
std::string CountsText(const CSnapshotInfo& info);
std::string DiffLine(const snapshotcompare::CValueDiff& diff);
// The pieces of that line: the kind's word, a value's type and text (shortened).
std::string DiffKindText(snapshotcompare::DiffKind kind);
std::string ValueText(const std::string& text, const std::string& type);
// The differences from reg.xml in a few words ("1 hinzugefügt, 0 geändert, 2 fehlen").
std::string DifferenceCounts(const CSnapshotInfo& info);

// True when the folder holds this application's saved settings: reg.xml, or
// reg.old or a kept file beside where it would be.
bool HoldsDriveData(const std::string& folder);
// The folders holding saved settings on this PC's removable and USB drives (the
// U3 data folder, a USB or mIDentity drive's program folder), a few levels
// below each drive's root, in the drives' order; links are not followed.
std::vector<std::string> FindDataFolders();

// The canonical name of a kept file the user named (reg.old or a kept kind, in
// any case), or "" for anything else: paths, "..", other files.
std::string KeptFileName(const std::string& requested);

enum class SupportResult {
    Done,
    BadName,             // not a kept file's name
    NotFound,            // no such file on the drive
    NotRestorable,       // not a whole snapshot
    SessionConfigured,   // the drive's session is configured on this PC
    NothingToTake,
    CannotMerge,         // a file not whole, or in an unexpected order
    Failed,              // the drive refused a step; nothing changed
    PlaceTaken,          // a set-aside file's own name is taken again
};

// True while this drive's settings are the settings key on this PC.
bool SessionConfiguredHere(const std::string& driveId);

// reg.xml and the kept file change places. The caller holds the run lock.
SupportResult Restore(const std::string& dataPath, const std::string& driveId, const std::string& name);
// The kept file's added and changed values (the chosen "key|name" lines, or all)
// into reg.xml; taken says how many. The replaced reg.xml becomes reg.old, and
// a previous reg.old that differs from it goes to the set-aside folder first.
// The caller holds the run lock.
SupportResult Merge(const std::string& dataPath, const std::string& driveId, const std::string& name,
                    const std::vector<std::string>& chosen, long long& taken);

// Support's own shelf on the drive (orbnames::kSetAsideFolder, in the data
// folder): a kept file support has dealt with goes there whole, under its name
// and the date of its content, so that a full kind has room again; no run reads
// it, and a file there can be put back under its name while that is free.
// The name the file would get there ("" when it does not exist).
std::string SetAsideName(const std::string& dataPath, const std::string& name);
// Moves the kept file (reg.old or a kept kind's name) there; asideAs is its
// name in the listing. The caller holds the run lock.
SupportResult SetAside(const std::string& dataPath, const std::string& name, std::string& asideAs);
// Puts a set-aside file (its name in the listing) back under its own name.
SupportResult PutBack(const std::string& dataPath, const std::string& listed, std::string& restoredAs);
// True when the take-over would set the previous reg.old aside (it exists and
// differs from reg.xml, which takes its place).
bool MergeSetsPreviousAside(const std::string& dataPath);

// A file of the HBCI kernel data that differs from its previous generation
// (which the stop kept beside the set when it replaced or deleted the file).
struct CKernelGenerationInfo {
    std::string name;              // relative to the kernel folder ("bpd\\12345678.bpd")
    bool deleted = false;          // the drive's set no longer has it
    std::string written;           // local date and time of the drive's file ("" when deleted)
    std::string previousWritten;   // of its previous generation
    unsigned long long size = 0, previousSize = 0;
};
std::vector<CKernelGenerationInfo> KernelGenerationFiles(const std::string& dataPath);
// Its cells (UTF-8) as the window's list shows them: name, changed or deleted,
// the drive's file ("" when deleted) and its previous generation, each as date
// and size.
std::vector<std::string> KernelGenerationCells(const CKernelGenerationInfo& info);
// The same as one line of the report.
std::string KernelGenerationLine(const CKernelGenerationInfo& info);

// Puts the previous generation of the named files (names as listed, in any
// case, "/" for "\\"; none: every file listed) in place; what each replaces
// becomes its previous generation, so a second restore undoes it. restored
// names what was put back. The caller holds the run lock. BadName: a name
// not listed; NothingToTake: nothing differs.
SupportResult RestoreKernelFiles(const std::string& dataPath, const std::string& driveId,
                                 const std::vector<std::string>& requested, std::vector<std::string>& restored);

// The listing, every file's differences and the incident log as UTF-8 text.
// False when the file could not be written.
bool WriteReport(const std::string& dataPath, const std::string& driveId, const std::string& target);

}  // namespace support
