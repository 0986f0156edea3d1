#pragma once
// End-to-end support for the host operations: a portable drive holding the
// application on the mapped test drive (E:), a host program folder and a
// temporary folder of the test's own, orbwusb.exe started the way the U3
// platform or the user starts it, every message box recorded and answered
// while it runs, and the registry read back as a flat map.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ProcessRun.h"
#include "common/TestSupport.h"
#include "OdbcTestSupport.h"

namespace hostops {

using testsupport::EnvChange;

struct SeenBox {
    std::string caption;
    std::string text;
    bool owned = false;   // owned by another visible window of the program
};

struct LauncherRun {
    bool started = false;
    DWORD startError = 0;             // why it could not be started
    bool finished = false;
    DWORD exitCode = 0;               // whichever way it ended
    std::vector<SeenBox> boxes;       // in the order they appeared
    std::vector<std::string> trace;   // the run's trace lines ("caption ...", "progress ...")
};

// Starts exe with args in workDir with the environment changes, answers every
// message box of the process with OK until it ends, and reads its trace file.
LauncherRun RunAndAnswer(const std::string& exe, const std::string& args, const std::string& workDir,
                         const std::vector<EnvChange>& env, const std::string& traceFile,
                         DWORD timeoutMs = 120000);

// One registry value as the API returns it.
struct RegData {
    DWORD type = REG_NONE;
    std::string bytes;
    bool operator==(const RegData& other) const { return type == other.type && bytes == other.bytes; }
};
// The tree below HKCU\subKey: "sub\key\" for every key (so empty keys count)
// and "sub\key\|name" for every value; the key itself is "" and "|name".
using RegTree = std::map<std::string, RegData>;
// False when the key does not exist.
bool ReadRegTree(const std::string& subKey, RegTree& tree);
// REG_SZ data as stored, without the terminating zero.
RegData Sz(const std::string& text);
// The string values directly in HKCU\subKey (data up to the first zero).
std::map<std::string, std::string> ReadStringValues(const std::string& subKey);
// The launcher's record of a session below subKey (its one value of name=value
// lines), field by field.
std::map<std::string, std::string> ReadSessionRecord(const std::string& subKey);
using testsupport::KeyExists;
bool SetSz(const std::string& subKey, const std::string& name, const std::string& text);

// The banking application's stand-in (cleanup_standin.exe), which records
// every clean-up broadcast it receives. Stopped at the latest on destruction.
class CCleanupStandin {
public:
    explicit CCleanupStandin(const std::string& folder);   // keeps its files there
    ~CCleanupStandin();
    CCleanupStandin(const CCleanupStandin&) = delete;
    CCleanupStandin& operator=(const CCleanupStandin&) = delete;
    // True once it listens.
    bool Start();
    // The same, run from a copy of it in programFolder (as the banking
    // application runs from its folder), with further arguments.
    bool StartFrom(const std::string& programFolder, const std::string& arguments);
    // Ends it after it has taken what is queued; its record lines
    // "sequence<TAB>wParam<TAB>lParam<TAB>appdb present".
    std::vector<std::string> Stop();
private:
    std::string m_record, m_ready, m_stop;
    testsupport::CChildProcess m_process;
};

// Today's local date as eight digits.
std::string LocalDate();

bool FileHolds(const std::string& path, const std::string& content);
bool Exists(const std::string& path);

extern const char kSettingsKey[];   // "Software\Orbana_MV"

// The world of one test: a drive folder E:\hostops_<pid>_<n> with "Exec",
// "Data" and "Docs", a host program folder, a temporary folder and a trace
// file in the test's own temp folder. The settings key and the application's
// data sources are removed before and after.
class CHostOpsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The drive the world is made on; the mapped test drive (E:) unless a
    // fixture needs another.
    virtual std::string PortableDrive() const { return testsupport::TestDrive(); }

    std::string Exec() const { return m_driveRoot + "\\Exec"; }
    std::string Data() const { return m_driveRoot + "\\Data"; }
    std::string Docs() const { return m_driveRoot + "\\Docs"; }
    std::string Host() const { return m_local.Sub("Host"); }
    std::string Tmp() const { return m_local.Sub("Tmp"); }
    std::string Local(const std::string& name) const { return m_local.Sub(name); }
    const std::string& DriveRoot() const { return m_driveRoot; }

    // The application on the drive: the 71 program files (each holding its
    // name), the default "hbkernel", "CatClient", "Dokumente", the read-only
    // databases, and the customer's data folder with its kernel data and
    // database. skip leaves program files out.
    void FillDrive(const std::vector<std::string>& skip = {});

    // The four U3 variables for this world, the temporary folder and the trace.
    std::vector<EnvChange> U3Environment() const;
    // The temporary folder and the trace only (USB and mIDentity runs).
    std::vector<EnvChange> BaseEnvironment() const;

    // orbwusb.exe started with the switch; U3 runs in the test's folder, the
    // others in the drive's program folder.
    LauncherRun Launch(const std::string& args, const std::vector<EnvChange>& env,
                       const std::string& workDir = std::string());
    LauncherRun LaunchU3(const std::string& args) { return Launch(args, U3Environment()); }
    LauncherRun LaunchUsb(const std::string& args) { return Launch(args, BaseEnvironment(), Exec()); }

    static const std::vector<std::string>& ProgramFiles();

    // The attribute lists the three registrations must send for the folders.
    static std::vector<std::string> ExpectedRegistrations(const std::string& data, const std::string& exec);
    // The attribute lists of the driver calls with the request, in order.
    std::vector<std::string> DriverCalls(int request) const;
    // Which of the three data sources exist as user data sources.
    std::vector<bool> DataSourcesPresent() const;

    testsupport::CTempDir m_local;
    std::unique_ptr<odbctest::CTestDriverRegistration> m_driver;
    std::string m_driveRoot;
};

// Message-box texts as the launcher shows them (code page 1252).
extern const char kCopyFailedText[];
// The copy box for one program file: the text, then the file's name on a line of its own.
std::string CopyFailedText(const std::string& name);
extern const char kUpdateFailedText[];
extern const char kBoxCaption[];

}  // namespace hostops
