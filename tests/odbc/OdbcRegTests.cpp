// COdbcReg against Wine's real ODBC installer with the test driver behind it.
#include <map>
#include <string>

#include "OdbcTestFixture.h"
#include "odbc/OdbcReg.h"

using odbctest::AttributeList;
using odbctest::DriverCall;

namespace {

constexpr char kName[] = "ORBTEST_ODBC";

// An attribute list of exactly `size` bytes, separators and final zero included.
std::string PathForListSize(size_t size, bool readOnly, const std::string& description)
{
    const size_t fixed = 1 + (4 + std::string(kName).size() + 1) + (12 + description.size() + 1) + (4 + 1) +
                         (readOnly ? 11 : 0);
    return "C:\\" + std::string(size - fixed - 3, 'p');
}

}  // namespace

TEST(OdbcRegMembers, ConstructorsStartEmptyAndResetClearsEverything)
{
    COdbcReg empty;
    EXPECT_EQ("", empty.GetDSN());
    EXPECT_EQ("", empty.GetDescription());
    EXPECT_EQ("", empty.GetDatabasePath());
    EXPECT_FALSE(empty.IsReadOnly());

    COdbcReg named(std::string("ORBWMV_SYSDB"));
    EXPECT_EQ("ORBWMV_SYSDB", named.GetDSN());
    EXPECT_EQ("", named.GetDescription());
    EXPECT_FALSE(named.IsReadOnly());

    named.SetDescription("text");
    named.SetDatabasePath("C:\\db.mdb");
    named.SetReadOnly(true);
    named.SetDSN("OTHER");
    EXPECT_EQ("OTHER", named.GetDSN());
    EXPECT_EQ("text", named.GetDescription());
    EXPECT_EQ("C:\\db.mdb", named.GetDatabasePath());
    EXPECT_TRUE(named.IsReadOnly());
    named.Reset();
    EXPECT_EQ("", named.GetDSN());
    EXPECT_EQ("", named.GetDescription());
    EXPECT_EQ("", named.GetDatabasePath());
    EXPECT_FALSE(named.IsReadOnly());
}

using OdbcRegTest = COdbcTest;

TEST_F(OdbcRegTest, AddSendsTheExactListAndRegistersAUserDataSource)
{
    struct Case { bool readOnly; const char* expectedReadOnly; };
    const Case cases[] = {{false, "0"}, {true, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readOnly ? "read-only" : "writable");
        m_driver->ClearLog();
        COdbcReg source(kName);
        source.SetDescription("Orbana Software Mobile Version");
        source.SetDatabasePath("E:\\Data\\database\\kalde1.mdb");
        source.SetReadOnly(c.readOnly);
        EXPECT_TRUE(source.AddDSN());

        std::vector<std::string> attributes = {"DSN=ORBTEST_ODBC", "DESCRIPTION=Orbana Software Mobile Version",
                                               "DBQ=E:\\Data\\database\\kalde1.mdb"};
        if (c.readOnly)
            attributes.push_back("READONLY=1");
        const auto calls = Calls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(odbctest::kAddDsn, calls[0].request);
        EXPECT_NE(2, calls[0].configMode);   // a user data source, not a system one
        EXPECT_EQ(std::string(odbctest::kAccessDriver), calls[0].driver);
        EXPECT_EQ(AttributeList(attributes), calls[0].attributes);
        EXPECT_TRUE(calls[0].result);

        std::map<std::string, std::string> values;
        ASSERT_TRUE(odbctest::UserDataSource(kName, &values));
        EXPECT_EQ("E:\\Data\\database\\kalde1.mdb", values["DBQ"]);
        EXPECT_EQ("Orbana Software Mobile Version", values["Description"]);
        EXPECT_EQ(c.expectedReadOnly, values["ReadOnly"]);
        EXPECT_TRUE(odbctest::UserDataSourceListed(kName));
    }
}

TEST_F(OdbcRegTest, RemoveSendsTheNameOnlyAndFailsForAMissingSource)
{
    COdbcReg source(kName);
    source.SetDatabasePath("C:\\x.mdb");
    ASSERT_TRUE(source.AddDSN());
    m_driver->ClearLog();

    COdbcReg remover(kName);   // a fresh object knows nothing but the name
    EXPECT_TRUE(remover.RemoveDSN());
    EXPECT_FALSE(odbctest::UserDataSource(kName));
    EXPECT_FALSE(odbctest::UserDataSourceListed(kName));
    EXPECT_FALSE(remover.RemoveDSN());

    const auto calls = Calls();
    ASSERT_EQ(2u, calls.size());
    for (const auto& call : calls) {
        EXPECT_EQ(odbctest::kRemoveDsn, call.request);
        EXPECT_EQ(std::string(odbctest::kAccessDriver), call.driver);
        EXPECT_EQ(AttributeList({"DSN=ORBTEST_ODBC"}), call.attributes);
    }
    EXPECT_TRUE(calls[0].result);
    EXPECT_FALSE(calls[1].result);
}

TEST_F(OdbcRegTest, InstallerFailureIsReportedAsFalse)
{
    m_driver->FailDataSources(kName);
    COdbcReg source(kName);
    source.SetDatabasePath("C:\\x.mdb");
    EXPECT_FALSE(source.AddDSN());
    EXPECT_FALSE(odbctest::UserDataSource(kName));
    EXPECT_FALSE(source.RemoveDSN());
    EXPECT_EQ(2u, Calls().size());
}

TEST_F(OdbcRegTest, WithoutTheDriverRegisteredBothCallsFail)
{
    m_driver.reset();
    COdbcReg source(kName);
    source.SetDatabasePath("C:\\x.mdb");
    EXPECT_FALSE(source.AddDSN());
    EXPECT_FALSE(odbctest::UserDataSource(kName));
    EXPECT_FALSE(source.RemoveDSN());
}

