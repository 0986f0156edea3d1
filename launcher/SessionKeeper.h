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
//                      when a session restored from reg.old replaced them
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
// HostRecord.h gives each value its type and what an unknown text reads as):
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
// 1. configuration, a settings key left on the host (DecideLeftKey), and each
//    parked key of this drive in turn:
//      key missing                                  -> Discard
//      Restoring, no save yet (a cut configuration) -> Discard: reg.xml untouched
//      another drive's, saved                       -> Discard
//      another drive's, not saved                   -> Park
//      this drive unreachable, or export failed     -> Park
//      adds nothing to reg.xml                      -> Discard
//      whole, Restored, reg.xml as the session began -> BecomeSnapshot (reg.old, or
//                                                      reg.bad after a restore from reg.old)
//      otherwise (no record, Partial, a cut configuration that a stop saw,
//      an incomplete image, reg.xml changed since)  -> KeepBeside (reg.lft)
//    fallbacks (LeftKeyFallback): BecomeSnapshot -> KeepBeside -> Park (box) ->
//    LeaveInPlace. A key left in place is never deleted nor merged: the
//    configuration restores nothing and says why (box).
// 2. configuration, the host's kernel folder a session left without a clean-up
//    (DecideLeftKernel):
//      no record, or no such folder                 -> Nothing
//      this drive's, copy recorded Whole            -> Save, as a stop saves it (6)
//      otherwise                                    -> Keep, as a clean-up keeps it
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
//      reg.xml damaged (empty, cut, parse error, another key) and reg.old whole
//                                                   -> Restored from reg.old; box
//      otherwise (held open, refused values)        -> Partial; held or damaged: a box
//                                                      names the file and what is kept
//    then the kernel copy onto the host, file by file through a stage file, so
//    that a cut never leaves a short file under its name: KernelOnHost Whole or
//    Partial, with KernelBegan; a configuration cut before or during it leaves it empty.
// 5. stop (and the clean-up's save), settings (DecideSaveSettings); the export is
//    staged in the host's temporary folder first:
//      key missing                                  -> NothingToSave
//      another drive's record                       -> NotThisDrive
//      drive unreachable, or export failed          -> Fail
//      the clean-up's save, adds nothing to reg.xml -> Unchanged (only the launcher's
//                                                      own values differ, if anything)
//      whole, and no record or Restored with reg.xml as begun
//                                                   -> Unchanged when byte-equal, else
//                                                      Replace (reg.old, or reg.bad)
//      byte-equal to the last image saved, or adds nothing -> Unchanged
//      otherwise                                    -> KeepBeside (reg.new)
//    fallbacks: Replace -> KeepBeside -> Fail. Fail: box, LastSave Failed (a
//    record is made where the host had none).
// 6. stop (and the clean-up's save), kernel data (DecideSaveKernel):
//      not a U3 run                                 -> Nothing
//      another drive's record                       -> NotThisDrive
//      host folder missing                          -> Nothing: the drive keeps its set
//      drive unreachable                            -> Fail (box)
//      host copy not recorded Whole (Partial, or none: a cut configuration)
//                                                   -> Refuse (box): never carried back
//      otherwise                                    -> Carry: only changed files written,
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
//      another drive's key, saved                   -> key deleted
//      otherwise (not saved, another drive's unsaved, drive unreachable)
//                                                   -> key parked (record first), box
//      kernel saved, or another drive's, or every host file already on the
//      drive (or its default set), byte for byte    -> host folder removed
//      otherwise                                    -> kept (KernelKept), box
//    host files in use are retried for a few seconds; what remains is recorded
//    (PendingRemoval) and named in a box.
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
// A crash at any step leaves the old or the new file in place of each file on the
// drive, and the next run (whatever its action) finishes or undoes the step; a
// destructive step runs only after the record that lets the next run finish or
// undo it was written.
#include <string>
#include <vector>

#include "launcher/AppEnvironment.h"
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

    // ---- application stop; each false when it could not save (the user is told)
    bool SaveSettings();
    bool SaveKernelData(const std::string& hostKernelFolder);

    // ---- host clean-up
    // Saves what the drive lacks, parks what cannot be saved, and says what may go.
    CCleanupPlan PrepareCleanup(const std::string& hostKernelFolder);
    // Removes host folders (no trailing separator), retrying those in use for a
    // few seconds; records and names what remains (the next run removes it).
    void RemoveHostItems(const std::vector<std::string>& folders);
    // Deletes the settings key (when the plan allows) and the session's record.
    void DeleteSession(const CCleanupPlan& plan);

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
    bool HandleLeftoverKeys();
    // Saves, keeps or parks the key now in the settings key; false when it stays.
    bool HandleKeyInPlace(const CSessionRecord& record);
    void SecureHostKernelOfLastSession(const CSessionRecord& previous);
    void SecureKeptKernelData();
    bool KeepKernelBeside(const std::string& folder);
    void TellOfKeptFiles();
    // Adds to the incident log what the recovery at the start of a run will finish.
    void NoteKernelRecovery() const;
    SaveOutcome SaveSettingsNow(CSessionRecord& record, bool cleanup);
    SaveOutcome SaveKernelNow(CSessionRecord& record, const std::string& hostKernelFolder);
    void RemovePendingHostItems();
    static std::vector<std::string> RemoveNow(const std::vector<std::string>& items);
    static bool HoldsOnlyLinks(const std::string& folder);
    static void NameFilesBelow(const std::string& item, std::string& names);

    std::string m_dataPath;
    std::string m_hostKernel;     // the host's kernel folder ("" without a host folder)
    std::string m_defaultKernel;  // the program folder's default kernel set ("" without one)
    std::string m_driveId;
    bool m_reachable = true;
    ISessionReport& m_report;
    CRunLock m_lock;
    bool m_kernelWhole = true;   // the drive's kernel set is whole (nothing left half replaced)
};
