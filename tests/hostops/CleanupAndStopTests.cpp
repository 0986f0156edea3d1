// Host clean-up, application stop and a whole portable session end to end.
#include "HostOpsSupport.h"

#include <algorithm>

namespace hostops {
namespace {

using testsupport::ListTree;
using testsupport::WriteFileBytes;

class CleanupAndStop : public CHostOpsTest {};

TEST_F(CleanupAndStop, U3CleanupRemovesExactlyWhatWasCopied)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(Exists(Host() + "\\Orbana.exe"));
    ASSERT_TRUE(Exists(Tmp() + "\\CatClient\\catclient.ini"));
    // Files the configuration did not put there stay.
    ASSERT_TRUE(WriteFileBytes(Host() + "\\notes.txt", "mine"));
    ASSERT_TRUE(testsupport::MakeDirs(Host() + "\\Eigenes"));
    ASSERT_TRUE(WriteFileBytes(Host() + "\\Eigenes\\brief.doc", "mine too"));
    ASSERT_TRUE(WriteFileBytes(Tmp() + "\\other.tmp", "someone else's"));
    ASSERT_TRUE(WriteFileBytes(Host() + "\\temp\\session.tmp", "application temp"));

    CCleanupStandin standin(Local(""));
    ASSERT_TRUE(standin.Start());
    m_driver->ClearLog();
    const LauncherRun run = LaunchU3("-u3hostcleanup");
    EXPECT_TRUE(run.boxes.empty());

    // One broadcast with 0 and 0, taken while the first data source still existed,
    // and seen by the stand-in before the driver's first removal began.
    EXPECT_EQ(std::vector<std::string>{"1\t0\t0\t1"}, standin.Stop());
    const std::vector<odbctest::DriverCall> calls = m_driver->Calls();
    ASSERT_EQ(3u, calls.size());
    const char* const names[] = {"ORBWMV_APPDB", "ORBWMV_BLZDB", "ORBWMV_SYSDB"};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(odbctest::kRemoveDsn, calls[i].request);
        EXPECT_EQ(odbctest::AttributeList({std::string("DSN=") + names[i]}), calls[i].attributes);
        EXPECT_EQ(1, calls[i].cleanUpsSeen);
    }
    EXPECT_EQ(std::vector<bool>(3, false), DataSourcesPresent());

    EXPECT_EQ((std::vector<std::string>{"Eigenes\\", "Eigenes\\brief.doc", "notes.txt"}), ListTree(Host()));
    EXPECT_EQ((std::vector<std::string>{"other.tmp"}), ListTree(Tmp()));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
    // The drive keeps everything.
    EXPECT_TRUE(Exists(Docs() + "\\Orbana Software\\Dokumente\\Willkommen.txt"));
    EXPECT_TRUE(Exists(Data() + "\\hbkernel\\bpd\\customer.bpd"));
}

TEST_F(CleanupAndStop, UsbAndMIdentityCleanupRemoveNoFile)
{
    for (const char* kind : {"usb", "midentity"}) {
        SCOPED_TRACE(kind);
        FillDrive();
        LaunchUsb(std::string("-") + kind + "hostconfig");
        ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
        EXPECT_EQ(std::vector<bool>(3, true), DataSourcesPresent());
        const std::vector<std::string> driveBefore = ListTree(DriveRoot());
        const LauncherRun run = LaunchUsb(std::string("-") + kind + "hostcleanup");
        EXPECT_TRUE(run.boxes.empty());
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
        EXPECT_EQ(std::vector<bool>(3, false), DataSourcesPresent());
        EXPECT_EQ(driveBefore, ListTree(DriveRoot()));
    }
}

TEST_F(CleanupAndStop, U3AppStopSavesSettingsAndKernelData)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    // The application worked: new kernel data on the host, a new setting.
    ASSERT_TRUE(WriteFileBytes(Host() + "\\hbkernel\\bpd\\new.bpd", "new bpd"));
    ASSERT_TRUE(DeleteFileA((Host() + "\\hbkernel\\upd\\customer.upd").c_str()));
    ASSERT_TRUE(WriteFileBytes(Host() + "\\hbkernel\\upd\\new.upd", "new upd"));
    ASSERT_TRUE(WriteFileBytes(Host() + "\\hbkernel\\bpk\\new.bpk", "new bpk"));
    ASSERT_TRUE(WriteFileBytes(Host() + "\\hbkernel\\ptsec\\new.sec", "new ptsec"));
    ASSERT_TRUE(SetSz(kSettingsKey, "Konto", "1234567890"));

    const LauncherRun run = LaunchU3("-u3appstop");
    EXPECT_TRUE(run.boxes.empty());
    // bpd and upd now mirror the host (whose default files the customer's
    // replaced at configuration), bpk gains the host's files, ptsec is not carried.
    EXPECT_EQ((std::vector<std::string>{
                  "bpd\\", "bpd\\customer.bpd", "bpd\\new.bpd",
                  "bpk\\", "bpk\\customer.bpk", "bpk\\default.bpk", "bpk\\new.bpk",
                  "ptsec\\", "ptsec\\customer.sec", "upd\\", "upd\\new.upd"}),
              ListTree(Data() + "\\hbkernel"));
    std::string snapshot;
    ASSERT_TRUE(testsupport::ReadFileBytes(Data() + "\\reg.xml", snapshot));
    EXPECT_NE(std::string::npos, snapshot.find("<v name=\"Konto\" value=\"1234567890\"/>"));
    EXPECT_NE(std::string::npos, snapshot.find("<v name=\"MVDeviceType\" value=\"1\"/>"));
    // The stop changes nothing on the host.
    EXPECT_EQ("1234567890", ReadStringValues(kSettingsKey)["Konto"]);
}