// A list that fits its buffer exactly is sent whole; one byte more is refused
// before anything reaches the installer.
TEST_F(OdbcRegTest, ListsBeyondTheirBuffersAreRefusedAndNothingIsSent)
{
    const std::string description = "Orbana Software Mobile Version";
    struct AddCase { size_t size; bool readOnly; bool sent; };
    const AddCase addCases[] = {
        {772, false, true}, {773, false, false}, {772, true, true}, {773, true, false}, {4000, false, false}};
    for (const auto& c : addCases) {
        SCOPED_TRACE("add, list of " + std::to_string(c.size) + (c.readOnly ? " read-only" : ""));
        m_driver->ClearLog();
        COdbcReg source(kName);
        source.SetDescription(description);
        const std::string path = PathForListSize(c.size, c.readOnly, description);
        source.SetDatabasePath(path);
        source.SetReadOnly(c.readOnly);
        EXPECT_EQ(c.sent, source.AddDSN());
        const auto calls = Calls();
        ASSERT_EQ(c.sent ? 1u : 0u, calls.size());
        if (c.sent) {
            EXPECT_EQ(c.size, calls[0].attributes.size());
            std::map<std::string, std::string> values;
            ASSERT_TRUE(odbctest::UserDataSource(kName, &values));
            EXPECT_EQ(path, values["DBQ"]);
        } else {
            EXPECT_FALSE(odbctest::UserDataSource(kName));
        }
        odbctest::DeleteUserDataSource(kName);
    }

    // "DSN=" + name + zero + final zero; names this long are not valid data
    // source names, so the driver refuses them, but the call shows what was sent.
    struct RemoveCase { size_t nameLength; bool sent; };
    const RemoveCase removeCases[] = {{506, true}, {507, false}, {2000, false}};
    for (const auto& c : removeCases) {
        SCOPED_TRACE("remove, name of " + std::to_string(c.nameLength));
        m_driver->ClearLog();
        COdbcReg source(std::string(c.nameLength, 'N'));
        EXPECT_FALSE(source.RemoveDSN());
        const auto calls = Calls();
        ASSERT_EQ(c.sent ? 1u : 0u, calls.size());
        if (c.sent) {
            EXPECT_EQ(AttributeList({"DSN=" + std::string(c.nameLength, 'N')}), calls[0].attributes);
        }
    }
}

TEST_F(OdbcRegTest, AZeroByteInsideAnAttributeIsRefused)
{
    COdbcReg source(kName);
    source.SetDatabasePath(std::string("C:\\a.mdb\0READONLY=1", 19));
    EXPECT_FALSE(source.AddDSN());
    COdbcReg remover(std::string("ORBTEST_ODBC\0X", 14));
    EXPECT_FALSE(remover.RemoveDSN());
    EXPECT_TRUE(Calls().empty());
}

// The installer library comes from the system folder only. A probe program
// with a look-alike odbccp32.dll beside it first loads the library by name (the
// look-alike is taken: the threat is real), then registers and removes a source
// with COdbcReg: no look-alike, beside it or in its current folder, is loaded,
// and the real installer reaches the driver. Wine is told to prefer a native
// odbccp32 for the probe, as Windows would.
TEST_F(OdbcRegTest, InstallerIsLoadedFromTheSystemFolderOnly)
{
    const std::string overrideKey = "Software\\Wine\\AppDefaults\\odbc_load_probe.exe\\DllOverrides";
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, overrideKey.c_str(), 0, nullptr, 0, KEY_WRITE,
                                             nullptr, &key, nullptr));
    RegSetValueExA(key, "odbccp32", 0, REG_SZ, reinterpret_cast<const BYTE*>("native,builtin"), 15);
    RegCloseKey(key);

    testsupport::CTempDir current;
    testsupport::CTempDir elsewhere;
    const std::string fake = testsupport::UnixToWinePath(FAKE_INSTALLER_DLL);
    const std::string probe = testsupport::UnixToWinePath(LOAD_PROBE_EXE);
    ASSERT_TRUE(CopyFileA(fake.c_str(), current.Sub("odbccp32.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(probe.c_str(), elsewhere.Sub("odbc_load_probe.exe").c_str(), FALSE));

    struct Case { const char* label; std::string probe; const char* mode; std::string expectedLoad; };
    const Case cases[] = {
        // beside the probe in the build folder lies a look-alike as well
        {"by name, program folder", probe, "byname", testsupport::UnixToWinePath(FAKE_INSTALLER_DLL)},
        {"COdbcReg, program folder", probe, "odbcreg", ""},
        {"COdbcReg, current folder", elsewhere.Sub("odbc_load_probe.exe"), "odbcreg", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m_driver->ClearLog();
        const std::string marker = current.Sub("loaded.txt");
        DeleteFileA(marker.c_str());
        const auto result = testsupport::RunProgram(c.probe, c.mode, current.Path(),
                                                    {{"ORB_FAKE_INSTALLER_MARKER", marker}});
        ASSERT_TRUE(result.finished);
        std::string loaded;
        testsupport::ReadFileBytes(marker, loaded);
        if (c.expectedLoad.empty()) {
            EXPECT_EQ("", loaded) << "a look-alike was loaded";
            EXPECT_EQ(0u, result.exitCode);           // added and removed
            EXPECT_EQ(2u, Calls().size());            // through the real installer
        } else {
            EXPECT_EQ(c.expectedLoad + "\n", loaded);
        }
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\odbc_load_probe.exe");
}
