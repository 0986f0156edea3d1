#pragma once
// The session keeper's decisions, one function per section of its table
// (SessionKeeper.h), in the same order. Each takes the host's record and the
// facts the keeper gathered and says what to do; none reads or writes anything.
// The keeper carries the answer out, and where carrying it out fails, asks the
// section's fallback for the next safest step.
#include <string>
#include <vector>

#include "launcher/HostRecord.h"
#include "launcher/SavedPaths.h"

// What an export of the settings key into a staged image gave.
enum class ExportResult { KeyMissing, Complete, Incomplete, Failed };

// ---- configuration, a settings key left on the host (or a parked key of this drive)

enum class LeftKeyAction {
    Discard,          // holds nothing the drive lacks: deleted
    BecomeSnapshot,   // replaces reg.xml (reg.old, or reg.bad for a damaged one, keeps the old)
    KeepBeside,       // kept on the drive as reg.lft (rotated)
    Park,             // kept on the host, out of the way, until its drive comes back
    LeaveInPlace,     // cannot go anywhere safe: stays; nothing is restored over it
    Wait,             // another drive's session still in use: stays; nothing restored, the user told which
};

struct CLeftKeyFacts {
    bool driveReachable = true;    // this run's data folder can be read and written
    bool ownDrive = true;          // no record, or the record names this drive
    bool inUse = false;            // a program runs from the folder its session's application runs from
    ExportResult exported = ExportResult::Complete;
    bool hostIsBase = false;       // host = base: the key's image is the one it was last saved as (or began as)
    bool holdsNoSettings = false;  // the key holds only the launcher's own values (and the bank-code hand-over)
    bool addsNothing = false;      // host adds nothing: every value of it is in reg.xml already (launcher's aside)
    bool snapshotAsBegun = false;  // drive = base: reg.xml is the file the session began with (or itself put in place)
};

LeftKeyAction DecideLeftKey(const CSessionRecord& record, const CLeftKeyFacts& facts);
// The next step when carrying out `failed` did not succeed.
LeftKeyAction LeftKeyFallback(LeftKeyAction failed);

// ---- configuration, the restore

enum class SnapshotFile { Missing, Unreadable, Present };
enum class RestoreFrom { Nothing, Snapshot, Previous };

// Where the restore begins: reg.xml, or reg.old where reg.xml is missing beside it.
RestoreFrom DecideRestoreSource(SnapshotFile snapshot, bool previousExists);
// After reg.xml did not import whole: whether reg.old stands in for it (only for
// a damaged file, never for one held open or with refused values).
bool RestoreFromPreviousInstead(bool snapshotDamaged, bool previousExists);

// ---- configuration, paths the application saved (after the restore, before
// the launcher writes its own values)

// A session's folders as full paths without a trailing separator ("" unknown).
struct CSessionFolders {
    std::wstring program;     // the drive's program folder
    std::wstring data;        // the drive's data folder
    std::wstring documents;   // the documents folder
    std::wstring host;        // the host folder
};

// Which of the last session's folders move where: each folder to this
// session's, and the last drive root to this one where each session's drive
// folders all lay on one. A folder that stays is kept in the list (it shields
// its values from a move of the root); a folder named twice with two
// destinations moves neither way. Empty (nothing is rewritten) for a first
// start and for a session whose folders are all the last session's.
std::vector<CFolderMove> DecideFolderMoves(const CSessionFolders& last, const CSessionFolders& now);

// ---- application stop (and the clean-up's save), the settings

// The host record's note of the settings key as the drive holds it: the key
// tree's write times and the fingerprint of the reg.xml that holds it ("" when
// either is unknown).
std::string KeyTimesEntry(const std::string& keyTimes, const std::string& snapshot);

struct CKnownSavedFacts {
    bool driveReachable = true;
    bool ownDrive = true;      // the record names this drive
    std::string keyTimes;      // the key tree's write times now ("" when they cannot be had)
    std::string snapshot;      // reg.xml's fingerprint now
};

// The export is left out only where the record's note is exactly what the key
// and reg.xml are now: nothing in the key changed since reg.xml was found to
// hold it (times compared for equality, so a clock set back hides nothing).
bool SettingsKnownSaved(const CSessionRecord& record, const CKnownSavedFacts& facts);

enum class SaveSettingsAction {
    NothingToSave,   // no key: reg.xml stays as it is
    NotThisDrive,    // the key is another drive's: nothing of it is written here
    Unchanged,       // reg.xml (or the last kept image) already holds it: nothing written
    Replace,         // it replaces reg.xml
    KeepBeside,      // kept on the drive as reg.new (rotated)
    Fail,            // cannot be saved: it stays on the host, the user is told
};

struct CSaveSettingsFacts {
    bool driveReachable = true;
    bool ownDrive = true;            // no record, or the record names this drive
    ExportResult exported = ExportResult::Complete;
    bool snapshotAsBegun = false;    // reg.xml is the file the session began with (or itself put in place)
    bool snapshotMissing = false;    // the drive holds no reg.xml now: writing one overwrites nothing
    bool sameAsSnapshot = false;     // the image is byte-equal to reg.xml
    bool sameAsSaved = false;        // the image is byte-equal to what the last save kept
    bool addsNothing = false;        // the image holds nothing reg.xml lacks
    bool cleanup = false;            // the clean-up's save: only what the drive lacks is written
};

