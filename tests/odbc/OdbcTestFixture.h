#pragma once
// Shared world of the ODBC tests: the test driver registered as the Access
// driver, its log, and no data source of ours left before or after a test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OdbcTestSupport.h"
#include "common/ProcessRun.h"
#include "common/TestSupport.h"

class COdbcTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Removes every data source the tests use, without the installer.
    static void DeleteOurDataSources();
    // The driver's log so far.
    std::vector<odbctest::DriverCall> Calls() const { return m_driver->Calls(); }

    std::unique_ptr<odbctest::CTestDriverRegistration> m_driver;
};

// The names the tests register besides the application's three.
extern const char* const kTestDataSources[];

// The clean-up stand-in, started in the background and stopped on destruction.
class CStandin {
public:
    CStandin();
    ~CStandin();
    CStandin(const CStandin&) = delete;
    CStandin& operator=(const CStandin&) = delete;

    // Starts it and waits until it can receive; false if it did not get ready.
    bool Start();
    // Asks it to end and waits; false if it did not end in time.
    bool Stop();

    struct Record { long sequence; unsigned long long wParam; long long lParam; bool appDbPresent; };
    std::vector<Record> Records() const;

private:
    testsupport::CTempDir m_folder;
    testsupport::CChildProcess m_process;
};
