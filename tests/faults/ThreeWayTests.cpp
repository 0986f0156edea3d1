// Sessions whose order of events a recorded state alone misjudged: the keeper
// compares base, host and drive before it drops, replaces or carries over
// anything. A session that crashed on one PC while another PC saved a newer
// set; a stick stopped on two PCs and never cleaned up; a configuration cut in
// its restore and used anyway; a configuration whose drive cannot be reached;
// two drives on one PC, each with a host folder of its own. "Another PC" is
// this prefix with the first PC's settings key, record and host kernel folder
// set aside, as they stay on a PC the stick left.
#include "FaultSupport.h"

#include "common/ProcessRun.h"

namespace faults {
namespace {

using faults::FileBytes;
using faults::Contains;
using faults::BoxTexts;
using faults::AnyBoxSays;

using hostops::FileHolds;
using hostops::kSettingsKey;

const char kStateKey[] = "Software\\Orbana_MV_Launcher";
// Words of the launcher's own messages (ASCII, so the code page does not matter).
const char kKernelBesideWords[] = "Sie wurden auf dem Laufwerk gesondert aufbewahrt";
const char kKeptWords[] = "gesondert aufbewahrt";
const char kStayOnHostWords[] = "Sie bleiben auf diesem PC erhalten";
const char kDriveGoneWords[] = "Das mobile Laufwerk ist nicht mehr erreichbar";
const char kOtherDriveInUseWords[] = "noch mit einem anderen mobilen Laufwerk";
const char kNotThisDriveLogWords[] = "Nichts gesichert: die Sitzung auf diesem PC";

std::string Value(const std::string& text)
{
    return "value=\"" + text + "\"";
}

int SubKeyCount(const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD count = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return static_cast<int>(count);
}

// Makes HKCU\subKey hold exactly the tree (as ReadRegTree gives it; an empty
// tree: no key).
void WriteRegTree(const std::string& subKey, const hostops::RegTree& tree)
{
    testsupport::DeleteHkcuTree(subKey);
    for (const auto& entry : tree) {
        const size_t bar = entry.first.find('|');
        std::string path = entry.first.substr(0, bar);
        if (!path.empty() && path.back() == '\\')
            path.pop_back();
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER,
                                                 (path.empty() ? subKey : subKey + "\\" + path).c_str(), 0, nullptr,
                                                 0, KEY_WRITE, nullptr, &key, nullptr));
        if (bar != std::string::npos)
            RegSetValueExA(key, entry.first.substr(bar + 1).c_str(), 0, entry.second.type,
                           reinterpret_cast<const BYTE*>(entry.second.bytes.data()),
                           static_cast<DWORD>(entry.second.bytes.size()));
        RegCloseKey(key);
    }
}

class ThreeWay : public CFaultTest {
protected:
    std::string Kernel() const { return Data() + "\\hbkernel"; }
    std::string HostKernel() const { return Host() + "\\hbkernel"; }

    // What a PC keeps of a session when the stick leaves it: the settings key,
    // the launcher's record and the host kernel folder. Away: set aside, the
    // prefix is a PC that never saw the stick; Back: as the stick left it.
    struct CPcState {
        hostops::RegTree settings, record;
        std::string kernelAside;
    };
    CPcState PcAway(const std::string& name)
    {
        CPcState pc;
        hostops::ReadRegTree(kSettingsKey, pc.settings);
        hostops::ReadRegTree(kStateKey, pc.record);
        testsupport::DeleteHkcuTree(kSettingsKey);
        testsupport::DeleteHkcuTree(kStateKey);
        // Moved, so that every file keeps its write time.
        pc.kernelAside = Local(name + "-hbkernel");
        if (!Missing(HostKernel())) {
            EXPECT_TRUE(MoveFileA(HostKernel().c_str(), pc.kernelAside.c_str())) << GetLastError();
        }
        return pc;
    }
    void PcBack(const CPcState& pc)
    {
        WriteRegTree(kSettingsKey, pc.settings);
        WriteRegTree(kStateKey, pc.record);
        if (!Missing(pc.kernelAside)) {
            ASSERT_TRUE(Missing(HostKernel()));
            ASSERT_TRUE(MoveFileA(pc.kernelAside.c_str(), HostKernel().c_str())) << GetLastError();
        }
    }

