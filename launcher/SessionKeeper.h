#pragma once
// The one keeper of a session's data: the settings key on the host, its snapshot
// reg.xml and the HBCI kernel data on the drive. Every decision about them lives
// here: the rules are the functions of SessionRules.h, one per section of the
// table below and in its order; this class gathers the facts, asks, and carries
// the answer out. The host configuration, the application stop and the clean-up
// call it and decide nothing themselves.
//
// Files in the drive's data folder (names no longer than "reg.xml", so a data
// folder at the path limit still holds them):
//
//   reg.xml            the snapshot the next configuration restores
//   reg.old            the file the last replacement of reg.xml replaced
//   reg.new reg.ne2 ... reg.ne9   kept sessions (KeptKind::Session): a session
//                      that did not begin with the whole reg.xml of this drive, or
//                      an image the registry did not give whole
//   reg.lft reg.lf2 ... reg.lf9   kept left keys (KeptKind::Leftover): a crashed
//                      session's key that could not become reg.xml
//   reg.bad reg.ba2 ... reg.ba9   damaged snapshots (KeptKind::Damaged) set aside
//                      when a session restored from reg.old, or from a reg.xml
//                      read with repairs, replaced them
//                      (each kind newest first; none is ever dropped to make room:
//                      with nine kept, the next is not kept and stays on the host)
//   reg.xm-            staging: an image being written (incomplete; deleted by recovery)
//   reg.xm~            staging: a complete image whose replacement of reg.xml is
//                      under way, reg.xml going to reg.old (recovery finishes it)
//   reg.xb~            the same, reg.xml going to reg.bad
//   reg.old~ reg.new~ ... a kept file's image committed by a support restore:
//                      reg.xml goes to that kept name, the image to reg.xml
//   reg.tld            the kept files the user has been told of (size|time a line)
//   hbkerne~\          kernel staging: changed files, and "redo", the list of steps
//                      that replace the kernel data (see KernelDataTransfer.h)
//   hbkerne-\          the previous generation of the kernel data: each file a
//                      replacement replaced or deleted, under its relative name, moved
//                      there by the redo-listed step itself (never read as kernel data)
//   hbkept1\ ...       kernel data a host kept for this drive that could not be
//                      carried over a set that changed since (the user is told)
//   orb.log orb.lo~    the incident log and its next version (see IncidentLog.h)
//
// Host record, HKCU\Software\Orbana_MV_Launcher (never inside the settings key;
// HostRecord.h gives each field its type and what an unknown text reads as). A
// session's record is one value, Session: a versioned text of name=value lines,
// written whole in one step (a cut leaves the old record or the new one); the
// separate values an older launcher wrote are read once and rewritten so. It
// names the base of every copy the session made: the snapshot the key began
// with, the kernel set the host folder was copied from, and the host folder.
//
//   SessionDrive       the drive and data folder the settings key belongs to
//   SessionState       Restoring | Restored | Partial: how the key was built
//   SessionSource      reg.xml or reg.old: the file it was restored from
//   SessionSnapshot    size and hash of the drive's reg.xml the session began with
//                      (after a replacement: of the file that replaced it)
//   SessionSnapshotNext  the image a replacement under way puts in place
//   SavedImage         the image the last save wrote (replaced or kept beside)
//   LastSave           empty (no save yet) | Saved | Failed
//   LastKernelSave     likewise for the kernel data
//   KernelOnHost       empty (no copy recorded) | Whole | Partial: the
//                      configuration's copy onto the host
//   KernelBegan        the drive's kernel set (a listing) the host copy was made from
//                      (after a save: the set the save left)
//   HostKernel         the host kernel folder the session fills
//   HostKernelBegan    that folder's listing as the copy (or the last save) left it
//   DataFolder         the data folder as the configuration was given it
//   AppFolder          the folder the session's banking application runs from
//   SettingsKeyTimes   the settings key's write times (every key of the tree) and
//                      the fingerprint of the reg.xml that holds the key as they
//                      were read: by a configuration that built the key whole
//                      from reg.xml, by a save that found or made reg.xml hold it
//   Parked\<n>\        a settings key kept on the host with its record (written
//                      first), until its own drive comes back
//   PendingRemoval     host files a clean-up could not remove (removed by the next run)
//   KernelKept         host kernel data a clean-up kept (drive, set, whole, folder)
//
// Every run first takes the run lock (CRunLock: the drive's, then the PC user's;
// a second start waits, bounded; one that cannot take both, or cannot make
// them, touches nothing and says so), then recovers: a reg.xm- is deleted, a
// reg.xm~, reg.xb~ or a kept name with "~" finishes its replacement, a
// committed kernel redo list is finished, an uncommitted kernel staging folder
// is deleted, host files pending removal are removed. A drive whose volume
// cannot be read (pulled, or the U3 platform says it is not available) is
// unreachable: no identity, never taken for another drive.
//
// Every section that can drop, replace or carry over the customer's data decides
// by what the data are, as base / host / drive: the base is the version the
// record names (the image the key was saved as or began as, the kernel set the
// host copy was made from), compared with the host's and the drive's now:
//      host = base (the session changed nothing)    -> nothing to save; the host's copy may go
//      drive = base (nobody wrote the drive since)  -> the host's version may go over it
//      host adds nothing (all of it on the drive)   -> the host's copy may go
//      otherwise (both changed)                     -> kept beside (reg.lft, reg.new,
//                                                      hbkept<n>), nothing replaced, told once
// A fact that cannot be gathered (drive gone, file held) keeps the data; no
// destructive step runs on a recorded state alone.
//
// 1. configuration (also one whose drive cannot be reached), a settings key left
//    on the host (DecideLeftKey), and each parked key of this drive in turn; the
//    key is exported first, whatever its record says:
//      key missing                                  -> Discard
//      another drive's, a program runs from the folder its application runs
//      from (AppFolder)                             -> Wait: stays, nothing restored, one
//                                                      box names that drive's data folder
//      host = base: its image is the one last saved -> Discard (a stopped session
//        (or the one it began as), or it holds only    that no clean-up ended)
//        the launcher's own values (and the hand-over)
//      another drive's, this drive unreachable, or
//      export failed                                -> Park (told when it may be
//                                                      this drive's); a key no drive
//                                                      can be named for stays in place
//      host adds nothing: every value in reg.xml    -> Discard (a cut restore the
//                                                      session did not change)
//      drive = base: whole, Restored, reg.xml as the session began
//                                                   -> BecomeSnapshot (reg.old, or
//                                                      reg.bad after a restore from reg.old)
//      otherwise, both changed (no record, Partial, a cut configuration, an
//      incomplete image, reg.xml changed since)     -> KeepBeside (reg.lft)
//    fallbacks (LeftKeyFallback): BecomeSnapshot -> KeepBeside -> Park (box) ->
//    LeaveInPlace; Wait -> LeaveInPlace. Parked because the nine reg.lft places are taken: the box
//    says so and names support (once per configuration), and keys this run
//    parked wait for the next one. A key left in place is never deleted nor merged: the
//    configuration restores nothing and says why (box).
// 2. configuration, the host kernel folder a session left without a clean-up
//    (DecideLeftKernel), the one its record names whatever drive comes now:
//      no record, or no such folder                 -> Nothing
//      host = base: the folder's listing is the one
//      the copy or the last save left               -> Drop: removed, then filled anew
//                                                      (another run's folder: Nothing)
//      drive = base: this drive's, copy recorded Whole, the drive's
//      set the one it was copied from (KernelBegan) -> Save, as a stop saves it (6)
//      otherwise (another drive's, both changed)    -> Keep, as a clean-up keeps it,
//                                                      judged at once as kept data below
//    fallback: Save -> Keep. Then:
//    configuration, kept kernel data of the host (DecideKeptKernel):
//      folder gone                                  -> Forget
//      another drive's                              -> MoveAside from the folder this
//                                                      configuration fills, else Leave
//      the drive holds every file already           -> Drop
//      whole host copy, drive set unchanged since   -> CarryOver
//      otherwise                                    -> KeepBeside (hbkept<n>, box)
//    fallbacks: CarryOver -> KeepBeside -> Leave (MoveAside where in the way).
// 3. configuration, kept files not yet told of      -> one information box naming them
//                                                      with their dates (reg.tld remembers)
// 4. configuration, restore (DecideRestoreSource, RestoreFromPreviousInstead):
//    the record Restoring is written first (not written: nothing is deleted,
//    nothing restored, box); then the key is deleted and
//      reg.xml missing, reg.old there               -> reg.old; Restored from reg.old
//      reg.xml missing, no reg.old                  -> a first start: Restored
//      reg.xml imported whole                       -> Restored from reg.xml
//      reg.xml read to the end, bytes in it not UTF-8 -> those bytes read as
//                                                      Windows-1252; Restored,
//                                                      repaired; box (reg.bad when replaced)
//      reg.xml damaged (empty, cut, parse error, another key) and reg.old whole
//                                                   -> Restored from reg.old; box
//      otherwise (held open, refused values)        -> Partial; held or damaged: a box
//                                                      names the file and what is kept
//    then the kernel copy onto the host, file by file through a stage file, so
//    that a cut never leaves a short file under its name: KernelOnHost Whole or
//    Partial, with KernelBegan; a configuration cut before or during it leaves it empty.
// 4a. configuration, paths the application saved (DecideFolderMoves), after the
//    restore and before the launcher writes its own values; the last session's
//    folders are its values LocalDataPath, AppDeviceExecPath, AppHostExecPath as
//    restored:
//      no last folders (a first start), or all as this session's -> nothing written
//      otherwise: every text (REG_SZ, REG_EXPAND_SZ, each string of a REG_MULTI_SZ)
//      that begins with a last folder, or the last drive root where the drive's
//      folders all lay on it, at a separator, plain, with "/" or with "\\",
//      without regard to case    -> that folder replaced by this session's (the
//                                   longest that fits; a folder named twice with
//                                   two destinations moves neither way)
//      anything else (later in the text, another drive, another type) -> untouched
//    The incident log notes how many values moved. Once the key is written, its
//    write times are noted (SettingsKeyTimes) where it was built whole from
//    reg.xml, no folder moved and no bank-data hand-over was written back (it
//    then differs from reg.xml in the launcher's own values at most); otherwise
//    the stop exports and saves the key.
// 5. stop (and the clean-up's save), settings. A USB or mIDentity stop or
//    clean-up started from another folder of the stick whose session the record
//    names (same volume, that data folder still the session's) works on the
//    session's data folder, as the record names it (5, 6, 7; the log says so).
//    First (SettingsKnownSaved), the key's write times read without reading a value:
//      this drive's record, times and reg.xml's fingerprint exactly as
//      SettingsKeyTimes notes them               -> Unchanged, no export
//      otherwise (times unlike, compared for equality only; a key that cannot be
//      opened or listed; no note; reg.xml replaced since) -> the export below
//    Then (DecideSaveSettings); the export is staged in the host's temporary
//    folder first, the times are read before it and noted after a Replace or an
//    Unchanged that found reg.xml holding the image:
//      key missing                                  -> NothingToSave
//      another drive's record                       -> NotThisDrive: nothing written, the
//                                                      incident log says so, not a success
//      drive unreachable, or export failed          -> Fail
//      the clean-up's save, adds nothing to reg.xml -> Unchanged (only the launcher's
//                                                      own values differ, if anything)
//      drive = base: whole, and reg.xml missing, no record, or Restored with reg.xml as begun
//                                                   -> Unchanged when byte-equal, else
//                                                      Replace (reg.old, or reg.bad)
//      host = base: byte-equal to the last image saved, or host adds nothing
//                                                   -> Unchanged
//      otherwise, both changed                      -> KeepBeside (reg.new)
//    fallbacks: Replace -> KeepBeside -> Fail. A KeepBeside that finds the nine
//    places of its kind taken says so in the Fail box, and promises no retry.
//    Fail: box, LastSave Failed (a
//    record is made where the host had none). Whatever the drive now holds of the
//    key (Replace, KeepBeside, Unchanged) is the base of the next comparison
//    (SavedImage).
// 6. stop (and the clean-up's save), kernel data (DecideSaveKernel):
//      not a U3 run                                 -> Nothing
//      another drive's record                       -> NotThisDrive: nothing written, the
//                                                      incident log says so, not a success
//      host folder missing                          -> Nothing: the drive keeps its set
//      drive unreachable                            -> Fail (box)
//      host = base: the host set's listing is the one
//      the copy or the last save left (HostKernelBegan) -> Nothing: nothing to save
//      host copy not recorded Whole (Partial, or none: a cut configuration)
//                                                   -> Refuse (box): never carried back
//      otherwise, both changed: the drive's set is not the one the copy was
//      made from (KernelBegan; another PC saved since) -> KeepBeside: the host set
//                                                      copied to hbkept<n>, one box
//      drive = base (or no record)                  -> Carry: only changed files written,
//                                                      files the host no longer has deleted
//                                                      (bpk keeps what the host lacks), each
//                                                      replaced or deleted file moved into
//                                                      hbkerne- by its own redo step; a
//                                                      drive file held open keeps its step
//                                                      in the redo list for the next run
// 7. clean-up (DecideCleanup), after the broadcast's wait: for its own reachable
//    drive the stop's saves 5 and 6 run first, whatever the record says (nothing is
//    written when nothing changed); then:
//      settings saved, or no key                    -> key deleted
//      another drive's key, its application running -> key left as it is (not this
//                                                      clean-up's; the log says so)
//      another drive's key, host = base: its image
//      the one last saved (or begun as)             -> key deleted
//      otherwise (not saved, another drive's unsaved, drive unreachable)
//                                                   -> key parked (record first), box
//      kernel saved, or another drive's, or every host file already on the
//      drive (or its default set), byte for byte    -> host folder removed
//      otherwise                                    -> kept (KernelKept), box
//    host files in use are retried for a few seconds; what remains is recorded
//    (PendingRemoval) and named in a box.
//
//   update (DataInTheWay): refused, with a box naming the folder, where the target
//   folder holds, or lies in, a drive's data folder or a session's host kernel
//   folder; default kernel files go only where the target has no file of the name.
//
//   support (SupportDesk.h), under the run lock, refused while this drive's key is
//   configured on this PC:
//     restore of a kept file                      -> its bytes committed as reg.xm~, reg.xml
//                                                    takes the kept file's name, reg.xm~
//                                                    becomes reg.xml (a swap)
//     take-over of its values                     -> reg.xml replaced by reg.xml with them
//                                                    (reg.old keeps the replaced one)
//     restore of kernel files from hbkerne-       -> their previous bytes staged, then put in
//                                                    place by a redo list; what they replace
//                                                    becomes their generation (a swap)
//
// Two sticks cloned from one image (the same volume serial number, the same
// data folder) are one drive to every rule: a clone's session is still compared
// base / host / drive, so what one clone wrote since is kept beside, never
// replaced unseen.
//
// A crash at any step leaves the old or the new file in place of each file on the
// drive, and the next run (whatever its action) finishes or undoes the step; a
// destructive step runs only after the record that lets the next run finish or
// undo it was written.
#include <string>
#include <vector>

