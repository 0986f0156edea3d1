#include "common/ProcessRun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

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

CChildProcess::CChildProcess(CChildProcess&& other) noexcept
    : m_process(std::move(other.m_process)),
      m_thread(std::move(other.m_thread)),
      m_id(std::exchange(other.m_id, 0)),
      m_threadId(std::exchange(other.m_threadId, 0))
{
}

CChildProcess& CChildProcess::operator=(CChildProcess&& other) noexcept
{
    if (this != &other) {
        m_process = std::move(other.m_process);
        m_thread = std::move(other.m_thread);
        m_id = std::exchange(other.m_id, 0);
        m_threadId = std::exchange(other.m_threadId, 0);
    }
    return *this;
}

bool CChildProcess::Start(const ProcessLaunch& launch, DWORD creationFlags)
{
    *this = CChildProcess();
    std::string block = EnvironmentBlock(launch.env);
    std::string commandLine = "\"" + launch.exe + "\"" + (launch.args.empty() ? "" : " " + launch.args);
    std::vector<char> mutableCommand(commandLine.begin(), commandLine.end());
    mutableCommand.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // Wine's process creation has been seen to refuse, once in a few thousand
    // starts, a program that started a moment before and after (cause not found).
    // Such a program never ran, so starting it again repeats nothing of the test;
    // it is said on stderr with the error. A program or folder that is not there
    // is never started again.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(launch.exe.c_str(), mutableCommand.data(), nullptr, nullptr, FALSE, creationFlags,
                           &block[0], launch.workDir.empty() ? nullptr : launch.workDir.c_str(), &startup, &process))
            break;
        const DWORD error = GetLastError();
        const bool absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                            error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
        if (absent || attempt == 3) {
            SetLastError(error);
            return false;
        }
        fprintf(stderr, "[ProcessRun] %s could not be started (error %lu); starting it again\n", launch.exe.c_str(),
                static_cast<unsigned long>(error));
        fflush(stderr);
        Sleep(500);
    }
    m_process.Reset(process.hProcess);
    m_thread.Reset(process.hThread);
    m_id = process.dwProcessId;
    m_threadId = process.dwThreadId;
    return true;
}

PROCESS_INFORMATION CChildProcess::Information() const
{
    return PROCESS_INFORMATION{m_process.Get(), m_thread.Get(), m_id, m_threadId};
}

bool CChildProcess::Wait(DWORD timeoutMs) const
{
    return m_process && WaitForSingleObject(m_process.Get(), timeoutMs) == WAIT_OBJECT_0;
}

bool CChildProcess::Terminate(UINT code, DWORD waitMs)
{
    if (!m_process)
        return false;
    if (!Wait(0))
        TerminateProcess(m_process.Get(), code);
    return Wait(waitMs);
}

DWORD CChildProcess::ExitCode() const
{
    DWORD code = 0;
    if (m_process)
        GetExitCodeProcess(m_process.Get(), &code);
    return code;
}

ProcessOutcome RunProcess(const ProcessLaunch& launch, DWORD timeoutMs, const ProcessHooks& hooks)
{
    ProcessOutcome outcome;
    CChildProcess child;
    if (!child.Start(launch)) {
        outcome.startError = GetLastError();
        return outcome;
    }
    outcome.started = true;
    const DWORD begin = GetTickCount();
    for (;;) {
        if (child.Wait(hooks.onPoll ? hooks.pollMs : timeoutMs)) {
            outcome.finished = true;
            break;
        }
        if (hooks.onPoll && hooks.onPoll(child.Information())) {
            child.Terminate(hooks.killCode, 10000);
            outcome.killed = true;
            break;
        }
        if (!hooks.onPoll || GetTickCount() - begin > timeoutMs) {
            child.Terminate(1, 5000);
            outcome.timedOut = true;
            break;
        }
    }
    outcome.exitCode = child.ExitCode();
    return outcome;
}

}  // namespace testsupport
