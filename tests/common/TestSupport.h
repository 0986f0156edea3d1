#pragma once
// Small helpers every test program shares: temporary folders, files, a scratch
// registry key, starting a Windows program and waiting for it.
#include <windows.h>
#include <string>
#include <vector>
#include <map>

namespace testsupport {

// "/tmp/x/y.exe" -> "Z:\tmp\x\y.exe" (Wine maps Z: to the Unix root).
std::string UnixToWinePath(const std::string& unixPath);

// A unique folder under GetTempPathA, removed with everything in it on destruction.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::string& Path() const { return m_path; }          // no trailing backslash
    std::string Sub(const std::string& relative) const { return m_path + "\\" + relative; }
private:
    std::string m_path;
};

// A unique key HKCU\Software\OrbanaTests\<pid>\<n>, deleted before and after.
class CTestKey {
public:
    CTestKey();
    ~CTestKey();
    CTestKey(const CTestKey&) = delete;
    CTestKey& operator=(const CTestKey&) = delete;
    const std::string& SubKey() const { return m_subKey; }      // relative to HKCU
    std::string FullPath() const { return "HKEY_CURRENT_USER\\" + m_subKey; }
private:
    std::string m_subKey;
};

bool WriteFileBytes(const std::string& path, const std::string& bytes);
// share: FILE_SHARE_DELETE added where the program under test may delete the
// file while it is read.
bool ReadFileBytes(const std::string& path, std::string& bytes, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE);
// A file by its wide name (one this PC's code page cannot spell); the read gives
// "<missing>" when it cannot be opened.
bool WriteWideFile(const std::wstring& path, const std::string& bytes);
std::string ReadWideFile(const std::wstring& path);
bool MakeDirs(const std::string& path);                      // creates missing parents
bool RemoveTree(const std::string& path);                    // clears read-only attributes first
std::vector<std::string> ListTree(const std::string& root);  // sorted relative names, folders end with '\'
// The same, but a directory link is listed as "name@" and not looked into.
std::vector<std::string> ListTreeStoppingAtLinks(const std::string& root);

// Deletes a registry tree below HKCU (no error if absent).
void DeleteHkcuTree(const std::string& subKey);
// True when root\subKey can be opened for reading; view: 0, or KEY_WOW64_32KEY
// for the registry a 32-bit process sees.
bool KeyExists(HKEY root, const std::string& subKey, REGSAM view = 0);
// The levels of a key path, split at each backslash ("" gives one empty level).
std::vector<std::string> SplitKeyPath(const std::string& path);

struct ProcessResult {
    bool started = false;
    bool finished = false;      // false: timed out and was killed
    DWORD exitCode = 0;
};

// Starts a program (full Windows path) with an argument tail, an optional working
// directory and environment changes (value "" with unset=true removes a variable),
// and waits up to timeoutMs.
struct EnvChange { std::string name; std::string value; bool unset = false; };
ProcessResult RunProgram(const std::string& exe, const std::string& args,
                         const std::string& workDir = std::string(),
                         const std::vector<EnvChange>& env = {},
                         DWORD timeoutMs = 60000);

// The removable test drive that tests/run-tests.sh maps ("E:"), or "" when absent.
std::string TestDrive();
// A second removable drive with a file system, volume label and serial number
// of its own ("G:"), for cases with two sticks on one host; "" when absent.
std::string SecondTestDrive();
// Whether the drive ("E:" or "G:") is a FAT32 or exFAT image as customers' sticks are
// (no hard links, no access lists, no symbolic links) rather than the plain
// folder tests/run-tests.sh falls back to.
bool IsFatTestDrive(const std::string& drive);
// A removable drive that can hold directory links ("H:"), which FAT cannot;
// "" when absent.
std::string LinkDrive();

// Holds a file open without sharing, as another program (a virus scanner) would
// hold it, until released or destroyed. A folder held so cannot be removed.
class CHeldFile {
public:
    enum Kind { File, Folder };
    explicit CHeldFile(const std::string& path, Kind kind = File);
    ~CHeldFile() { Release(); }
    CHeldFile(const CHeldFile&) = delete;
    CHeldFile& operator=(const CHeldFile&) = delete;
    bool Held() const { return m_handle != INVALID_HANDLE_VALUE; }
    void Release();
private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

}  // namespace testsupport
