#include "FaultSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MsgBoxAnswerer.h"
#include "common/ProcessRun.h"
#include "common/ProgramsUnderTest.h"

namespace faults {

namespace {

std::string AgentFolder()
{
    char unixPath[MAX_PATH] = {0};
    const DWORD length = GetEnvironmentVariableA("ORB_FAULT_AGENT_UNIX", unixPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    return testsupport::UnixToWinePath(unixPath);
}

void ReadTreeInto(const std::string& folder, const std::string& prefix, FileMap& files)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            files[prefix + name + "\\"] = std::string();
            ReadTreeInto(folder + "\\" + name, prefix + name + "\\", files);
        } else {
            std::string bytes;
            if (!testsupport::ReadFileBytes(folder + "\\" + name, bytes))
                bytes = "<unreadable>";
            files[prefix + name] = bytes;
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

}  // namespace

bool DriveRequest(const std::string& verb, long long argument)
{
    static LONG counter = 0;
    const std::string agent = AgentFolder();
    if (agent.empty())
        return false;
    const std::string id = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(InterlockedIncrement(&counter));
    const std::string line = verb + (argument >= 0 ? " " + std::to_string(argument) : std::string()) + "\n";
    const std::string pending = agent + "\\new-" + id;
    const std::string request = agent + "\\req-" + id;
    const std::string done = agent + "\\done-" + id;
    if (!testsupport::WriteFileBytes(pending, line) ||
        !MoveFileExA(pending.c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING))
        return false;
    for (int i = 0; i < 3000; ++i) {
        std::string answer;
        if (testsupport::ReadFileBytes(done, answer)) {
            DeleteFileA(done.c_str());
            return answer.compare(0, 2, "0\n") == 0;
        }
        Sleep(5);
    }
    return false;
}

long long DriveFree()
{
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExA("F:\\", &available, &total, &free))
        return -1;
    return static_cast<long long>(available.QuadPart);
}

FileMap ReadTree(const std::string& folder)
{
    FileMap files;
    ReadTreeInto(folder, "", files);
    return files;
}

std::string Describe(const std::string& bytes)
{
    if (bytes.size() <= 40 && bytes.find_first_of(std::string("\0\r\n", 3)) == std::string::npos)
        return "\"" + bytes + "\"";
    unsigned hash = 2166136261u;
    for (char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char text[48];
    std::snprintf(text, sizeof(text), "%zu bytes #%08x", bytes.size(), hash);
    return text;
}

std::string Describe(const FileMap& files)
{
    std::string text;
    for (const auto& file : files)
        text += file.first + (file.first.back() == '\\' ? std::string() : " = " + Describe(file.second)) + "\n";
    return text;
}

bool WriteTree(const std::string& folder, const FileMap& files)
{
    testsupport::RemoveTree(folder);
    if (!testsupport::MakeDirs(folder))
        return false;
    for (const auto& file : files) {
        const std::string path = folder + "\\" + file.first;
        if (!file.first.empty() && file.first.back() == '\\') {
            if (!testsupport::MakeDirs(path.substr(0, path.size() - 1)))
                return false;
            continue;
        }
        if (!testsupport::MakeDirs(path.substr(0, path.rfind('\\'))) || !testsupport::WriteFileBytes(path, file.second))
            return false;
    }
    return true;
}

std::string Bytes(const std::string& seed, size_t size)
{
    std::string bytes;
    bytes.reserve(size);
    unsigned state = 2166136261u;
    for (char c : seed)
        state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(state >> 16));
    }
    return bytes;
}