#include "launcher/AppEnvironment.h"
#include "launcher/DriveFiles.h"
#include "launcher/CustomerBoxes.h"
#include "launcher/RunLock.h"
#include "launcher/SessionRules.h"
#include "registry/Registry.h"

// How the keeper tells the user something (the application shows the box); the
// settings import's texts take the same way.
class ISessionReport : public IImportReport {
public:
    virtual void Tell(const std::string& text) = 0;
    // Something the user should know that is not a fault (an information box).
    virtual void Inform(const std::string& text) { Tell(text); }
    // How the keeper went about its work, for whoever watches the run; no box.
    virtual void Trace(const char* /*event*/) {}
protected:
    ~ISessionReport() = default;
};

// Recreates the keys a snapshot file holds, below the settings key only, and
// tells how far that got (the restore step of every configuration).
CImportOutcome ImportSettingsFile(const std::string& file, IImportReport& report);

class CSessionKeeper {
public:
    CSessionKeeper(const CAppEnvironment& environment, ISessionReport& report);
    ~CSessionKeeper();
    CSessionKeeper(const CSessionKeeper&) = delete;
    CSessionKeeper& operator=(const CSessionKeeper&) = delete;

    // Takes the run lock, waiting at most waitMs for each of its parts, and then
    // recovers what an earlier run left half done. Anything but Taken or
    // TakenAbandoned: the run must touch nothing.
    CRunLock::Result BeginRun(unsigned long waitMs);
    void EndRun();