    // A whole session on the drive: configured, settings written, stopped and cleaned up.
    void SavedSession()
    {
        FillDrive();
        LaunchU3("-u3hostconfig");
        WriteApplicationSettings("konto", 2, 6);
        LaunchU3("-u3appstop");
        LaunchU3("-u3hostcleanup");
    }

    // The other PC's whole session: it changes kunde.bpd and adds a file in bpd
    // and upd, and a setting; stopped and cleaned up.
    void OtherPcSession()
    {
        LaunchU3("-u3hostconfig");
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "PC", "zwei"));
        ASSERT_TRUE(testsupport::WriteFileBytes(HostKernel() + "\\bpd\\kunde.bpd", "kunde pc2"));
        ASSERT_TRUE(testsupport::WriteFileBytes(HostKernel() + "\\bpd\\pc2new.bpd", "neu pc2"));
        ASSERT_TRUE(testsupport::WriteFileBytes(HostKernel() + "\\upd\\pc2new.upd", "neu pc2 upd"));
        const LauncherRun stop = LaunchU3("-u3appstop");
        ASSERT_TRUE(stop.boxes.empty()) << BoxTexts(stop.boxes);
        LaunchU3("-u3hostcleanup");
        ASSERT_TRUE(FileHolds(Kernel() + "\\bpd\\pc2new.bpd", "neu pc2"));
    }

    void ExpectOtherPcsSetOnTheDrive()
    {
        EXPECT_TRUE(FileHolds(Kernel() + "\\bpd\\kunde.bpd", "kunde pc2"));
        EXPECT_TRUE(FileHolds(Kernel() + "\\bpd\\pc2new.bpd", "neu pc2"));
        EXPECT_TRUE(FileHolds(Kernel() + "\\upd\\pc2new.upd", "neu pc2 upd"));
        EXPECT_TRUE(Contains(FileBytes(Snapshot()), Value("zwei")));
    }
};

// Seen case: PC 1's session crashed (no stop, no clean-up) after it changed
// kunde.bpd and added pc1.upd; PC 2 saved a newer set; back on PC 1, the
// configuration finds the drive's set is not the one PC 1's copy was made from
// (and the host's not the one it made): both changed, so PC 1's set is kept
// beside the drive's (hbkept1, one box), and PC 2's files stay.
TEST_F(ThreeWay, CrashedSessionsHostSetNeverGoesOverANewerDriveSet)
{
    SavedSession();
    ASSERT_TRUE(testsupport::WriteFileBytes(Kernel() + "\\bpd\\kunde.bpd", "kunde alt"));
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "PC", "eins"));
    ASSERT_TRUE(testsupport::WriteFileBytes(HostKernel() + "\\bpd\\kunde.bpd", "kunde pc1"));
    ASSERT_TRUE(testsupport::WriteFileBytes(HostKernel() + "\\upd\\pc1.upd", "neu pc1"));
    const CPcState pc1 = PcAway("pc1");   // the crash: the stick leaves PC 1 as it is
    OtherPcSession();
    PcBack(pc1);

    const LauncherRun config = LaunchU3("-u3hostconfig");
    ExpectOtherPcsSetOnTheDrive();
    EXPECT_TRUE(AnyBoxSays(config.boxes, kKernelBesideWords)) << BoxTexts(config.boxes);
    EXPECT_TRUE(FileHolds(Data() + "\\hbkept1\\bpd\\kunde.bpd", "kunde pc1"));
    EXPECT_TRUE(FileHolds(Data() + "\\hbkept1\\upd\\pc1.upd", "neu pc1"));
    // The settings of the crash are kept as well, reg.xml is PC 2's.
    EXPECT_TRUE(Contains(FileBytes(Data() + "\\reg.lft"), Value("eins")));
    // The host now holds the drive's newer set.
    EXPECT_TRUE(FileHolds(HostKernel() + "\\bpd\\pc2new.bpd", "neu pc2"));
    EXPECT_TRUE(Missing(HostKernel() + "\\upd\\pc1.upd"));
    // Told once.
    const LauncherRun again = LaunchU3("-u3hostconfig");
    EXPECT_FALSE(AnyBoxSays(again.boxes, kKeptWords)) << BoxTexts(again.boxes);
    LaunchU3("-u3hostcleanup");
}

