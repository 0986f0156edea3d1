#pragma once
// What the host remembers of a session, beside the settings key (never inside
// it, where the banking application would see it and the snapshot would carry
// it): HKCU\Software\Orbana_MV_Launcher. SessionKeeper.h lists the fields and
// what each action does with them. A session's whole record is one registry
// value, a versioned text of "name=value" lines (one write replaces it whole,
// so a cut leaves the old record or the new one, never a mix); only this file
// reads and writes it, and a text it does not know reads as the state that
// keeps most (see each enum).
#include <windows.h>

#include <string>
#include <vector>

// How the settings key was built. An unknown text reads as Restoring: the key is
// then never taken for the drive's whole snapshot.
enum class RestoreState { Restoring, Restored, Partial };
// The file the key was restored from; an unknown text reads as Previous, so that
// a replaced reg.xml is kept as a damaged file, never dropped. Repaired: reg.xml,
// with bytes that were not UTF-8 read as Windows-1252; it too goes aside as
// damaged when it is replaced.
enum class RestoreSource { Snapshot, Previous, Repaired };
// The last save of a stop (or clean-up). An unknown text reads as Failed: the
// clean-up then keeps the session until it has saved it.
enum class LastSave { None, Saved, Failed };
// The configuration's copy of the kernel data onto the host. None: no copy was
// recorded whole (cut before, or during, the copy); an unknown text reads as
// Partial. Only a Whole copy is ever carried back over the drive's.
enum class HostCopy { None, Whole, Partial };

struct CSessionRecord {
    bool present = false;           // a record exists (the key was built by this launcher)
    std::string drive;              // drive identity the settings key belongs to
    RestoreState state = RestoreState::Restoring;
    RestoreSource source = RestoreSource::Snapshot;
    std::string snapshot;           // fingerprint of reg.xml as the session began (or as last replaced)
    std::string snapshotNext;       // fingerprint of the image a replacement under way puts in place
    std::string savedImage;         // fingerprint of the last image a save wrote (kept beside or replaced)
    LastSave lastSave = LastSave::None;
    LastSave lastKernelSave = LastSave::None;
    HostCopy kernelOnHost = HostCopy::None;
    std::string kernelBegan;        // the drive's kernel set (a listing fingerprint) as the host copy was made
    std::string hostKernel;         // the host kernel folder the session fills ("" where it runs from the drive)
    std::string hostKernelBegan;    // that folder's listing as the copy (or the last save) left it
    std::string dataFolder;         // the data folder the session saves into, as the run was given it
    std::string appFolder;          // the folder its banking application runs from
    std::string keyTimes;           // the settings key's write times and the reg.xml that holds it (KeyTimesEntry)
};

// Host kernel data a clean-up kept because they could not be saved.
struct CKeptKernel {
    std::string drive;    // the drive they belong to
    std::string folder;   // where they are on the host
    std::string began;    // the drive's kernel set they were copied from ("" unknown)
    bool whole = false;   // the host copy was whole: they may be carried over the drive's
};

namespace hostrecord {

// The live session's record; present is false when there is none. A record an
// older launcher left as separate values is read once and rewritten whole.
[[nodiscard]] CSessionRecord Read();
// Writes the whole record (the live session's) in one registry write. False when
// it was not written: the step the record announces must then not be taken.
[[nodiscard]] bool Write(const CSessionRecord& record);
// Removes the live session's record; the key goes when nothing else is in it.
[[nodiscard]] bool Clear();

// Copies the settings key with the record into a parked place of its own on the
// host, and only then deletes the settings key. False (the settings key
// untouched, nothing parked) when the copy or the record did not complete.
[[nodiscard]] bool ParkSettingsKey(const CSessionRecord& record);
// The parked places of one drive, oldest first.
[[nodiscard]] std::vector<std::string> ParkedFor(const std::string& drive);
// Copies a parked key back into the (absent) settings key and gives its record;
// the parked place stays until DropParked.
[[nodiscard]] bool Unpark(const std::string& place, CSessionRecord& record);
// Removes a parked place; false when it is still there (the next configuration
// then meets the same key again, which it may: it adds nothing the drive lacks).
[[nodiscard]] bool DropParked(const std::string& place);
// The parked copy of the settings key of a place, below HKCU, for reading.
[[nodiscard]] std::string ParkedSettingsPath(const std::string& place);

// Host files a clean-up could not remove.
[[nodiscard]] std::vector<std::string> PendingRemoval();
[[nodiscard]] bool SetPendingRemoval(const std::vector<std::string>& items);

// Host kernel data a clean-up kept. The next configuration of their drive
// carries them over where that is safe (SessionRules.h).
[[nodiscard]] std::vector<CKeptKernel> KernelKept();
[[nodiscard]] bool SetKernelKept(const std::vector<CKeptKernel>& entries);

// The record as its one text, and back (Parse of a text that is not a record
// of this form gives present and the values that keep most).
[[nodiscard]] std::string Format(const CSessionRecord& record);
[[nodiscard]] CSessionRecord Parse(const std::string& text);

// The record's texts, for the table test and for what support reads.
[[nodiscard]] const char* Text(RestoreState state);
[[nodiscard]] const char* Text(LastSave save);
[[nodiscard]] const char* Text(HostCopy copy);
[[nodiscard]] RestoreState ParseRestoreState(const std::string& text);
[[nodiscard]] RestoreSource ParseRestoreSource(const std::string& text);
[[nodiscard]] LastSave ParseLastSave(const std::string& text);
[[nodiscard]] HostCopy ParseHostCopy(const std::string& text);

}  // namespace hostrecord
