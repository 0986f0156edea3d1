#pragma once
// Starting a Windows program from a test and watching it until it ends: the
// environment block, the launch, the owner of a started program, a poll hook
// that may read its windows or files and end it at a chosen moment, and
// reading the text files it wrote. RunProgram, the host operations'
// RunAndAnswer, the fault runs and every test that keeps a program running
// while it acts are built on it.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/Scoped.h"
#include "common/TestSupport.h"

namespace testsupport {

// The child's environment block: ours with the changes applied (names compared
// without case), sorted, each "NAME=VALUE" ending in a zero, one more at the end.
std::string EnvironmentBlock(const std::vector<EnvChange>& changes);

// The lines of a text file split at '\n' (a last line without one counts);
// none when the file cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

struct ProcessLaunch {
    std::string exe;                 // full Windows path
    std::string args;                // argument tail, may be empty
    std::string workDir;             // empty: ours
    std::vector<EnvChange> env;      // changes to our environment
};

// A started program, owned: its process and main-thread handles are closed on
// every path. Ending the program is the owner's caller's decision (Terminate);
// destruction only closes the handles. Move-only.
class CChildProcess {
public:
    CChildProcess() = default;
    CChildProcess(CChildProcess&& other) noexcept;
    CChildProcess& operator=(CChildProcess&& other) noexcept;

    // Starts launch.exe with the command line "\"exe\" args", our environment
    // changed as launch.env says, in launch.workDir. False when it could not be
    // started (the owner is then empty).
    bool Start(const ProcessLaunch& launch, DWORD creationFlags = 0);
    bool Started() const { return static_cast<bool>(m_process); }
    DWORD Id() const { return m_id; }
    // The handles, borrowed (the owner keeps them), as CreateProcess gave them.
    PROCESS_INFORMATION Information() const;

    // True once it has ended, waiting up to timeoutMs for that; false when
    // none was started.
    bool Wait(DWORD timeoutMs) const;
    // Ends it with the code unless it has ended already, then waits up to
    // waitMs. True when it has ended.
    bool Terminate(UINT code, DWORD waitMs);
    // Its exit code: STILL_ACTIVE while it runs, 0 when none was started.
    DWORD ExitCode() const;

private:
    CScopedKernelObject m_process;
    CScopedKernelObject m_thread;
    DWORD m_id = 0;
    DWORD m_threadId = 0;
};

// What a watch may do while the program runs.
struct ProcessHooks {
    // How long to wait between two calls of onPoll (without onPoll: the timeout).
    DWORD pollMs = 10;
    // Called every pollMs while the program runs. Returning true ends it at once
    // (TerminateProcess with killCode), as a pulled plug or a task manager would.
    std::function<bool(const PROCESS_INFORMATION& process)> onPoll;
    UINT killCode = 9;
};

struct ProcessOutcome {
    bool started = false;
    DWORD startError = 0;      // the system's error when it could not be started
    bool finished = false;     // ended on its own
    bool killed = false;       // ended by onPoll
    bool timedOut = false;     // still running after the timeout, then ended with code 1
    DWORD exitCode = 0;        // whichever way it ended
};

// Starts the program, calls the hook until it ends, ends it when the hook asks
// or when timeoutMs passed. A kill waits up to 10 s for the end, a timeout 5 s.
ProcessOutcome RunProcess(const ProcessLaunch& launch, DWORD timeoutMs, const ProcessHooks& hooks = ProcessHooks());

}  // namespace testsupport
