#pragma once
// Test-side helpers for the test ODBC driver (odbc_test_driver.dll): register
// it as the Access driver in the prefix, read its call log, look at the data
// sources it keeps.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace odbctest {

constexpr char kAccessDriver[] = "Microsoft Access Driver (*.mdb)";
// Environment variables the driver reads (in the process that calls the installer).
constexpr char kEnvLog[] = "ORB_ODBC_LOG";
constexpr char kEnvFail[] = "ORB_ODBC_FAIL";

// Request codes as the driver receives them.
constexpr int kAddDsn = 1;
constexpr int kConfigDsn = 2;
constexpr int kRemoveDsn = 3;

// One ConfigDSN call as the driver logged it.
struct DriverCall {
    int request = 0;
    int configMode = 0;       // 0 both, 1 user, 2 system
    bool result = false;
    long cleanUpsSeen = -1;   // clean-up messages the stand-in had recorded; -1 no stand-in
    std::string driver;
    std::string attributes;   // raw: each attribute ended by a zero, then the final zero
};

// The attribute list as the caller built it, from its attributes.
std::string AttributeList(const std::vector<std::string>& attributes);

// All calls logged in the file, in order; empty when the file is missing.
std::vector<DriverCall> ReadDriverLog(const std::string& logFile);

// Registers the DLL (a Windows path) as the Access driver under
// HKLM\Software\ODBC\ODBCINST.INI (a 32-bit DLL in the 32-bit view, where a
// 32-bit installer looks: Wow6432Node) and removes that registration again on
// destruction, putting back what was there before. Also points ORB_ODBC_LOG of
// this process at a log file of its own (removed on destruction) and clears
// ORB_ODBC_FAIL; child processes started afterwards inherit both.
class CTestDriverRegistration {
public:
    explicit CTestDriverRegistration(const std::string& driverDll);
    ~CTestDriverRegistration();
    CTestDriverRegistration(const CTestDriverRegistration&) = delete;
    CTestDriverRegistration& operator=(const CTestDriverRegistration&) = delete;

    bool Registered() const { return m_registered; }
    const std::string& LogFile() const { return m_logFile; }
    std::vector<DriverCall> Calls() const { return ReadDriverLog(m_logFile); }
    void ClearLog() const;
    // Names (comma-separated, "*" for all) the driver is to fail; "" for none.
    void FailDataSources(const std::string& names) const;

private:
    struct SavedValue { bool present = false; std::string value; };
    REGSAM m_view;
    bool m_registered = false;
    bool m_createdDriverKey = false;
    SavedValue m_setup, m_driver, m_listed;
    std::string m_logFile;
};

// The values of HKCU\Software\ODBC\ODBC.INI\<name>; false when the source does not exist.
bool UserDataSource(const std::string& name, std::map<std::string, std::string>* values = nullptr);
// Whether HKCU\Software\ODBC\ODBC.INI\ODBC Data Sources lists the name.
bool UserDataSourceListed(const std::string& name);
// Removes a user data source's key and list entry directly (clean-up of tests).
void DeleteUserDataSource(const std::string& name);

}  // namespace odbctest
