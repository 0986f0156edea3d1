#pragma once
// Starting a Windows program from a test and watching it until it ends: the
// environment block, the launch, a poll hook that may read its windows or
// files and end it at a chosen moment, and reading the text files it wrote.
// RunProgram, the host operations' RunAndAnswer and the fault runs are built
// on it.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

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
    bool finished = false;     // ended on its own
    bool killed = false;       // ended by onPoll
    bool timedOut = false;     // still running after the timeout, then ended with code 1
    DWORD exitCode = 0;        // whichever way it ended
};

// Starts the program, calls the hook until it ends, ends it when the hook asks
// or when timeoutMs passed. A kill waits up to 10 s for the end, a timeout 5 s.
ProcessOutcome RunProcess(const ProcessLaunch& launch, DWORD timeoutMs, const ProcessHooks& hooks = ProcessHooks());

}  // namespace testsupport