// A stick stopped on PC 1, the application writing a kernel file after the
// stop, pulled before the clean-up; PC 2 saves a newer set; then PC 1's clean-up
// (the platform's, at the next insertion): the drive's set is not the one PC 1's
// copy was made from, so PC 1's set is kept beside it (hbkept1, one box naming
// it), never carried over; without a change after the stop, nothing is written.
TEST_F(ThreeWay, StaleHostSetIsKeptBesideANewerDriveSetByTheCleanup)
{
    SavedSession();
    struct Way { const char* label; bool changedAfterStop; };
    for (const Way& way : {Way{"changed after the stop", true}, Way{"unchanged since the stop", false}}) {
        SCOPED_TRACE(way.label);
        LaunchU3("-u3hostconfig");
        ASSERT_TRUE(testsupport::WriteFileBytes(HostKernel() + "\\bpd\\kunde.bpd", "kunde pc1"));
        ASSERT_TRUE(LaunchU3("-u3appstop").boxes.empty());
        if (way.changedAfterStop) {
            ASSERT_TRUE(testsupport::WriteFileBytes(HostKernel() + "\\upd\\pc1-spaet.upd", "pc1 spaet"));
        }
        const CPcState pc1 = PcAway(std::string("pc1-") + (way.changedAfterStop ? "a" : "b"));
        OtherPcSession();
        const FileMap driveSet = ReadTree(Kernel());
        PcBack(pc1);

        const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
        EXPECT_EQ(Describe(driveSet), Describe(ReadTree(Kernel())));
        ExpectOtherPcsSetOnTheDrive();
        if (way.changedAfterStop) {
            EXPECT_TRUE(AnyBoxSays(cleanup.boxes, "Die HBCI-Daten dieser Sitzung wurden nicht")) << BoxTexts(cleanup.boxes);
            EXPECT_TRUE(AnyBoxSays(cleanup.boxes, Data() + "\\hbkept1")) << BoxTexts(cleanup.boxes);
            EXPECT_TRUE(FileHolds(Data() + "\\hbkept1\\upd\\pc1-spaet.upd", "pc1 spaet"));
        } else {
            EXPECT_TRUE(cleanup.boxes.empty()) << BoxTexts(cleanup.boxes);
            EXPECT_TRUE(Missing(Data() + "\\hbkept1"));
        }
        EXPECT_TRUE(Missing(HostKernel()));
        FileMap none;
        ASSERT_TRUE(WriteTree(Data() + "\\hbkept1", none));
        RemoveDirectoryA((Data() + "\\hbkept1").c_str());
        DeleteFileA((Data() + "\\reg.tld").c_str());
    }
}

