#pragma once
// Small helpers for the tests of the file and path utilities.
#include <windows.h>

#include <string>
#include <vector>

#include "common/TestSupport.h"

namespace zeltest {

// Creates the file with the content, creating missing parent folders.
bool MakeFile(const std::string& path, const std::string& content = "x");
std::string ReadAll(const std::string& path);   // "" when unreadable
bool Exists(const std::string& path);
bool IsDir(const std::string& path);
bool SetReadOnly(const std::string& path);
bool IsReadOnly(const std::string& path);
// Sets the last-write time to 12:00 UTC of the day "YYYYMMDD".
bool SetWriteDateUtc(const std::string& path, const std::string& yyyymmdd);

// Names in a folder in the order the platform lists them.
std::vector<std::string> ListingOrder(const std::string& folder);

// Puts the current directory back on destruction.
class CCurrentDirGuard {
public:
    CCurrentDirGuard();
    ~CCurrentDirGuard();
    CCurrentDirGuard(const CCurrentDirGuard&) = delete;
    CCurrentDirGuard& operator=(const CCurrentDirGuard&) = delete;
    const std::string& Saved() const { return m_saved; }
private:
    std::string m_saved;
};

std::string CurrentDir();

// Remembers environment variables and restores them on destruction.
class CEnvGuard {
public:
    explicit CEnvGuard(std::vector<std::string> names);
    ~CEnvGuard();
    CEnvGuard(const CEnvGuard&) = delete;
    CEnvGuard& operator=(const CEnvGuard&) = delete;
    static void Set(const std::string& name, const std::string& value);
    static void Unset(const std::string& name);
private:
    struct Saved { std::string name; bool set; std::string value; };
    std::vector<Saved> m_saved;
};

// A scratch folder on the removable test drive (E:), so that a walk that
// wrongly resolved against the drive root could only touch the test drive.
// Valid() is false when the test runner mapped no drive.
class CDriveScratch {
public:
    CDriveScratch();
    ~CDriveScratch();
    CDriveScratch(const CDriveScratch&) = delete;
    CDriveScratch& operator=(const CDriveScratch&) = delete;
    bool Valid() const { return !m_drive.empty(); }
    const std::string& Drive() const { return m_drive; }   // "E:"
    const std::string& Path() const { return m_path; }     // "E:\zeltest_<pid>"
private:
    std::string m_drive;
    std::string m_path;
};

}  // namespace zeltest
