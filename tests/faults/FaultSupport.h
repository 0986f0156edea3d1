#pragma once
// The fault matrix's world: the host operations' test world moved onto the
// removable drive F:, a small file system of its own that the test can fill,
// make read-only or pull out (through run-fault-case.sh, which runs as root),
// and launcher runs that can be interrupted at a chosen point.
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HostOpsSupport.h"

namespace faults {

using hostops::LauncherRun;
using hostops::SeenBox;
using testsupport::EnvChange;

// Asks the drive's agent for one change: "fill <bytes left free>", "unfill",
// "ro", "rw", "pull", "plug". True when it was done.
bool DriveRequest(const std::string& verb, long long argument = -1);
// Bytes free on the drive, or -1.
long long DriveFree();

// Every file below a folder with its bytes, by relative name; folders appear
// with a trailing backslash and empty content.
using FileMap = std::map<std::string, std::string>;
FileMap ReadTree(const std::string& folder);
// Names with sizes and a checksum of each file: failures print readably.
std::string Describe(const FileMap& files);
std::string Describe(const std::string& bytes);
// A file's bytes, or "<missing>".
std::string FileBytes(const std::string& path);
bool Contains(const std::string& haystack, const std::string& needle);
// The boxes' texts in one line, for a failure message; whether one says the words.
std::string BoxTexts(const std::vector<hostops::SeenBox>& boxes);
bool AnyBoxSays(const std::vector<hostops::SeenBox>& boxes, const std::string& words);
// Makes the folder hold exactly the files of the map (removes it first).
bool WriteTree(const std::string& folder, const FileMap& files);
// A file of the given size with varied bytes.
std::string Bytes(const std::string& seed, size_t size);

// The exit code of a launcher ended by a hook.
constexpr UINT kKillCode = 9;

// The running launcher as a hook sees it: it can be held still (its main thread
// suspended) for a change that must land while it runs; it goes on when the
// hook returns.
class CLauncherProcess {
public:
    explicit CLauncherProcess(const PROCESS_INFORMATION& process) : m_process(process) {}
    ~CLauncherProcess() { if (!m_keepHeld) Release(); }
    CLauncherProcess(const CLauncherProcess&) = delete;
    CLauncherProcess& operator=(const CLauncherProcess&) = delete;
    // Not yet ended.
    bool Running() const;
    // True once its main thread is suspended.
    bool Hold();
    void Release();
    void KeepHeld() { m_keepHeld = true; }
private:
    PROCESS_INFORMATION m_process;
    bool m_held = false;
    bool m_keepHeld = false;
};

// What a run may be interrupted by. Called every few milliseconds while the
// launcher runs; may act on the drive. Returning true ends the launcher at once
// (TerminateProcess), the way a pulled plug or a task manager would.
struct RunHooks {
    // Before the box with this index (0 for the first) is answered.
    std::function<void(int index, const SeenBox& box)> onBox;
    // With the trace lines so far.
    std::function<bool(const std::vector<std::string>& trace)> onTick;
    // The same with the launcher itself, for faults that must land while it runs.
    std::function<bool(const std::vector<std::string>& trace, CLauncherProcess& launcher)> onTickWithLauncher;
};

struct FaultRun {
    LauncherRun run;
    bool killed = false;
    DWORD exitCode = 0;
};

// True when the trace holds the run's last progress step: the run came to its end.
bool Finished(const std::vector<std::string>& trace);

class CFaultTest : public hostops::CHostOpsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The launcher with hooks; U3 runs in the test's own folder.
    FaultRun LaunchWith(const std::string& args, const std::vector<EnvChange>& env, const RunHooks& hooks,
                        DWORD timeoutMs = 120000);

    std::string Drive() const { return m_drive; }
    // The U3 variables of this world with another data folder (a second drive's).
    std::vector<EnvChange> EnvironmentWithData(const std::string& data) const;
    std::string Snapshot() const { return Data() + "\\reg.xml"; }
    // The settings key without the value the host configuration writes afresh.
    hostops::RegTree Settings() const;

    // A settings key the banking application would leave: values of every
    // kind the launcher carries, in a few sub-keys, count values per sub-key.
    void WriteApplicationSettings(const std::string& tag, int subKeys = 3, int count = 10);

    // Tests that put reg.xml back by hand make it a file the session did not begin
    // with, which the launcher then keeps beside instead of replacing. Forgetting
    // the host's record of the session makes the next stop one on a host that
    // knows nothing of it (as after an older launcher): it replaces reg.xml.
    static void ForgetSessionRecord();

    std::string m_drive;
};

// True when the file is absent.
bool Missing(const std::string& path);

// A file or folder held open by this process without any sharing.
using CLockedFile = testsupport::CHeldFile;

// An exit code of a process that crashed (an exception status).
inline bool IsCrashCode(DWORD code) { return code >= 0xC0000000u; }

}  // namespace faults