// Seen cases: a stick stopped on PC 1 and pulled before the clean-up, then a
// whole session on PC 2, then PC 1 again. PC 1's key and host set are the ones
// its stop saved (host = base): nothing of them is kept again, no box, PC 2's
// settings and set are restored; and so on every return, to either PC.
TEST_F(ThreeWay, StoppedButNotCleanedUpSessionIsNeverKeptAgain)
{
    SavedSession();
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "PC", "eins"));
    ASSERT_TRUE(testsupport::WriteFileBytes(HostKernel() + "\\bpd\\kunde.bpd", "kunde pc1"));
    ASSERT_TRUE(LaunchU3("-u3appstop").boxes.empty());
    const CPcState pc1 = PcAway("pc1");
    OtherPcSession();
    PcBack(pc1);

    const LauncherRun config = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(config.boxes.empty()) << BoxTexts(config.boxes);
    ExpectOtherPcsSetOnTheDrive();
    EXPECT_EQ("zwei", hostops::ReadStringValues(kSettingsKey)["PC"]);
    EXPECT_TRUE(FileHolds(HostKernel() + "\\bpd\\kunde.bpd", "kunde pc2"));
    for (const char* kept : {"\\reg.lft", "\\reg.new", "\\hbkept1"})
        EXPECT_TRUE(Missing(Data() + kept)) << kept;

    // Back and forth, stopped and never cleaned up on either PC: each return
    // restores the other PC's last save and keeps nothing.
    CPcState away = PcAway("pc1-again");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string tag = "runde" + std::to_string(round);
        const LauncherRun here = LaunchU3("-u3hostconfig");
        EXPECT_TRUE(here.boxes.empty()) << BoxTexts(here.boxes);
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "PC", tag));
        ASSERT_TRUE(LaunchU3("-u3appstop").boxes.empty());
        const CPcState left = PcAway("pc-round" + std::to_string(round));
        PcBack(away);
        away = left;
        EXPECT_TRUE(Contains(FileBytes(Snapshot()), Value(tag)));
    }
    const LauncherRun last = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(last.boxes.empty()) << BoxTexts(last.boxes);
    EXPECT_EQ("runde2", hostops::ReadStringValues(kSettingsKey)["PC"]);
    for (const char* kept : {"\\reg.lft", "\\reg.new", "\\hbkept1"})
        EXPECT_TRUE(Missing(Data() + kept)) << kept;
    LaunchU3("-u3hostcleanup");
}

// Seen case: a configuration cut while it rebuilt the key, the application used
// anyway (the platform starts it whatever the outcome), then a crash; and the
// same with a clean-up whose drive was gone (the key parked, a box). The next
// configuration compares the key with reg.xml before it discards anything: the
// session's new entry is kept (reg.lft, told), reg.xml untouched.
TEST_F(ThreeWay, CutRestoreThenUsedIsComparedBeforeAnythingIsDropped)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    WriteApplicationSettings("gross", 120, 20);
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    const std::string konten = std::string(kSettingsKey) + "\\Konten";
    struct Way { const char* label; bool cleanupWithoutDrive; };
    for (const Way& way : {Way{"crash", false}, Way{"clean-up without the drive", true}}) {
        SCOPED_TRACE(way.label);
        const std::string snapshot = FileBytes(Snapshot());
        RunHooks cut;
        cut.onTick = [&](const std::vector<std::string>&) {
            const int restored = SubKeyCount(konten);
            return restored >= 5 && restored < 100;
        };
        const FaultRun run = LaunchWith("-u3hostconfig", U3Environment(), cut);
        ASSERT_TRUE(run.killed) << "the configuration was not cut";
        const int restored = SubKeyCount(konten);
        ASSERT_GE(restored, 5);   // the fault happened: part of the key only
        ASSERT_LT(restored, 120);
        ASSERT_TRUE(hostops::SetSz(kSettingsKey + std::string("\\Konten\\Neu"), "Konto", way.label));
        if (way.cleanupWithoutDrive) {
            std::vector<EnvChange> gone = U3Environment();
            gone.push_back({"U3_IS_DEVICE_AVAILABLE", "false"});
            const LauncherRun cleanup = Launch("-u3hostcleanup", gone);
            EXPECT_TRUE(AnyBoxSays(cleanup.boxes, kDriveGoneWords)) << BoxTexts(cleanup.boxes);
            ASSERT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kSettingsKey));
        }
        const LauncherRun config = LaunchU3("-u3hostconfig");
        EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));
        EXPECT_TRUE(Contains(FileBytes(Data() + "\\reg.lft"), Value(way.label)));
        EXPECT_TRUE(AnyBoxSays(config.boxes, kKeptWords)) << BoxTexts(config.boxes);
        EXPECT_EQ(120, SubKeyCount(konten));
        LaunchU3("-u3hostcleanup");
        DeleteFileA((Data() + "\\reg.lft").c_str());
    }
    // A cut restore that nobody used holds nothing reg.xml lacks: dropped
    // without a word, nothing kept.
    RunHooks cut;
    cut.onTick = [&](const std::vector<std::string>&) {
        const int restored = SubKeyCount(konten);
        return restored >= 5 && restored < 100;
    };
    const FaultRun run = LaunchWith("-u3hostconfig", U3Environment(), cut);
    ASSERT_TRUE(run.killed) << "the configuration was not cut";
    const LauncherRun config = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(config.boxes.empty()) << BoxTexts(config.boxes);
    EXPECT_TRUE(Missing(Data() + "\\reg.lft"));
    EXPECT_EQ(120, SubKeyCount(konten));
    LaunchU3("-u3hostcleanup");
}