    // ---- host configuration
    // Saves, keeps or parks a key an earlier session left, tells of kept files,
    // records the intent and restores the settings key from the drive. False when
    // nothing was restored because a key that cannot go anywhere safe stays in
    // place (the user was told): the caller then writes nothing into the key.
    bool RestoreSettings();
    // The kernel data of the drive onto the host, checked (each file's size, and
    // its bytes where its write time differs); a copy that did not arrive whole
    // is recorded, so that the stop carries nothing back.
    void CopyKernelDataToHost(const std::string& hostKernelFolder);
    // After RestoreSettings, before the launcher writes its own values: paths
    // the application saved under the last session's folders are moved to this
    // session's (table section 4a).
    void MoveSavedPaths(const CAppEnvironment& environment);
    // Once the configuration has written the key: notes its write times where
    // it was built whole from reg.xml and no folder moved, so that a stop after
    // a session that changed nothing needs no export.
    void NoteSettingsBuilt();

    // ---- application stop; each false when it could not save (the user is told
    // by TellSaveFailures, once for both)
    bool SaveSettings();
    bool SaveKernelData(const std::string& hostKernelFolder);
    // One box for what the stop could not save, with the cause of the first
    // failure; nothing when everything was saved.
    void TellSaveFailures();

    // ---- host clean-up
    // Saves what the drive lacks, parks what cannot be saved, and says what may go.
    CCleanupPlan PrepareCleanup(const std::string& hostKernelFolder);
    // Removes host folders (no trailing separator), retrying those in use for a
    // few seconds; records and names what remains (the next run removes it).
    void RemoveHostItems(const std::vector<std::string>& folders);
    // Deletes the settings key (when the plan allows) and the session's record.
    void DeleteSession(const CCleanupPlan& plan);

