// The launcher's data sources and its clean-up broadcast, with the test driver
// behind Wine's installer and the stand-in for the banking application.
#include <map>
#include <memory>
#include <string>

#include "OdbcTestFixture.h"
#include "classlib/MessageBox.h"
#include "launcher/AppEnvironment.h"
#include "launcher/OrbwusbApp.h"

using odbctest::AttributeList;

namespace {

const char* const kU3Variables[] = {"U3_APP_DATA_PATH", "U3_HOST_EXEC_PATH", "U3_DEVICE_EXEC_PATH",
                                    "U3_DEVICE_DOCUMENT_PATH"};

// A U3 environment made from the given variables ("" leaves one unset); the
// process environment is put back afterwards.
std::unique_ptr<CAppEnvironment> MakeU3Environment(const std::string& appData, const std::string& deviceExec)
{
    const std::string values[] = {appData, "C:\\Host", deviceExec, "E:\\Docs"};
    for (int i = 0; i < 4; ++i)
        SetEnvironmentVariableA(kU3Variables[i], values[i].empty() ? nullptr : values[i].c_str());
    std::unique_ptr<CAppEnvironment> environment(new CU3Environment);
    for (const char* name : kU3Variables)
        SetEnvironmentVariableA(name, nullptr);
    return environment;
}

std::string AddList(const std::string& name, const std::string& path, bool readOnly)
{
    std::vector<std::string> attributes = {"DSN=" + name, "DESCRIPTION=Orbana Software Mobile Version", "DBQ=" + path};
    if (readOnly)
        attributes.push_back("READONLY=1");
    return AttributeList(attributes);
}

struct SeenBox { std::string text; std::string caption; UINT type; };
std::vector<SeenBox> g_boxes;

int AnswerBox(HWND, const char* text, const char* caption, UINT type)
{
    g_boxes.push_back({text ? text : "", caption ? caption : "", type});
    return IDOK;
}

}  // namespace

class DataSourcesTest : public COdbcTest {
protected:
    // The boxes the registration shows are answered here and looked at.
    DataSourcesTest() : m_previousHook(SetMessageBoxHook(AnswerBox)) { g_boxes.clear(); }
    ~DataSourcesTest() override { SetMessageBoxHook(m_previousHook); }
    MessageBoxHook m_previousHook;

    void ExpectRegistered(const std::string& name, const std::string& path, const char* readOnly)
    {
        SCOPED_TRACE(name);
        std::map<std::string, std::string> values;
        ASSERT_TRUE(odbctest::UserDataSource(name, &values));
        EXPECT_EQ(path, values["DBQ"]);
        EXPECT_EQ("Orbana Software Mobile Version", values["Description"]);
        EXPECT_EQ(readOnly, values["ReadOnly"]);
    }

    // Registers the three sources directly through the driver, as a host
    // configuration would have left them.
    void RegisterAllThree()
    {
        auto environment = MakeU3Environment("E:\\Data", "E:\\Exec");
        ASSERT_TRUE(m_app.SetupDataSources(*environment));
        m_driver->ClearLog();
    }

    COrbwusbApp m_app;
};