// Seen case: a setting changed after the stop, then a configuration whose drive
// cannot be reached (the platform says it is not available, or the data folder
// is not there): the key is parked on the PC (a box says so), not deleted; back,
// the next configuration saves it as reg.xml.
TEST_F(ThreeWay, ConfigurationWithoutTheDriveParksAChangedKey)
{
    SavedSession();
    struct Way { const char* label; bool platform; };
    for (const Way& way : {Way{"platform says not available", true}, Way{"data folder missing", false}}) {
        SCOPED_TRACE(way.label);
        LaunchU3("-u3hostconfig");
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Vor", "dem Stopp"));
        ASSERT_TRUE(LaunchU3("-u3appstop").boxes.empty());
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Nach", way.label));
        std::vector<EnvChange> gone = U3Environment();
        if (way.platform)
            gone.push_back({"U3_IS_DEVICE_AVAILABLE", "false"});
        else
            gone = EnvironmentWithData(Drive() + "\\Fehlt");
        const LauncherRun config = Launch("-u3hostconfig", gone);
        EXPECT_TRUE(AnyBoxSays(config.boxes, kStayOnHostWords)) << BoxTexts(config.boxes);
        EXPECT_NE(way.label, hostops::ReadStringValues(kSettingsKey)["Nach"]);
        Launch("-u3hostcleanup", gone);

        const LauncherRun back = LaunchU3("-u3hostconfig");
        EXPECT_EQ(way.label, hostops::ReadStringValues(kSettingsKey)["Nach"]);
        EXPECT_TRUE(Contains(FileBytes(Snapshot()), Value(way.label)));
        LaunchU3("-u3hostcleanup");
    }
}

