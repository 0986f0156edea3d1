// The customer's data are never lost on the way, and names built from an
// empty environment path are never written, emptied or deleted.
#include "HostOpsSupport.h"

namespace hostops {
namespace {

using testsupport::ListTree;
using testsupport::WriteFileBytes;

const char kBankDataValue[] = "VurozUvezTmp";

class BankData : public CHostOpsTest {
protected:
    // What the bank-code setup leaves: a folder with "VurozUvez" in it, named
    // by the hand-over value.
    std::string LeaveBankData()
    {
        const std::string folder = Local("lokset_tmp");
        EXPECT_TRUE(testsupport::MakeDirs(folder + "\\VurozUvez\\Institut"));
        EXPECT_TRUE(WriteFileBytes(folder + "\\VurozUvez\\bank.dat", "bank data"));
        EXPECT_TRUE(WriteFileBytes(folder + "\\VurozUvez\\Institut\\blz.dat", "12345678"));
        EXPECT_TRUE(WriteFileBytes(folder + "\\setup.log", "other things in the folder"));
        EXPECT_TRUE(SetSz(kSettingsKey, kBankDataValue, folder));
        return folder;
    }
    const std::vector<std::string> kImported = {"Institut\\", "Institut\\blz.dat", "bank.dat"};
};

TEST_F(BankData, MovedOntoTheDriveReplacingItsEarlierContent)
{
    struct Case { const char* args; bool u3; };
    for (const Case& c : {Case{"-u3hostconfig", true}, Case{"-usbhostconfig", false}}) {
        SCOPED_TRACE(c.args);
        FillDrive();
        ASSERT_TRUE(testsupport::MakeDirs(Exec() + "\\VurozUvez\\Alt"));
        ASSERT_TRUE(WriteFileBytes(Exec() + "\\VurozUvez\\Alt\\old.dat", "earlier bank data"));
        const std::string folder = LeaveBankData();

        c.u3 ? LaunchU3(c.args) : LaunchUsb(c.args);
        EXPECT_EQ(kImported, ListTree(Exec() + "\\VurozUvez"));
        EXPECT_TRUE(FileHolds(Exec() + "\\VurozUvez\\Institut\\blz.dat", "12345678"));
        EXPECT_FALSE(Exists(folder));
        EXPECT_EQ(0u, ReadStringValues(kSettingsKey).count(kBankDataValue));
        testsupport::RemoveTree(Exec() + "\\VurozUvez");
    }
}

TEST_F(BankData, StaysOnTheHostUntilEveryFileArrived)
{
    FillDrive();
    const std::string folder = LeaveBankData();
    {
        // A file that cannot be read while the launcher runs.
        HANDLE locked = CreateFileA((folder + "\\VurozUvez\\Institut\\blz.dat").c_str(), GENERIC_READ | GENERIC_WRITE,
                                    0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, locked);
        LaunchU3("-u3hostconfig");
        CloseHandle(locked);
    }
    // Folder and value survive, also the settings key's delete and restore.
    EXPECT_TRUE(FileHolds(folder + "\\VurozUvez\\bank.dat", "bank data"));
    EXPECT_TRUE(FileHolds(folder + "\\VurozUvez\\Institut\\blz.dat", "12345678"));
    std::map<std::string, std::string> settings = ReadStringValues(kSettingsKey);
    EXPECT_EQ(folder, settings[kBankDataValue]);
    EXPECT_EQ("1", settings["IsMobileVersion"]);

    // The next host configuration finishes the move.
    LaunchU3("-u3hostconfig");
    EXPECT_EQ(kImported, ListTree(Exec() + "\\VurozUvez"));
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(0u, ReadStringValues(kSettingsKey).count(kBankDataValue));
}

TEST_F(BankData, ValueWithoutDataFolderStays)
{
    FillDrive();
    const std::string folder = Local("lokset_empty");
    ASSERT_TRUE(testsupport::MakeDirs(folder));
    ASSERT_TRUE(SetSz(kSettingsKey, kBankDataValue, folder));
    LaunchU3("-u3hostconfig");
    EXPECT_EQ(folder, ReadStringValues(kSettingsKey)[kBankDataValue]);
    EXPECT_TRUE(Exists(folder));
    EXPECT_FALSE(Exists(Exec() + "\\VurozUvez"));
}

// A value naming the drive's own program folder, or a folder inside the
// drive's bank data: source and target overlap, so emptying the target would
// empty the source, and removing the named folder could take the whole
// program folder with it.
TEST_F(BankData, ValueOverlappingTheDriveChangesNothing)
{
    FillDrive();
    ASSERT_TRUE(testsupport::MakeDirs(Exec() + "\\VurozUvez\\Neu\\VurozUvez"));
    ASSERT_TRUE(WriteFileBytes(Exec() + "\\VurozUvez\\bank.dat", "bank data"));
    ASSERT_TRUE(WriteFileBytes(Exec() + "\\VurozUvez\\Neu\\VurozUvez\\neu.dat", "new bank data"));
    const std::vector<std::string> driveBefore = ListTree(Exec());
    for (const std::string& value : {Exec(), Exec() + "\\VurozUvez\\Neu"}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(SetSz(kSettingsKey, kBankDataValue, value));
        LaunchUsb("-usbhostconfig");
        EXPECT_EQ(driveBefore, ListTree(Exec()));
        EXPECT_EQ(value, ReadStringValues(kSettingsKey)[kBankDataValue]);
    }
}

TEST_F(BankData, SurvivesAStopAndCleanupCycleWhileNotMoved)
{
    FillDrive();
    const std::string folder = Local("lokset_later");
    ASSERT_TRUE(testsupport::MakeDirs(folder));
    ASSERT_TRUE(SetSz(kSettingsKey, kBankDataValue, folder));
    LaunchU3("-u3hostconfig");
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    // The data arrive later; the snapshot still names them.
    ASSERT_TRUE(testsupport::MakeDirs(folder + "\\VurozUvez"));
    ASSERT_TRUE(WriteFileBytes(folder + "\\VurozUvez\\bank.dat", "late bank data"));
    LaunchU3("-u3hostconfig");   // restores the value from the snapshot
    LaunchU3("-u3hostconfig");   // and moves the data
    EXPECT_TRUE(FileHolds(Exec() + "\\VurozUvez\\bank.dat", "late bank data"));
    EXPECT_FALSE(Exists(folder));
    // The snapshot's copy of the value names nothing any more and is dropped.
    EXPECT_EQ(0u, ReadStringValues(kSettingsKey).count(kBankDataValue));
}

// An application stop on a host whose kernel folder is gone keeps the
// customer's kernel data on the drive.
TEST_F(BankData, AppStopWithoutHostKernelKeepsTheDriveKernelData)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    testsupport::RemoveTree(Host() + "\\hbkernel");
    LaunchU3("-u3appstop");
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\upd\\customer.upd", "customer upd"));
    EXPECT_TRUE(Exists(Data() + "\\reg.xml"));
}

// A kernel-data swap cut short left the drive's bpd set aside in "hbkerne_".
// While that folder cannot be moved back, the set aside stays whole.
TEST_F(BankData, InterruptedSwapKeepsTheSetAsideUntilItIsBack)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    const std::string retired = Data() + "\\hbkerne_";
    ASSERT_TRUE(testsupport::MakeDirs(retired));
    ASSERT_TRUE(MoveFileA((Data() + "\\hbkernel\\bpd").c_str(), (retired + "\\bpd").c_str()));
    ASSERT_TRUE(WriteFileBytes(retired + "\\bpd\\drive-only.bpd", "only on the drive"));
    {
        // Another program holds the folder set aside without letting it be moved.
        HANDLE held = CreateFileA((retired + "\\bpd").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        EXPECT_FALSE(MoveFileA((retired + "\\bpd").c_str(), Local("probe").c_str()));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
        LaunchU3("-u3appstop");
        CloseHandle(held);
    }
    // The move back failed, and nothing of the set aside is gone.
    EXPECT_FALSE(Exists(Data() + "\\hbkernel\\bpd"));
    EXPECT_TRUE(FileHolds(retired + "\\bpd\\customer.bpd", "customer bpd"));
    EXPECT_TRUE(FileHolds(retired + "\\bpd\\drive-only.bpd", "only on the drive"));
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\upd\\customer.upd", "customer upd"));

    // Free again: the next run puts it back whole, the file only it held
    // included; the host's set, which the session did not change (host = base),
    // is not written over it, nor kept beside.
    LaunchU3("-u3appstop");
    EXPECT_FALSE(Exists(retired));
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\drive-only.bpd", "only on the drive"));
    EXPECT_FALSE(Exists(Data() + "\\hbkept1"));
}

// A host configuration after a swap cut short gives the host the whole set,
// so that the next stop does not save a set without the folder set aside.
TEST_F(BankData, HostConfigurationAfterAnInterruptedSwapTakesTheWholeSet)
{
    FillDrive();
    const std::string retired = Data() + "\\hbkerne_";
    ASSERT_TRUE(testsupport::MakeDirs(retired));
    ASSERT_TRUE(MoveFileA((Data() + "\\hbkernel\\bpd").c_str(), (retired + "\\bpd").c_str()));

    LaunchU3("-u3hostconfig");
    EXPECT_TRUE(FileHolds(Host() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));
    EXPECT_FALSE(Exists(retired));

    LaunchU3("-u3appstop");
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));
    EXPECT_FALSE(Exists(retired));
}

