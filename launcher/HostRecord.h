#pragma once
// What the host remembers of a session, beside the settings key (never inside
// it, where the banking application would see it and the snapshot would carry
// it): HKCU\Software\Orbana_MV_Launcher. SessionKeeper.h lists the values and
// what each action does with them.
#include <string>
#include <vector>

struct CSessionRecord {
    bool present = false;       // a record exists (the key was built by this launcher)
    std::string drive;          // drive identity the settings key belongs to
    std::string state;          // kStateRestoring, kStateRestored or kStatePartial
    std::string source;         // the file it was restored from
    std::string snapshot;       // fingerprint of reg.xml as the session began (or as last replaced)
    std::string snapshotNext;   // fingerprint of the image a replacement under way puts in place
    std::string lastSave;       // "" (no stop yet), kSaved or kFailed
    std::string lastKernelSave; // likewise for the kernel data
    std::string kernelOnHost;   // kWhole or kPartial ("" when none was copied)
};

namespace hostrecord {

constexpr char kStateRestoring[] = "Restoring";
constexpr char kStateRestored[] = "Restored";
constexpr char kStatePartial[] = "Partial";
constexpr char kSaved[] = "Saved";
constexpr char kFailed[] = "Failed";
constexpr char kWhole[] = "Whole";
constexpr char kPartial[] = "Partial";

// The live session's record; present is false when there is none.
CSessionRecord Read();
// Writes every field of the record (the live session's).
void Write(const CSessionRecord& record);
// Removes the live session's record; the key goes when nothing else is in it.
void Clear();

// Moves the settings key with the record into a parked place of its own on the
// host. False (the key untouched) when the copy did not complete.
bool ParkSettingsKey(const CSessionRecord& record);
// The parked places of one drive, oldest first.
std::vector<std::string> ParkedFor(const std::string& drive);
// Copies a parked key back into the (absent) settings key and gives its record;
// the parked place stays until DropParked.
bool Unpark(const std::string& place, CSessionRecord& record);
void DropParked(const std::string& place);

// Host files a clean-up could not remove.
std::vector<std::string> PendingRemoval();
void SetPendingRemoval(const std::vector<std::string>& items);

// Host kernel data a clean-up kept because they could not be saved: one entry
// "drive|folder" each. The next configuration carries them to their drive.
std::vector<std::string> KernelKept();
void SetKernelKept(const std::vector<std::string>& entries);

}  // namespace hostrecord