SaveSettingsAction DecideSaveSettings(const CSessionRecord& record, const CSaveSettingsFacts& facts);
SaveSettingsAction SaveSettingsFallback(SaveSettingsAction failed);

// ---- application stop (and the clean-up's save), the kernel data

enum class SaveKernelAction {
    Nothing,        // no host folder (not a U3 run, or the folder is gone): the drive keeps its set
    NotThisDrive,   // the host's record is another drive's
    Refuse,         // the host set never arrived whole: it is never carried over the drive's
    Carry,          // changed files written, files the host no longer has deleted
    KeepBeside,     // both changed: the host set copied beside the drive's (hbkept<n>), the user told
    Fail,           // the drive cannot be reached
};

struct CSaveKernelFacts {
    bool hostFolderGiven = true;   // a U3 run with a host folder
    bool hostFolderExists = true;
    bool driveReachable = true;
    bool ownDrive = true;
    bool hostIsBase = false;    // host = base: the host set's listing is the one the copy (or the last save) left
    bool driveIsBase = false;   // drive = base: the drive's set is the one the host copy was made from
};

SaveKernelAction DecideSaveKernel(const CSessionRecord& record, const CSaveKernelFacts& facts);

// ---- clean-up: what may be removed once the save was tried

struct CCleanupFacts {
    bool ownDrive = true;             // the record names this drive (false also without a reachable drive)
    bool driveReachable = true;
    bool keyPresent = true;
    bool settingsSaved = true;        // this clean-up's save of the settings succeeded (or had nothing to do)
    bool hostKernelExists = true;
    bool kernelSaved = true;          // this clean-up's save of the kernel data succeeded (or had nothing to do)
    bool hostKernelOnDrive = false;   // every host kernel file is on the drive (or its default set), byte for byte
    bool keyIsBase = false;           // host = base: the key's image is the one it was last saved as (or began as)
    bool otherInUse = false;          // another drive's session, a program running from its application's folder
};

// What a clean-up may remove once PrepareCleanup has made the session safe.
struct CCleanupPlan {
    bool deleteKey = true;      // the settings key (false: kept on the host)
    bool parkKey = false;       // moved out of the settings key, to wait for its drive
    bool deleteKernel = true;   // the host's kernel data
    bool keepKernel = false;    // recorded as kept, for the next configuration of its drive
    bool tell = false;          // the user hears that data stay on this PC
};

CCleanupPlan DecideCleanup(const CSessionRecord& record, const CCleanupFacts& facts);

// ---- configuration, the host's kernel folder a session left without a clean-up

enum class LeftKernelAction {
    Nothing,   // no session left one, there is none, or another run's that holds nothing of a session
    Drop,      // the folder this configuration fills holds nothing of a session: removed first
    Save,      // this drive's whole copy over the set it was made from: saved as a stop saves it
    Keep,      // any other: recorded as kept, as a clean-up keeps it, and judged as kept data
};

struct CLeftKernelFacts {
    bool folderExists = true;   // the host folder the record names (an older record: the one this run fills)
    bool ownDrive = true;       // the record is this drive's
    bool inThisRunsHostFolder = true;   // it is the folder this configuration fills
    bool hostIsBase = false;    // host = base: its listing is the one the copy (or the last save) left
    bool driveIsBase = false;   // drive = base: the drive's set is the one the host copy was made from
};

LeftKernelAction DecideLeftKernel(const CSessionRecord& previous, const CLeftKernelFacts& facts);
// A save that failed keeps the folder instead.
LeftKernelAction LeftKernelFallback(LeftKernelAction failed);

// ---- configuration, kernel data a clean-up kept on this host

enum class KeptKernelAction {
    Forget,       // the folder is gone: only the entry goes
    Drop,         // the drive holds every file of it already: removed from the host
    CarryOver,    // carried over the drive's set (only changed files written)
    KeepBeside,   // copied onto the drive beside its set (hbkept1 ...), the user told
    MoveAside,    // another drive's, in the folder this configuration fills: moved beside it
    Leave,        // another drive's, or this drive cannot take them now: they stay
};

struct CKeptKernelFacts {
    bool folderExists = true;
    bool ownDrive = true;
    bool driveReachable = true;
    bool inThisRunsHostFolder = false;   // the folder this configuration fills
    bool driveHoldsAll = false;          // every kept file is on the drive, byte-equal
    bool driveSetWhole = true;           // nothing left half replaced on the drive
    bool driveUnchanged = false;         // the drive's set is the one the kept data were copied from
};

KeptKernelAction DecideKeptKernel(const CKeptKernel& kept, const CKeptKernelFacts& facts);
KeptKernelAction KeptKernelFallback(KeptKernelAction failed, const CKeptKernelFacts& facts);