TEST_F(CleanupAndStop, UsbAppStopSavesTheSnapshotOnly)
{
    FillDrive();
    LaunchUsb("-usbhostconfig");
    ASSERT_TRUE(SetSz(kSettingsKey, "Konto", "42"));
    const std::vector<std::string> driveBefore = ListTree(DriveRoot());
    const LauncherRun run = LaunchUsb("-usbappstop");
    EXPECT_TRUE(run.boxes.empty());
    // The snapshot lies in the drive's program folder, which is also its data folder.
    std::string snapshot;
    ASSERT_TRUE(testsupport::ReadFileBytes(Exec() + "\\reg.xml", snapshot));
    EXPECT_NE(std::string::npos, snapshot.find("<v name=\"Konto\" value=\"42\"/>"));
    EXPECT_NE(std::string::npos, snapshot.find("<v name=\"MVDeviceType\" value=\"2\"/>"));
    std::vector<std::string> driveAfter = ListTree(DriveRoot());
    driveAfter.erase(std::remove(driveAfter.begin(), driveAfter.end(), "Exec\\reg.xml"), driveAfter.end());
    EXPECT_EQ(driveBefore, driveAfter);
}

TEST_F(CleanupAndStop, AppStopWithoutSettingsKeyKeepsTheOldSnapshot)
{
    FillDrive();
    const std::string old = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- the snapshot of an earlier stop -->\r\n";
    ASSERT_TRUE(WriteFileBytes(Exec() + "\\reg.xml", old));
    ASSERT_TRUE(WriteFileBytes(Data() + "\\reg.xml", old));
    LaunchUsb("-usbappstop");
    EXPECT_TRUE(FileHolds(Exec() + "\\reg.xml", old));
    LaunchU3("-u3appstop");
    EXPECT_TRUE(FileHolds(Data() + "\\reg.xml", old));
}

// Configuration, stop, clean-up, configuration on a fresh host: the settings
// come back as they were, apart from the launcher's own values.
TEST_F(CleanupAndStop, WholeSessionRestoresTheSettingsOnAFreshHost)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    // The application keeps a few hundred settings of every kind.
    const std::string key = kSettingsKey;
    for (int group = 0; group < 10; ++group) {
        const std::string sub = key + "\\Gruppe" + std::to_string(group);
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(SetSz(sub, "Wert" + std::to_string(i), "Inhalt " + std::to_string(group * 100 + i)));
    }
    HKEY typed = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (key + "\\Typen\\Tief\\Tiefer").c_str(), 0, nullptr,
                                             0, KEY_WRITE, nullptr, &typed, nullptr));
    const DWORD number = 4711;
    const BYTE binary[] = {1, 171, 255};
    const char multi[] = "eins\0zwei\0";
    const char expand[] = "%TEMP%\\orb";
    RegSetValueExA(typed, "Zahl", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    RegSetValueExA(typed, "Bytes", 0, REG_BINARY, binary, sizeof(binary));
    RegSetValueExA(typed, "Liste", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof(multi));
    RegSetValueExA(typed, "Pfad", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof(expand));
    RegSetValueExA(typed, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("standard"), 9);
    RegCloseKey(typed);
    ASSERT_TRUE(SetSz(key, "Umlaut", "Prüfung für Überweisung"));

    RegTree before;
    ASSERT_TRUE(ReadRegTree(kSettingsKey, before));
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));

    // A fresh host: another host folder, nothing of the old one in the registry.
    std::vector<EnvChange> env = U3Environment();
    const std::string freshHost = Local("NeuerHost");
    ASSERT_TRUE(testsupport::MakeDirs(freshHost));
    env.push_back({"U3_HOST_EXEC_PATH", freshHost});
    const LauncherRun run = Launch("-u3hostconfig", env);
    EXPECT_TRUE(run.boxes.empty());

    RegTree after;
    ASSERT_TRUE(ReadRegTree(kSettingsKey, after));
    RegTree expected = before;
    expected["|AppHostExecPath"] = Sz(freshHost);
    expected["|LastBackup"] = Sz(LocalDate());
    EXPECT_EQ(expected.size(), after.size());
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry.first);
        ASSERT_TRUE(after.count(entry.first));
        EXPECT_EQ(entry.second.type, after[entry.first].type);
        EXPECT_EQ(entry.second.bytes, after[entry.first].bytes);
    }
    EXPECT_EQ(std::vector<bool>(3, true), DataSourcesPresent());
    EXPECT_TRUE(Exists(freshHost + "\\Orbana.exe"));
    EXPECT_TRUE(FileHolds(freshHost + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));
}

// A data source the user removed by hand before the clean-up does not keep the
// other two on the host.
TEST_F(CleanupAndStop, CleanupRemovesTheOtherSourcesWhenOneIsAlreadyGone)
{
    const char* const names[] = {"ORBWMV_APPDB", "ORBWMV_BLZDB", "ORBWMV_SYSDB"};
    for (const char* gone : names) {
        SCOPED_TRACE(gone);
        FillDrive();
        LaunchUsb("-usbhostconfig");
        ASSERT_EQ(std::vector<bool>(3, true), DataSourcesPresent());
        odbctest::DeleteUserDataSource(gone);
        ASSERT_FALSE(odbctest::UserDataSource(gone));
        m_driver->ClearLog();
        const LauncherRun run = LaunchUsb("-usbhostcleanup");
        EXPECT_TRUE(run.boxes.empty());
        EXPECT_EQ(3u, DriverCalls(odbctest::kRemoveDsn).size());
        EXPECT_EQ(std::vector<bool>(3, false), DataSourcesPresent());
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
    }
}

}  // namespace
}  // namespace hostops
