#include "OdbcTestFixture.h"

#include <cstdio>
#include <sstream>

const char* const kTestDataSources[] = {"ORBWMV_APPDB", "ORBWMV_BLZDB", "ORBWMV_SYSDB", "ORBTEST_ODBC", nullptr};

void COdbcTest::SetUp()
{
    DeleteOurDataSources();
    m_driver.reset(new odbctest::CTestDriverRegistration(testsupport::UnixToWinePath(ODBC_TEST_DRIVER_DLL)));
    ASSERT_TRUE(m_driver->Registered());
}

void COdbcTest::TearDown()
{
    m_driver.reset();
    DeleteOurDataSources();
}

void COdbcTest::DeleteOurDataSources()
{
    for (const char* const* name = kTestDataSources; *name; ++name)
        odbctest::DeleteUserDataSource(*name);
}

CStandin::CStandin() = default;

CStandin::~CStandin()
{
    if (m_process.Started())
        Stop();
}

bool CStandin::Start()
{
    const std::string exe = testsupport::UnixToWinePath(CLEANUP_STANDIN_EXE);
    const std::string args = "--record \"" + m_folder.Sub("record.txt") + "\" --ready \"" + m_folder.Sub("ready.txt") +
                             "\" --stop \"" + m_folder.Sub("stop.txt") + "\" --timeout 60000";
    if (!m_process.Start({exe, args, std::string(), {}}, CREATE_NO_WINDOW))
        return false;
    for (int i = 0; i < 400; ++i) {
        if (GetFileAttributesA(m_folder.Sub("ready.txt").c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        if (m_process.Wait(25))
            return false;
    }
    return false;
}

bool CStandin::Stop()
{
    if (!m_process.Started())
        return false;
    testsupport::WriteFileBytes(m_folder.Sub("stop.txt"), "stop");
    if (m_process.Wait(20000))
        return true;
    m_process.Terminate(1, 5000);
    return false;
}

std::vector<CStandin::Record> CStandin::Records() const
{
    std::vector<Record> records;
    std::string content;
    if (!testsupport::ReadFileBytes(m_folder.Sub("record.txt"), content))
        return records;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        Record record = {};
        int present = 0;
        if (std::sscanf(line.c_str(), "%ld\t%llu\t%lld\t%d", &record.sequence, &record.wParam, &record.lParam,
                        &present) != 4)
            record.sequence = -1;
        record.appDbPresent = present != 0;
        records.push_back(record);
    }
    return records;
}
