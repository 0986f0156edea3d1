#include "common/ProcessRun.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace testsupport {

std::string EnvironmentBlock(const std::vector<EnvChange>& changes)
{
    std::map<std::string, std::string> vars;   // upper-case name -> "NAME=VALUE"
    if (char* block = GetEnvironmentStringsA()) {
        for (const char* p = block; *p; p += strlen(p) + 1) {
            const std::string entry = p;
            const size_t eq = entry.find('=', 1);
            if (eq == std::string::npos)
                continue;
            std::string key = entry.substr(0, eq);
            std::transform(key.begin(), key.end(), key.begin(), ::toupper);
            vars[key] = entry;
        }
        FreeEnvironmentStringsA(block);
    }
    for (const EnvChange& change : changes) {
        std::string key = change.name;
        std::transform(key.begin(), key.end(), key.begin(), ::toupper);
        if (change.unset)
            vars.erase(key);
        else
            vars[key] = change.name + "=" + change.value;
    }
    std::string block;
    for (const auto& entry : vars) {
        block += entry.second;
        block.push_back('\0');
    }
    block.push_back('\0');
    return block;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::string bytes;
    std::vector<std::string> lines;
    if (!ReadFileBytes(path, bytes))
        return lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

ProcessOutcome RunProcess(const ProcessLaunch& launch, DWORD timeoutMs, const ProcessHooks& hooks)
{
    ProcessOutcome outcome;
    std::string block = EnvironmentBlock(launch.env);
    std::string commandLine = "\"" + launch.exe + "\"" + (launch.args.empty() ? "" : " " + launch.args);
    std::vector<char> mutableCommand(commandLine.begin(), commandLine.end());
    mutableCommand.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(launch.exe.c_str(), mutableCommand.data(), nullptr, nullptr, FALSE, 0, &block[0],
                        launch.workDir.empty() ? nullptr : launch.workDir.c_str(), &startup, &process))
        return outcome;
    outcome.started = true;
    const DWORD begin = GetTickCount();
    for (;;) {
        if (WaitForSingleObject(process.hProcess, hooks.onPoll ? hooks.pollMs : timeoutMs) == WAIT_OBJECT_0) {
            outcome.finished = true;
            break;
        }
        if (hooks.onPoll && hooks.onPoll(process)) {
            TerminateProcess(process.hProcess, hooks.killCode);
            WaitForSingleObject(process.hProcess, 10000);
            outcome.killed = true;
            break;
        }
        if (!hooks.onPoll || GetTickCount() - begin > timeoutMs) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
            outcome.timedOut = true;
            break;
        }
    }
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
}

}  // namespace testsupport