// ---- empty environment paths

// Runs with the current drive E: (the working directory lies on it), so that
// a name built from an empty path, such as "\hbkernel\", would land in E:\.
class EmptyPath : public CHostOpsTest {
protected:
    void SetUp() override
    {
        CHostOpsTest::SetUp();
        const std::string root = testsupport::TestDrive();
        for (const char* folder : {"\\hbkernel", "\\temp", "\\database", "\\VurozUvez", "\\CatClient",
                                   "\\Dokumente"})
            ASSERT_FALSE(Exists(root + folder)) << "left over: " << root + folder;
        ASSERT_FALSE(Exists(root + "\\reg.xml"));
        ASSERT_FALSE(Exists(root + "\\Orbana.exe"));
        // What an unrelated user keeps in the root of the drive.
        m_sentinels = {root + "\\hbkernel\\bpd\\keep.bpd", root + "\\hbkernel\\upd\\keep.upd",
                       root + "\\temp\\keep.tmp", root + "\\database\\keep.mdb", root + "\\Orbana.exe"};
        for (const std::string& file : m_sentinels) {
            ASSERT_TRUE(testsupport::MakeDirs(file.substr(0, file.rfind('\\'))));
            ASSERT_TRUE(WriteFileBytes(file, "keep"));
        }
        m_rootBefore = RootEntries();
        ASSERT_TRUE(testsupport::MakeDirs(DriveRoot() + "\\cwd"));
    }
    void TearDown() override
    {
        const std::string root = testsupport::TestDrive();
        for (const char* folder : {"\\hbkernel", "\\temp", "\\database", "\\VurozUvez", "\\CatClient"})
            testsupport::RemoveTree(root + folder);
        DeleteFileA((root + "\\Orbana.exe").c_str());
        DeleteFileA((root + "\\reg.xml").c_str());
        CHostOpsTest::TearDown();
    }