// Seen case: drive A's session crashes; drive B (a host folder of its own) is
// configured, used, stopped and cleaned up on the same PC; A comes back. B's
// configuration keeps A's host folder for A (the record names it), and A's
// configuration carries A's kernel change and settings onto A.
TEST_F(ThreeWay, LeftHostFolderOfAnotherDriveWaitsForItsDrive)
{
    SavedSession();
    const std::string dataB = DriveRoot() + "\\DataB";
    const std::string hostB = Local("HostB");
    ASSERT_TRUE(CreateDirectoryA(dataB.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(hostB.c_str(), nullptr));
    std::vector<EnvChange> envB = EnvironmentWithData(dataB);
    for (EnvChange& change : envB) {
        if (change.name == "U3_HOST_EXEC_PATH")
            change.value = hostB;
    }
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Kunde", "A"));
    ASSERT_TRUE(testsupport::WriteFileBytes(HostKernel() + "\\bpd\\a-new.bpd", "a neu"));

    Launch("-u3hostconfig", envB);
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Kunde", "B"));
    ASSERT_TRUE(testsupport::WriteFileBytes(hostB + "\\hbkernel\\bpd\\b-new.bpd", "b neu"));
    Launch("-u3appstop", envB);
    Launch("-u3hostcleanup", envB);
    EXPECT_TRUE(Missing(dataB + "\\hbkernel\\bpd\\a-new.bpd"));
    EXPECT_FALSE(Contains(FileBytes(dataB + "\\reg.xml"), Value("A")));
    EXPECT_TRUE(FileHolds(HostKernel() + "\\bpd\\a-new.bpd", "a neu"));

    LaunchU3("-u3hostconfig");
    EXPECT_TRUE(FileHolds(Kernel() + "\\bpd\\a-new.bpd", "a neu"));
    EXPECT_TRUE(FileHolds(HostKernel() + "\\bpd\\a-new.bpd", "a neu"));
    EXPECT_EQ("A", hostops::ReadStringValues(kSettingsKey)["Kunde"]);
    EXPECT_TRUE(Contains(FileBytes(Snapshot()), Value("A")));
    LaunchU3("-u3hostcleanup");
    EXPECT_TRUE(Missing(HostKernel()));
}

// Seen case: two U3 drives on one PC at once, A's application still running
// when B is configured, and both applications running. B's configuration takes
// nothing of A's session: one box names A's data folder, A's key and host folder
// stay as they are; A's stop saves A's session onto A; B's stop, which finds
// A's record, writes nothing on B and says so in B's incident log; B's
// clean-up, with A's application still running, leaves A's key alone.
TEST_F(ThreeWay, SecondDriveNeverTakesTheSessionOfADriveInUse)
{
    SavedSession();
    const std::string dataB = DriveRoot() + "\\DataB";
    const std::string hostB = Local("HostB");
    ASSERT_TRUE(CreateDirectoryA(dataB.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(hostB.c_str(), nullptr));
    std::vector<EnvChange> envB = EnvironmentWithData(dataB);
    for (EnvChange& change : envB) {
        if (change.name == "U3_HOST_EXEC_PATH")
            change.value = hostB;
    }
    // The stand-ins take the system's own libraries, not the test drive's text
    // files of those names.
    const auto dropLibraries = [](const std::string& folder) {
        for (const char* library : {"msvcrt.dll", "msvcirt.dll", "msvcp60.dll", "mfc42.dll"})
            DeleteFileA((folder + "\\" + library).c_str());
    };
    LaunchU3("-u3hostconfig");
    dropLibraries(Host());
    hostops::CCleanupStandin applicationA(Local("standinA"));
    ASSERT_TRUE(CreateDirectoryA(Local("standinA").c_str(), nullptr));
    ASSERT_TRUE(applicationA.StartFrom(Host(), ""));
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Kunde", "A"));
    ASSERT_TRUE(testsupport::WriteFileBytes(HostKernel() + "\\bpd\\a-new.bpd", "a neu"));
    const hostops::RegTree sessionA = Settings();

    const LauncherRun configB = Launch("-u3hostconfig", envB);
    ASSERT_EQ(1u, configB.boxes.size()) << BoxTexts(configB.boxes);
    EXPECT_TRUE(AnyBoxSays(configB.boxes, kOtherDriveInUseWords)) << BoxTexts(configB.boxes);
    EXPECT_TRUE(AnyBoxSays(configB.boxes, "(dessen Daten liegen in " + Data() + ")")) << BoxTexts(configB.boxes);
    EXPECT_EQ(sessionA, Settings());
    EXPECT_EQ(Data(), hostops::ReadStringValues(kSettingsKey)["LocalDataPath"]);
    EXPECT_TRUE(FileHolds(HostKernel() + "\\bpd\\a-new.bpd", "a neu"));

    // Both applications run; A's later setting stays A's.
    dropLibraries(hostB);
    hostops::CCleanupStandin applicationB(Local("standinB"));
    ASSERT_TRUE(CreateDirectoryA(Local("standinB").c_str(), nullptr));
    ASSERT_TRUE(applicationB.StartFrom(hostB, ""));
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Kunde", "A danach"));
    const FileMap driveB = ReadTree(dataB);
    LaunchU3("-u3appstop");
    EXPECT_TRUE(Contains(FileBytes(Snapshot()), Value("A danach")));
    EXPECT_TRUE(FileHolds(Kernel() + "\\bpd\\a-new.bpd", "a neu"));
    Launch("-u3appstop", envB);
    FileMap afterB = ReadTree(dataB);
    EXPECT_TRUE(Contains(afterB["orb.log"], kNotThisDriveLogWords)) << afterB["orb.log"];
    EXPECT_TRUE(Missing(dataB + "\\reg.xml"));
    EXPECT_TRUE(Missing(dataB + "\\hbkernel\\bpd\\a-new.bpd"));
    afterB.erase("orb.log");
    FileMap beforeB = driveB;
    beforeB.erase("orb.log");
    EXPECT_EQ(Describe(beforeB), Describe(afterB));
    // B's clean-up while A's application still runs: A's key stays as it is.
    applicationB.Stop();
    Launch("-u3hostcleanup", envB);
    EXPECT_EQ(Data(), hostops::ReadStringValues(kSettingsKey)["LocalDataPath"]);
    EXPECT_EQ("A danach", hostops::ReadStringValues(kSettingsKey)["Kunde"]);
    applicationA.Stop();
    LaunchU3("-u3hostcleanup");
    EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kSettingsKey));

    // Each drive then has its own: A's settings, and nothing of A's on B.
    LaunchU3("-u3hostconfig");
    EXPECT_EQ("A danach", hostops::ReadStringValues(kSettingsKey)["Kunde"]);
    LaunchU3("-u3hostcleanup");
    Launch("-u3hostconfig", envB);
    EXPECT_NE("A danach", hostops::ReadStringValues(kSettingsKey)["Kunde"]);
    Launch("-u3hostcleanup", envB);
}