bool Missing(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

void CFaultTest::SetUp()
{
    static LONG counter = 0;
    char drive[MAX_PATH] = {0};
    const DWORD length = GetEnvironmentVariableA("ORB_FAULT_DRIVE", drive, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || AgentFolder().empty())
        GTEST_SKIP() << "run through tests/faults/run-fault-case.sh (needs root and the drive F:)";
    hostops::CHostOpsTest::SetUp();
    if (HasFatalFailure())
        return;
    // The world moves from E: to the fault drive.
    testsupport::RemoveTree(m_driveRoot);
    m_drive = drive;
    m_driveRoot = m_drive + "\\w" + std::to_string(GetCurrentProcessId()) + "_" +
                  std::to_string(InterlockedIncrement(&counter));
    for (const std::string& folder : {Exec(), Data(), Docs()})
        ASSERT_TRUE(testsupport::MakeDirs(folder)) << folder;
}

void CFaultTest::TearDown()
{
    if (m_drive.empty())
        return;
    // Whatever a case did to the drive, the next one finds it whole.
    DriveRequest("plug");
    DriveRequest("rw");
    DriveRequest("unfill");
    hostops::CHostOpsTest::TearDown();
}

bool CLauncherProcess::Running() const
{
    return WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
}

bool CLauncherProcess::Hold()
{
    if (m_held)
        return true;
    m_held = SuspendThread(m_process.hThread) != static_cast<DWORD>(-1);
    return m_held;
}

void CLauncherProcess::Release()
{
    if (m_held)
        ResumeThread(m_process.hThread);
    m_held = false;
}

FaultRun CFaultTest::LaunchWith(const std::string& args, const std::vector<EnvChange>& env, const RunHooks& hooks,
                                DWORD timeoutMs)
{
    FaultRun result;
    static const std::string exe = testsupport::ProgramUnderTest(ORBWUSB_EXE);
    const std::string traceFile = Local("trace.txt");
    DeleteFileA(traceFile.c_str());
    std::vector<EnvChange> changes = env;
    changes.push_back({"ORBWUSB_TRACE", traceFile});
    int boxIndex = 0;
    testsupport::ProcessHooks watch;
    watch.pollMs = 2;
    watch.killCode = kKillCode;
    watch.onPoll = [&](const PROCESS_INFORMATION& process) {
        // Boxes are seen first and answered last: a tick that ends the launcher
        // after a box was seen ends it while the box still holds it.
        const std::vector<testsupport::MessageBoxInfo> boxes = testsupport::FindMessageBoxes(process.dwProcessId);
        for (const testsupport::MessageBoxInfo& box : boxes) {
            const SeenBox seen{box.caption, box.text, true};
            result.run.boxes.push_back(seen);
            if (hooks.onBox)
                hooks.onBox(boxIndex, seen);
            ++boxIndex;
        }
        if (hooks.onTick && hooks.onTick(testsupport::ReadLines(traceFile)))
            return true;
        if (hooks.onTickWithLauncher) {
            CLauncherProcess launcher(process);
            if (hooks.onTickWithLauncher(testsupport::ReadLines(traceFile), launcher)) {
                launcher.KeepHeld();   // ended while held: it takes no further step
                return true;
            }
        }
        for (const testsupport::MessageBoxInfo& box : boxes)
            testsupport::AnswerMessageBox(box, IDOK, 10000);
        return false;
    };
    const testsupport::ProcessOutcome outcome =
        testsupport::RunProcess({exe, args, m_local.Path(), changes}, timeoutMs, watch);
    if (!outcome.started) {
        ADD_FAILURE() << "orbwusb.exe " << args << " did not start, error " << outcome.startError;
        return result;
    }
    if (outcome.timedOut)
        ADD_FAILURE() << "orbwusb.exe " << args << " hangs";
    result.run.started = true;
    result.run.finished = outcome.finished;
    result.killed = outcome.killed;
    result.exitCode = outcome.exitCode;
    result.run.trace = testsupport::ReadLines(traceFile);
    return result;
}

bool Finished(const std::vector<std::string>& trace)
{
    return std::find(trace.begin(), trace.end(), "progress 100") != trace.end();
}

std::vector<EnvChange> CFaultTest::EnvironmentWithData(const std::string& data) const
{
    std::vector<EnvChange> env = U3Environment();
    for (EnvChange& change : env) {
        if (change.name == "U3_APP_DATA_PATH")
            change.value = data;
    }
    return env;
}

void CFaultTest::ForgetSessionRecord()
{
    testsupport::DeleteHkcuTree("Software\\Orbana_MV_Launcher");
}

hostops::RegTree CFaultTest::Settings() const
{
    hostops::RegTree tree;
    hostops::ReadRegTree(hostops::kSettingsKey, tree);
    tree.erase("|LastBackup");
    return tree;
}

void CFaultTest::WriteApplicationSettings(const std::string& tag, int subKeys, int count)
{
    for (int k = 0; k < subKeys; ++k) {
        const std::string sub = std::string(hostops::kSettingsKey) + "\\Konten\\Konto " + std::to_string(k);
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                                 &key, nullptr));
        for (int i = 0; i < count; ++i) {
            const std::string name = "Wert " + std::to_string(i);
            const std::string text = tag + " Überweisung \"" + std::to_string(k * 1000 + i) + "\" & <Bank's>";
            RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
            const DWORD number = static_cast<DWORD>(k * 1000 + i);
            RegSetValueExA(key, (name + " Zahl").c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof(number));
        }
        const char multi[] = "eins\0zwei\0";
        RegSetValueExA(key, "Liste", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof(multi));
        RegCloseKey(key);
    }
}

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    return testsupport::ReadFileBytes(path, bytes) ? bytes : std::string("<missing>");
}

bool Contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

std::string BoxTexts(const std::vector<hostops::SeenBox>& boxes)
{
    std::string texts;
    for (const hostops::SeenBox& box : boxes)
        texts += "[" + box.text + "] ";
    return texts;
}

bool AnyBoxSays(const std::vector<hostops::SeenBox>& boxes, const std::string& words)
{
    for (const hostops::SeenBox& box : boxes) {
        if (Contains(box.text, words))
            return true;
    }
    return false;
}

}  // namespace faults