    // The drive's tree outside the test's own folder.
    std::vector<std::string> RootEntries() const
    {
        std::vector<std::string> entries;
        const std::string own = DriveRoot().substr(DriveRoot().rfind('\\') + 1) + "\\";
        for (const std::string& entry : ListTree(testsupport::TestDrive() + "\\")) {
            if (entry.compare(0, own.size(), own) != 0 && entry.compare(0, 8, "hostops_") != 0 &&
                entry.compare(0, 4, "e2e_") != 0)
                entries.push_back(entry);
        }
        return entries;
    }

    void ExpectRootUntouched()
    {
        for (const std::string& file : m_sentinels)
            EXPECT_TRUE(FileHolds(file, "keep")) << file;
        EXPECT_EQ(m_rootBefore, RootEntries());
    }

    // U3 variables of this world without the one named.
    std::vector<EnvChange> U3Without(const char* name) const
    {
        std::vector<EnvChange> env = U3Environment();
        env.push_back({name, "", true});
        return env;
    }

    LauncherRun Run(const std::string& args, const std::vector<EnvChange>& env)
    {
        return Launch(args, env, DriveRoot() + "\\cwd");
    }

    std::vector<std::string> m_sentinels;
    std::vector<std::string> m_rootBefore;
};

TEST_F(EmptyPath, HostConfigurationWithoutHostFolder)
{
    FillDrive();
    const LauncherRun run = Run("-u3hostconfig", U3Without("U3_HOST_EXEC_PATH"));
    ExpectRootUntouched();
    // The steps that do not need the host folder still run.
    std::map<std::string, std::string> settings = ReadStringValues(kSettingsKey);
    EXPECT_EQ("", settings["AppHostExecPath"]);
    EXPECT_EQ(Data(), settings["LocalDataPath"]);
    EXPECT_TRUE(Exists(Tmp() + "\\CatClient\\catclient.ini"));
    EXPECT_TRUE(Exists(Docs() + "\\Orbana Software\\Dokumente\\Willkommen.txt"));
    EXPECT_TRUE(run.boxes.empty());
}

