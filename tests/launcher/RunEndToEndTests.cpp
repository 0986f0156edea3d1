// orbwusb.exe started as its callers start it: real switches, the U3 variables,
// a working directory on the mapped drive; the run is read from its trace file.
#include <gtest/gtest.h>

#include <memory>

#include "RunRecorder.h"
#include "common/TestSupport.h"
#include "launcher/OrbwusbApp.h"
#include "common/ProgramsUnderTest.h"
#include "OdbcTestSupport.h"

using namespace launchertest;
using testsupport::EnvChange;

namespace {

const std::string& OrbwusbExe()
{
    static const std::string path = testsupport::ProgramUnderTest(ORBWUSB_EXE);
    return path;
}

class RunEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::DeleteHkcuTree("Software\\Orbana_MV");
        testsupport::DeleteHkcuTree("Software\\Orbana_MV_Launcher");
        m_programFiles = COrbwusbApp().ProgramFiles;
        // The configuration registers its data sources (a box would tell of any it could not).
        m_driver.reset(new odbctest::CTestDriverRegistration(testsupport::ProgramUnderTest(ODBC_TEST_DRIVER_DLL)));
        ASSERT_TRUE(m_driver->Registered());
        m_drive = testsupport::TestDrive();
        // The drive's folders live on the removable drive when there is one.
        m_driveRoot = m_drive.empty() ? m_local.Sub("drive")
                                      : m_drive + "\\e2e_" + std::to_string(GetCurrentProcessId());
        testsupport::RemoveTree(m_driveRoot);
        ASSERT_TRUE(testsupport::MakeDirs(m_driveRoot + "\\Data"));
        ASSERT_TRUE(testsupport::MakeDirs(m_driveRoot + "\\Docs"));
        ASSERT_TRUE(FillProgramFolder(m_driveRoot + "\\Exec", m_programFiles));
        ASSERT_TRUE(testsupport::MakeDirs(Host()));
        ASSERT_TRUE(testsupport::MakeDirs(m_local.Sub("Update")));
    }
    void TearDown() override
    {
        testsupport::RemoveTree(m_driveRoot);
        // Host configurations write the settings key; leave the prefix as found.
        testsupport::DeleteHkcuTree("Software\\Orbana_MV");
        testsupport::DeleteHkcuTree("Software\\Orbana_MV_Launcher");
    }

    std::string Host() const { return m_local.Sub("Host"); }
    std::string Trace() const { return m_local.Sub("trace.txt"); }

    std::vector<EnvChange> U3Variables() const
    {
        return {{"U3_APP_DATA_PATH", m_driveRoot + "\\Data"},
                {"U3_HOST_EXEC_PATH", Host()},
                {"U3_DEVICE_EXEC_PATH", m_driveRoot + "\\Exec"},
                {"U3_DEVICE_DOCUMENT_PATH", m_driveRoot + "\\Docs"}};
    }
    std::vector<std::string> U3Lines() const
    {
        return EnvironmentLines(m_driveRoot + "\\Data", Host(), m_driveRoot + "\\Exec", m_driveRoot + "\\Docs");
    }

    // Starts the launcher and reads its trace.
    RunRecord Start(const std::string& args, const std::string& workDir, std::vector<EnvChange> env)
    {
        DeleteFileA(Trace().c_str());
        env.push_back({"ORBWUSB_TRACE", Trace()});
        const testsupport::ProcessResult result = testsupport::RunProgram(OrbwusbExe(), args, workDir, env, 60000);
        EXPECT_TRUE(result.started);
        EXPECT_TRUE(result.finished);
        RunRecord record;
        EXPECT_TRUE(ReadTraceFile(Trace(), record));
        return record;
    }

    testsupport::CTempDir m_local;
    std::string m_drive;
    std::string m_driveRoot;
    std::vector<std::string> m_programFiles;
    std::unique_ptr<odbctest::CTestDriverRegistration> m_driver;
};

TEST_F(RunEndToEnd, U3HostConfiguration)
{
    const RunRecord run = Start("-u3hostconfig", m_local.Path(), U3Variables());
    EXPECT_EQ(ExpectedEvents(Action::HostConfig, Device::U3, m_programFiles), run.events);
    EXPECT_EQ(U3Lines(), run.environment);
    EXPECT_EQ(m_programFiles.size(), ProgramFilesIn(Host(), m_programFiles));
}

TEST_F(RunEndToEnd, U3CleanupAndStop)
{
    struct Case { const char* args; Action action; };
    const Case cases[] = {{"-u3hostcleanup", Action::HostCleanup}, {"-u3appstop", Action::AppStop}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunRecord run = Start(c.args, m_local.Path(), U3Variables());
        EXPECT_EQ(ExpectedEvents(c.action, Device::U3, m_programFiles), run.events);
        EXPECT_EQ(U3Lines(), run.environment);
    }
}

