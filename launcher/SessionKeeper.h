#pragma once
// The one keeper of a session's data: the settings key on the host, its snapshot
// reg.xml and the HBCI kernel data on the drive. Every decision about them lives
// here; the host configuration, the application stop and the clean-up call it
// and decide nothing themselves.
//
// Files in the drive's data folder (names no longer than "reg.xml", so a data
// folder at the path limit still holds them):
//
//   reg.xml            the snapshot the next configuration restores
//   reg.old            the file the last replacement of reg.xml replaced
//   reg.new reg.ne2 reg.ne3   kept sessions: a session that did not begin with
//                      the whole reg.xml of this drive, or an image the registry
//                      did not give whole (newest first)
//   reg.lft reg.lf2 reg.lf3   kept left keys: a crashed session's key that could
//                      not become reg.xml because reg.xml changed since (newest first)
//   reg.bad reg.ba2 reg.ba3   damaged snapshots set aside when a session restored
//                      from reg.old replaced them (newest first)
//   reg.xm-            staging: an image being written (incomplete; deleted by recovery)
//   reg.xm~            staging: a complete image whose replacement of reg.xml is
//                      under way (recovery finishes it)
//   hbkerne~\          kernel staging: changed files, and "redo", the list of steps
//                      that replace the kernel data (see KernelDataTransfer.h)
//   orb.log orb.lo~    the incident log and its next version (see IncidentLog.h)
//
// Host record, HKCU\Software\Orbana_MV_Launcher (never inside the settings key):
//
//   SessionDrive       the drive and data folder the settings key belongs to
//   SessionState       Restoring | Restored | Partial: how the key was built
//   SessionSource      reg.xml or reg.old: the file it was restored from
//   SessionSnapshot    size and hash of the drive's reg.xml the session began with
//                      (after a replacement: of the file that replaced it)
//   LastSave           empty (no stop yet) | Saved | Failed
//   KernelOnHost       Whole | Partial: the configuration's copy onto the host
//   Parked\<n>\        a settings key left by another drive, with its record,
//                      kept until its own drive comes back
//   PendingRemoval     host files a clean-up could not remove (removed by the next run)
//   KernelKept         host kernel data a clean-up kept because they could not be
//                      saved (drive|folder); the next configuration of that drive
//                      carries them over first, any other moves them aside
//   ToldKept           kept files the user has been told of (drive|name|size|time)
//
// What each action does, by state. Every run first takes the drive's run lock
// (one run per drive; a second start waits, bounded), then recovers: a reg.xm-
// is deleted, a reg.xm~ finishes its replacement, a committed kernel redo list
// is finished, an uncommitted kernel staging folder is deleted, and host files
// pending removal are removed.
//
//   configuration, settings key left on the host (the stop never ran, or no clean-up):
//     state Restoring (a configuration was cut)  -> discarded: reg.xml is untouched
//     owner is this drive, key adds nothing       -> discarded
//     owner is this drive, whole, reg.xml unchanged since the session began
//                                                 -> it becomes reg.xml (reg.old keeps the old)
//     owner is this drive otherwise               -> kept as reg.lft (rotated)
//     owner is another drive, last save failed or none -> parked on the host
//     owner is another drive, saved               -> discarded
//     no record (an older launcher)               -> reg.lft when it differs from reg.xml
//   configuration, parked keys of this drive      -> handled as a left key of this drive
//   configuration, kept files not yet told of     -> one box naming them
//   configuration, restore: record Restoring first, then delete the key and import
//     reg.xml whole                               -> Restored from reg.xml
//     reg.xml damaged (empty, cut, parse error, another key) and reg.old whole
//                                                 -> Restored from reg.old; box
//     otherwise (held open, refused values)       -> Partial
//   stop (export staged in the host's temporary folder first):
//     key missing                                 -> nothing written, saved
//     this drive, Restored, reg.xml as it began   -> byte-equal: nothing written;
//                                                    else reg.xml replaced (reg.old, or
//                                                    reg.bad for a damaged one)
//     record of another drive                     -> nothing written on this drive
//     otherwise, or an incomplete image           -> kept as reg.new (rotated)
//     kernel data: only changed files written, files the host no longer has
//     deleted; a folder missing on the host, or a host copy that was Partial,
//     leaves the drive's as it is; a drive file another program holds open
//     keeps its step in the redo list, and the next run finishes it
//     a save that fails                           -> box, LastSave Failed (a record is
//                                                    made where the host had none)
//     a cut stop leaves its image in the host's temporary folder: the drive's
//     next run removes it
//   clean-up:
//     LastSave Failed for this drive              -> the stop's save once more; when it
//                                                    fails, the key is parked, the host's
//                                                    kernel data stay, box
//     key of another drive not saved              -> parked
//     host files in use                           -> retried for a few seconds; what
//                                                    remains is recorded and named in a box
//
//   support (SupportDesk.h), under the run lock, refused while this drive's key is
//   configured on this PC:
//     restore of a kept file                      -> its bytes committed as reg.xm~, reg.xml
//                                                    takes the kept file's name, reg.xm~
//                                                    becomes reg.xml (a swap)
//     take-over of its values                     -> reg.xml replaced by reg.xml with them
//                                                    (reg.old keeps the replaced one)
//
// A crash at any step leaves the old or the new file in place of each file on the
// drive, and the next run (whatever its action) finishes or undoes the step.
#include <string>
#include <vector>