// Seen case: a USB stop and clean-up started from another folder of the same
// stick (a shortcut whose start folder is the program folder's "Export"): both
// save into the session's data folder, which the record names, and say so in
// its incident log; the next configuration has the session's setting.
TEST_F(ThreeWay, UsbStopFromAnotherFolderOfTheStickSavesTheSession)
{
    SavedSession();
    const std::string elsewhere = Exec() + "\\Export";
    ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
    struct Way { const char* label; const char* action; };
    for (const Way& way : {Way{"stop", "-usbappstop"}, Way{"clean-up", "-usbhostcleanup"}}) {
        SCOPED_TRACE(way.label);
        LaunchUsb("-usbhostconfig");
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Ordner", way.label));
        const LauncherRun run = Launch(way.action, BaseEnvironment(), elsewhere);
        EXPECT_TRUE(run.boxes.empty()) << BoxTexts(run.boxes);
        EXPECT_TRUE(Contains(FileBytes(Exec() + "\\reg.xml"), Value(way.label)));
        EXPECT_TRUE(Missing(elsewhere + "\\reg.xml"));
        EXPECT_TRUE(Contains(FileBytes(elsewhere + "\\orb.log"), "Datenordner der Sitzung")) << FileBytes(elsewhere + "\\orb.log");
        Launch("-usbhostcleanup", BaseEnvironment(), elsewhere);
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kSettingsKey));
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, (std::string(kStateKey) + "\\Parked").c_str()));
        LaunchUsb("-usbhostconfig");
        EXPECT_EQ(way.label, hostops::ReadStringValues(kSettingsKey)["Ordner"]);
        LaunchUsb("-usbhostcleanup");
    }
}

}  // namespace
}  // namespace faults