TEST_F(DataSourcesTest, SetupSendsTheThreeExactListsInOrder)
{
    struct Case { const char* label; const char* appData; const char* deviceExec; };
    const Case cases[] = {
        {"drive paths", "E:\\Data", "E:\\Exec"},
        {"paths with spaces", "E:\\Orbana Daten", "E:\\Programme\\Orbana Software"},
        // An unavailable folder still gives a source, below "\database\".
        {"empty paths", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m_driver->ClearLog();
        DeleteOurDataSources();
        auto environment = MakeU3Environment(c.appData, c.deviceExec);
        EXPECT_TRUE(m_app.SetupDataSources(*environment));

        const std::string appDb = std::string(c.appData) + "\\database\\kalde1.mdb";
        const std::string blzDb = std::string(c.deviceExec) + "\\database\\kaldeblz.mdb";
        const std::string sysDb = std::string(c.deviceExec) + "\\database\\kaldesys.mdb";
        const auto calls = Calls();
        ASSERT_EQ(3u, calls.size());
        EXPECT_EQ(AddList("ORBWMV_APPDB", appDb, false), calls[0].attributes);
        EXPECT_EQ(AddList("ORBWMV_BLZDB", blzDb, true), calls[1].attributes);
        EXPECT_EQ(AddList("ORBWMV_SYSDB", sysDb, true), calls[2].attributes);
        for (const auto& call : calls) {
            EXPECT_EQ(odbctest::kAddDsn, call.request);
            EXPECT_EQ(std::string(odbctest::kAccessDriver), call.driver);
        }
        ExpectRegistered("ORBWMV_APPDB", appDb, "0");
        ExpectRegistered("ORBWMV_BLZDB", blzDb, "1");
        ExpectRegistered("ORBWMV_SYSDB", sysDb, "1");
    }
}

// A USB stick run takes its working folder for every path.
TEST_F(DataSourcesTest, UsbSetupRegistersAllThreeBelowTheWorkingFolder)
{
    // The working folder counts only on a portable drive.
    if (testsupport::TestDrive().empty())
        GTEST_SKIP() << "no test drive mapped";
    const std::string folder = testsupport::TestDrive() + "\\Dsn_" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(testsupport::MakeDirs(folder));
    char previous[MAX_PATH] = {0};
    GetCurrentDirectoryA(sizeof(previous), previous);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    CUsbEnvironment environment;
    SetCurrentDirectoryA(previous);
    testsupport::RemoveTree(folder);
    ASSERT_EQ(folder, environment.GetDeviceExecPath());

    EXPECT_TRUE(m_app.SetupDataSources(environment));
    ExpectRegistered("ORBWMV_APPDB", folder + "\\database\\kalde1.mdb", "0");
    ExpectRegistered("ORBWMV_BLZDB", folder + "\\database\\kaldeblz.mdb", "1");
    ExpectRegistered("ORBWMV_SYSDB", folder + "\\database\\kaldesys.mdb", "1");
}

// Every source is attempted; one failure makes the result false, and the
// sources that could not be registered are named in one box, with the driver
// the application needs.
TEST_F(DataSourcesTest, SetupAttemptsAllThreeWhateverFails)
{
    const std::string advice =
        "Orbana Software braucht dafür den 32-Bit-Datenbanktreiber \"Microsoft Access Driver (*.mdb)\"; "
        "ohne ihn kann es seine Datenbanken nicht öffnen.\n"
        "Bitte lassen Sie diesen Treiber auf diesem PC installieren (Administrator oder Support) und "
        "schließen Sie das mobile Laufwerk danach erneut an.";
    struct Case { const char* failing; bool app, blz, sys; const char* named; };
    const Case cases[] = {
        {"ORBWMV_APPDB", false, true, true, "\n  ORBWMV_APPDB"},
        {"ORBWMV_BLZDB", true, false, true, "\n  ORBWMV_BLZDB"},
        {"ORBWMV_SYSDB", true, true, false, "\n  ORBWMV_SYSDB"},
        {"*", false, false, false, "\n  ORBWMV_APPDB\n  ORBWMV_BLZDB\n  ORBWMV_SYSDB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        DeleteOurDataSources();
        m_driver->ClearLog();
        m_driver->FailDataSources(c.failing);
        g_boxes.clear();
        auto environment = MakeU3Environment("E:\\Data", "E:\\Exec");
        EXPECT_FALSE(m_app.SetupDataSources(*environment));
        EXPECT_EQ(3u, Calls().size());
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(std::string("Die Datenbanken von Orbana Software konnten auf diesem PC nicht angemeldet werden:") +
                      c.named + "\n" + advice,
                  g_boxes[0].text);
        EXPECT_EQ("Achtung!", g_boxes[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), g_boxes[0].type);
        EXPECT_EQ(c.app, odbctest::UserDataSource("ORBWMV_APPDB"));
        EXPECT_EQ(c.blz, odbctest::UserDataSource("ORBWMV_BLZDB"));
        EXPECT_EQ(c.sys, odbctest::UserDataSource("ORBWMV_SYSDB"));
        if (c.blz)   // the read-only flag is not lost by an earlier failure
            ExpectRegistered("ORBWMV_BLZDB", "E:\\Exec\\database\\kaldeblz.mdb", "1");
    }
}

TEST_F(DataSourcesTest, RemoveTakesAllThreeInOrder)
{
    RegisterAllThree();
    EXPECT_TRUE(m_app.RemoveDataSources());
    const auto calls = Calls();
    ASSERT_EQ(3u, calls.size());
    const char* const order[] = {"ORBWMV_APPDB", "ORBWMV_BLZDB", "ORBWMV_SYSDB"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(odbctest::kRemoveDsn, calls[i].request);
        EXPECT_EQ(AttributeList({std::string("DSN=") + order[i]}), calls[i].attributes);
        EXPECT_FALSE(odbctest::UserDataSource(order[i]));
        EXPECT_FALSE(odbctest::UserDataSourceListed(order[i]));
    }
}

// A failed removal (a source removed by hand earlier, or refused) does not keep
// the others on the host: all three are attempted, and the result says one failed.
TEST_F(DataSourcesTest, RemoveTriesAllThreeAfterAFailure)
{
    struct Case { const char* label; const char* missing; const char* failing; bool app, blz, sys; };
    const Case cases[] = {
        {"application database missing", "ORBWMV_APPDB", "", false, false, false},
        {"bank-code database refused", nullptr, "ORBWMV_BLZDB", false, true, false},
        {"system database missing", "ORBWMV_SYSDB", "", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m_driver->FailDataSources("");
        RegisterAllThree();
        if (c.missing)
            odbctest::DeleteUserDataSource(c.missing);
        m_driver->FailDataSources(c.failing);
        m_driver->ClearLog();
        EXPECT_FALSE(m_app.RemoveDataSources());
        const auto calls = Calls();
        ASSERT_EQ(3u, calls.size());
        const char* const order[] = {"ORBWMV_APPDB", "ORBWMV_BLZDB", "ORBWMV_SYSDB"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(AttributeList({std::string("DSN=") + order[i]}), calls[i].attributes);
        EXPECT_EQ(c.app, odbctest::UserDataSource("ORBWMV_APPDB"));
        EXPECT_EQ(c.blz, odbctest::UserDataSource("ORBWMV_BLZDB"));
        EXPECT_EQ(c.sys, odbctest::UserDataSource("ORBWMV_SYSDB"));
    }
}

TEST_F(DataSourcesTest, RemoveOneGivesTheInstallersResult)
{
    RegisterAllThree();
    EXPECT_TRUE(COrbwusbApp::RemoveDataSource("ORBWMV_BLZDB"));
    EXPECT_FALSE(COrbwusbApp::RemoveDataSource("ORBWMV_BLZDB"));
    EXPECT_TRUE(odbctest::UserDataSource("ORBWMV_APPDB"));
    EXPECT_TRUE(odbctest::UserDataSource("ORBWMV_SYSDB"));
    const auto calls = Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(AttributeList({"DSN=ORBWMV_BLZDB"}), calls[0].attributes);
}

class CleanUpBroadcastTest : public DataSourcesTest {};

TEST_F(CleanUpBroadcastTest, ReachesTheApplicationOnceWithZeroAndZero)
{
    CStandin standin;
    ASSERT_TRUE(standin.Start());
    EXPECT_FALSE(m_app.BroadcastCleanUp());   // false: registered and posted
    ASSERT_TRUE(standin.Stop());
    const auto records = standin.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(1, records[0].sequence);
    EXPECT_EQ(0u, records[0].wParam);
    EXPECT_EQ(0, records[0].lParam);
}

// The stand-in records whether ORBWMV_APPDB still existed when the message was
// taken, and the driver lets it take queued messages before each call acts:
// the clean-up order shows, and so would the reverse.
TEST_F(CleanUpBroadcastTest, GoesOutBeforeAnyDataSourceIsRemoved)
{
    struct Case { const char* label; bool broadcastFirst; bool appDbPresentAtReceipt; long seenByFirstRemoval; };
    const Case cases[] = {
        {"clean-up order", true, true, 1},
        {"reverse order", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RegisterAllThree();
        CStandin standin;
        ASSERT_TRUE(standin.Start());
        if (c.broadcastFirst)
            m_app.BroadcastCleanUp();
        EXPECT_TRUE(m_app.RemoveDataSources());
        if (!c.broadcastFirst)
            m_app.BroadcastCleanUp();
        ASSERT_TRUE(standin.Stop());

        const auto records = standin.Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(c.appDbPresentAtReceipt, records[0].appDbPresent);
        const auto calls = Calls();
        ASSERT_EQ(3u, calls.size());
        EXPECT_EQ(c.seenByFirstRemoval, calls[0].cleanUpsSeen);
    }
}