TEST_F(EmptyPath, HostConfigurationWithoutDriveFolders)
{
    FillDrive();
    ASSERT_TRUE(SetSz(kSettingsKey, kBankDataValue, Local("lokset_tmp")));
    ASSERT_TRUE(testsupport::MakeDirs(Local("lokset_tmp") + "\\VurozUvez"));
    ASSERT_TRUE(WriteFileBytes(Local("lokset_tmp") + "\\VurozUvez\\bank.dat", "bank data"));
    std::vector<EnvChange> env = U3Without("U3_DEVICE_EXEC_PATH");
    env.push_back({"U3_APP_DATA_PATH", "", true});
    Run("-u3hostconfig", env);
    ExpectRootUntouched();
    // Nowhere to put the bank data: they stay where they are, and so does the value.
    EXPECT_TRUE(Exists(Local("lokset_tmp") + "\\VurozUvez\\bank.dat"));
    EXPECT_EQ(Local("lokset_tmp"), ReadStringValues(kSettingsKey)[kBankDataValue]);
    EXPECT_EQ("1", ReadStringValues(kSettingsKey)["MVDeviceType"]);
}

TEST_F(EmptyPath, CleanupAndStopWithoutFolders)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(Exists(Tmp() + "\\CatClient"));
    ASSERT_TRUE(WriteFileBytes(Host() + "\\hbkernel\\bpd\\new.bpd", "new"));

    Run("-u3appstop", U3Without("U3_APP_DATA_PATH"));
    ExpectRootUntouched();
    EXPECT_FALSE(Exists(Data() + "\\hbkernel\\bpd\\new.bpd"));

    Run("-u3appstop", U3Without("U3_HOST_EXEC_PATH"));
    ExpectRootUntouched();
    EXPECT_TRUE(Exists(Data() + "\\reg.xml"));   // the snapshot does not need the host folder
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));

    Run("-u3hostcleanup", U3Without("U3_HOST_EXEC_PATH"));
    ExpectRootUntouched();
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
    EXPECT_FALSE(Exists(Tmp() + "\\CatClient"));
    EXPECT_TRUE(Exists(Host() + "\\Orbana.exe"));   // the host folder was not known to this run
}

}  // namespace
}  // namespace hostops