#include "classlib/Scoped.h"
#include "launcher/AppEnvironment.h"
#include "registry/Registry.h"

struct CSessionRecord;

// How the keeper tells the user something (the application shows the box); the
// settings import's texts take the same way.
class ISessionReport : public IImportReport {
public:
    virtual void Tell(const std::string& text) = 0;
protected:
    ~ISessionReport() = default;
};

// Recreates the keys a snapshot file holds, below the settings key only, and
// tells how far that got (the restore step of every configuration).
CImportOutcome ImportSettingsFile(const std::string& file, IImportReport& report);

// What a clean-up may remove once PrepareCleanup has made the session safe.
struct CCleanupPlan {
    bool deleteKey = true;      // the settings key (false: kept on the host)
    bool keyParked = false;     // moved out of the settings key, to wait for its drive
    bool deleteKernel = true;   // the host's kernel data
};

class CSessionKeeper {
public:
    CSessionKeeper(const CAppEnvironment& environment, ISessionReport& report);
    ~CSessionKeeper();
    CSessionKeeper(const CSessionKeeper&) = delete;
    CSessionKeeper& operator=(const CSessionKeeper&) = delete;

    // Takes the drive's run lock, waiting at most waitMs for another run, and then
    // recovers what an earlier run left half done. False when the wait ran out:
    // the run must then touch nothing.
    bool BeginRun(unsigned long waitMs);
    void EndRun();

    // ---- host configuration
    // Saves or parks a key an earlier session left, tells of kept files, records
    // the intent and restores the settings key from the drive. The caller writes
    // the launcher's values afterwards.
    void RestoreSettings();
    // The kernel data of the drive onto the host, checked (each file's size, and
    // its bytes where its write time differs); a copy that did not arrive whole
    // is recorded, so that the stop carries nothing back.
    void CopyKernelDataToHost(const std::string& hostKernelFolder);

    // ---- application stop; each false when it could not save (the user is told)
    bool SaveSettings();
    bool SaveKernelData(const std::string& hostKernelFolder);

    // ---- host clean-up
    // Saves a session whose last save did not succeed, and says what may go.
    CCleanupPlan PrepareCleanup(const std::string& hostKernelFolder);
    // Removes host folders (no trailing separator), retrying those in use for a
    // few seconds; records and names what remains (the next run removes it).
    void RemoveHostItems(const std::vector<std::string>& folders);
    // Deletes the settings key (when the plan allows) and the session's record.
    void DeleteSession(const CCleanupPlan& plan);

    // The drive identity of this run's data folder ("" without one).
    const std::string& DriveId() const { return m_driveId; }

private:
    std::string DataFile(const char* name) const;
    std::string KernelFolder() const;
    std::string ScratchTag() const;
    void HandleLeftoverKey();
    // Saves, keeps or parks the key now in the settings key; true when it is gone.
    bool HandleKeyInPlace(const CSessionRecord& record);
    void SecureKeptKernelData();
    void TellOfKeptFiles();
    // Adds to the incident log what the recovery at the start of a run will finish.
    void NoteRecoveries() const;
    bool SaveSettingsNow(CSessionRecord& record);
    bool SaveKernelNow(const CSessionRecord& record, const std::string& hostKernelFolder);
    void RemovePendingHostItems();
    static std::vector<std::string> RemoveNow(const std::vector<std::string>& items);
    static bool HoldsOnlyLinks(const std::string& folder);
    static void NameFilesBelow(const std::string& item, std::string& names);

    std::string m_dataPath;
    std::string m_hostKernel;   // the host's kernel folder ("" without a host folder)
    std::string m_driveId;
    ISessionReport& m_report;
    CScopedKernelObject m_lock;
    bool m_locked = false;
    bool m_kernelWhole = true;   // the drive's kernel set is whole (nothing left half replaced)
};