TEST_F(RunEndToEnd, U3WithUnsetVariables)
{
    std::vector<EnvChange> env = {{"U3_APP_DATA_PATH", "", true},
                                  {"U3_HOST_EXEC_PATH", "C:\\Host"},
                                  {"U3_DEVICE_EXEC_PATH", "", true},
                                  {"U3_DEVICE_DOCUMENT_PATH", "", true}};
    const RunRecord run = Start("-u3hostcleanup", m_local.Path(), env);
    EXPECT_EQ(ExpectedEvents(Action::HostCleanup, Device::U3, m_programFiles), run.events);
    EXPECT_EQ(EnvironmentLines("", "C:\\Host", "", ""), run.environment);
}

TEST_F(RunEndToEnd, UpdateIntoTheGivenFolder)
{
    const std::string update = m_local.Sub("Update");
    const RunRecord run = Start("-update:" + update + "\\", m_local.Path(), U3Variables());
    EXPECT_EQ(ExpectedEvents(Action::Update, Device::U3, m_programFiles), run.events);
    // The update folder replaces the host folder only after the environment is made.
    EXPECT_EQ(U3Lines(), run.environment);
    EXPECT_EQ(m_programFiles.size(), ProgramFilesIn(update, m_programFiles));
    EXPECT_TRUE(NoProgramFilesIn(Host(), m_programFiles));
}

TEST_F(RunEndToEnd, WorkingDirectoryRunsOnTheDrive)
{
    const std::string stick = m_driveRoot + "\\Exec";
    struct Case { const char* args; Action action; Device device; };
    const Case cases[] = {
        {"-usbhostconfig", Action::HostConfig, Device::Usb},
        {"-usbhostcleanup", Action::HostCleanup, Device::Usb},
        {"-usbappstop", Action::AppStop, Device::Usb},
        {"-midentityhostconfig", Action::HostConfig, Device::MIdentity},
        {"-midentityhostcleanup", Action::HostCleanup, Device::MIdentity},
        // A start without a valid switch waits in its box, answered in Starts.*.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The U3 variables are set but not used by these runs.
        const RunRecord run = Start(c.args, stick, U3Variables());
        EXPECT_EQ(ExpectedEvents(c.action, c.device, m_programFiles), run.events);
        EXPECT_EQ(EnvironmentLines(stick, stick, stick, stick), run.environment);
    }
    EXPECT_TRUE(NoProgramFilesIn(Host(), m_programFiles));
}

TEST_F(RunEndToEnd, WorkingDirectoryAtTheDriveRoot)
{
    if (m_drive.empty())
        GTEST_SKIP() << "no test drive mapped";
    const RunRecord run = Start("-usbhostconfig", m_drive + "\\", {});
    EXPECT_EQ(ExpectedEvents(Action::HostConfig, Device::Usb, m_programFiles), run.events);
    const std::string root = m_drive + "\\";
    EXPECT_EQ(EnvironmentLines(root, root, root, root), run.environment);
}

TEST_F(RunEndToEnd, NoTraceWithoutTheVariable)
{
    DeleteFileA(Trace().c_str());
    const testsupport::ProcessResult result =
        testsupport::RunProgram(OrbwusbExe(), "-usbhostcleanup", m_driveRoot, {{"ORBWUSB_TRACE", "", true}});
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Trace().c_str()));
}

}  // namespace

// The progress window starts up on its own thread while the run works; a
// clean-up's broadcast once met the window thread loading the common controls
// and both waited for ever (seen in about one clean-up of twenty-five with the
// benchmark's drive; this test's drive has not shown it). Whole sessions one
// after another, each run bounded: every one ends and takes all its steps.
TEST_F(RunEndToEnd, ShortU3RunsEndWhileTheirWindowStartsUp)
{
    struct Step { const char* args; Action action; };
    const Step session[] = {{"-u3hostconfig", Action::HostConfig},
                            {"-u3appstop", Action::AppStop},
                            {"-u3hostcleanup", Action::HostCleanup}};
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE("session " + std::to_string(i));
        for (const Step& step : session) {
            DeleteFileA(Trace().c_str());
            std::vector<EnvChange> env = U3Variables();
            env.push_back({"ORBWUSB_TRACE", Trace()});
            const testsupport::ProcessResult result =
                testsupport::RunProgram(OrbwusbExe(), step.args, m_local.Path(), env, 20000);
            ASSERT_TRUE(result.started);
            ASSERT_TRUE(result.finished) << step.args << " did not end";
            RunRecord record;
            ASSERT_TRUE(ReadTraceFile(Trace(), record));
            EXPECT_EQ(ExpectedEvents(step.action, Device::U3, m_programFiles), record.events) << step.args;
        }
    }
}
