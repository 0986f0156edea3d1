#pragma once
// The texts of the boxes that tell the customer why something failed and what
// to do: program files that did not reach the host, data sources that could not
// be registered, a save of the stop that failed. The words are the names
// header's; this puts them together. No I/O except where a function says so.
#include <windows.h>

#include <string>
#include <vector>

namespace customerboxes {

// The Windows error in words (the system's own message, without its line end);
// "" when the system has none.
std::string WindowsErrorText(DWORD error);

// A size as a reader takes it in: "512 Bytes", "12 KB", "1,5 MB", "2,0 GB".
std::string SizeText(unsigned long long bytes);

// One program file that did not reach the host: missing on the drive, or the
// copy failed with the Windows error.
struct CFileFailure {
    std::string name;
    bool missingOnDrive = false;
    DWORD error = 0;
};
// One box for every program file of the configuration that did not reach the
// host; mainMissing when the application's executable is among them.
std::string CopyFailuresText(const std::vector<CFileFailure>& failures, bool mainMissing);

// One box for the data sources that could not be registered.
std::string DataSourcesText(const std::vector<std::string>& names);

// Why a save onto the drive failed, by what the drive and the failing call say.
enum class SaveCause { DriveFull, WriteProtected, DriveGone, KeptKindFull, Other };
struct CSaveFailure {
    bool failed = false;
    SaveCause cause = SaveCause::Other;
    DWORD error = 0;                          // at the failing call
    unsigned long long missingBytes = 0;      // DriveFull: what the save lacked; 0 when unknown
    std::string dataFolder;                   // KeptKindFull: where the nine kept sessions lie
};
// Facts about the drive when the save failed, gathered right after the failing call.
struct CDriveState {
    bool reachable = true;                    // the volume still answers
    bool readOnlyVolume = false;              // the volume says it is write-protected
    bool freeKnown = false;
    unsigned long long freeBytes = 0;
    unsigned long long neededBytes = 0;       // what the save would have written; 0 when unknown
    DWORD probeError = 0;                     // a small file written into the data folder now; 0 when it went
};
// The cause: pure, a row per cause (no I/O).
CSaveFailure ClassifySaveFailure(DWORD error, const CDriveState& drive);
// The drive's state for the data folder (I/O: the volume, its free space, and a
// probe file of kProbeBytes written, flushed and removed again, since the
// failing call's own error may be of a later step).
constexpr DWORD kProbeBytes = 64 * 1024;
CDriveState ReadDriveState(const std::string& dataPath, unsigned long long neededBytes);

// One box for the stop: what was not saved (settings, HBCI data or both), the
// cause of the first failure and what to do, and that the data stay on the PC.
std::string SaveFailureText(bool settingsFailed, bool kernelFailed, const CSaveFailure& cause);

}  // namespace customerboxes