    // ---- the update
    // The customer's data an update into folder would write over: a drive's data
    // folder (this run's, or one holding a snapshot) or the host kernel folder of
    // a session on this PC (the one configured, or kept data of a clean-up), at,
    // in or around folder. Empty folder when there is none.
    struct CDataInTheWay {
        enum class Kind { None, DriveData, SessionData } kind = Kind::None;
        std::string folder;
    };
    static CDataInTheWay DataInTheWay(const std::string& folder, const CAppEnvironment& environment);

    // The drive identity of this run's data folder ("" without one, or when the
    // drive cannot be reached).
    const std::string& DriveId() const { return m_driveId; }
    bool DriveReachable() const { return m_reachable; }

private:
    enum class SaveOutcome { Saved, NotThisDrive, Refused, Failed };   // Refused: never carried back

    std::string DataFile(const char* name) const;
    std::string KernelFolder() const;
    std::string ScratchTag() const;
    bool OwnRecord(const CSessionRecord& record) const;
    // A stop or clean-up started from another folder of the stick whose session
    // the record names (USB, mIDentity) works on that session's data folder.
    void TakeSessionFolder(const CSessionRecord& record);
    bool HandleLeftoverKeys();
    // Saves, keeps or parks the key now in the settings key; false when it stays.
    bool HandleKeyInPlace(const CSessionRecord& record);
    void SecureHostKernelOfLastSession(const CSessionRecord& previous);
    void SecureKeptKernelData();
    // The kept place on the drive the set was copied to ("" when it could not be).
    std::string KeepKernelBeside(const std::string& folder);
    // Removes a kept folder that is dealt with; one that stays keeps its entry.
    static void RemoveKeptFolder(const CKeptKernel& entry, std::vector<CKeptKernel>& still);
    void TellOfKeptFiles();
    // Remembers a kept file the user was told of in another box.
    void MarkTold(const char* keptName) const;
    // Every place of the kind is taken (nothing more of it can be kept).
    bool KeptKindFull(drivefiles::KeptKind kind) const;
    std::string KeptKindFullText(drivefiles::KeptKind kind) const;
    // A box once per run, however many keys come to the same end.
    void TellOnce(const std::string& text);
    // Adds to the incident log what the recovery at the start of a run will finish.
    void NoteKernelRecovery() const;
    SaveOutcome SaveSettingsNow(CSessionRecord& record, bool cleanup);
    // Right after a write onto the drive failed: its Windows error, and the size
    // of the staged file it would have written ("" when unknown).
    void NoteDriveFailure(const std::string& staged);
    SaveOutcome SaveKernelNow(CSessionRecord& record, const std::string& hostKernelFolder);
    void RemovePendingHostItems();
    static std::vector<std::string> RemoveNow(const std::vector<std::string>& items);
    static bool HoldsOnlyLinks(const std::string& folder);
    static void NameFilesBelow(const std::string& item, std::string& names);

    std::string m_dataPath;
    std::string m_hostKernel;     // the host's kernel folder ("" without a host folder)
    std::string m_defaultKernel;  // the program folder's default kernel set ("" without one)
    std::string m_appFolder;      // where the banking application runs from
    std::string m_driveId;
    bool m_reachable = true;
    bool m_otherDriveInUse = false;   // this configuration found another drive's session in use (told)
    ISessionReport& m_report;
    CRunLock m_lock;
    bool m_kernelWhole = true;   // the drive's kernel set is whole (nothing left half replaced)
    std::vector<std::string> m_told;   // the boxes TellOnce showed in this run
    bool m_keepRecord = false;         // the clean-up keeps the session's record (kept data not recorded)
    bool m_foldersMoved = false; // this configuration's folders are not the last session's
    // The stop's failed saves, and why the first failed (read at the failing call).
    bool m_settingsSaveFailed = false;
    bool m_sessionKindFull = false;          // the session could not be kept: nine of its kind are

    bool m_kernelSaveFailed = false;
    customerboxes::CSaveFailure m_saveFailure;
    DWORD m_driveError = 0;                  // of the last failed write onto the drive
    unsigned long long m_saveNeeds = 0;      // bytes the failed write would have put there; 0 unknown
};
