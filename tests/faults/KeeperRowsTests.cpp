// Rows of the session keeper's table that lost data before they were rows: a
// clean-up is a session's last chance and saves what the drive lacks, a host
// copy never recorded whole is never carried back, a key that cannot go
// anywhere safe is never deleted nor merged, kept kernel data go only onto the
// set they came from, two drives on one PC take turns, a lost reg.xml is
// replaced by its whole generation, and a drive that is gone keeps its session
// on the PC until it comes back.
#include "FaultSupport.h"

#include <thread>

#include "common/ProcessRun.h"
#include "common/ProgramsUnderTest.h"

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
const char kSaveFailedWords[] = "konnten nicht auf dem mobilen Laufwerk gesichert werden";
const char kKernelSaveFailedWords[] = "HBCI-Daten konnten nicht auf dem mobilen Laufwerk gesichert werden";
const char kStaysInPlaceWords[] = "die Einstellungen dieses Laufwerks werden deshalb nicht geladen";
const char kKernelBesideWords[] = "Sie wurden auf dem Laufwerk gesondert aufbewahrt";
const char kDriveGoneWords[] = "Das mobile Laufwerk ist nicht mehr erreichbar";
const char kSnapshotMissingWords[] = "Die Datei reg.xml fehlt auf dem mobilen Laufwerk";
const char kRecordWords[] = "Dieser PC konnte eine Notiz";

// Lets nobody open the key below HKCU (an empty access list), or everybody again.
bool SetKeyAccess(const std::string& subKey, bool open)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS)
        return false;
    ACL acl;
    InitializeAcl(&acl, sizeof(acl), ACL_REVISION);
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, open ? nullptr : &acl, FALSE);
    const bool set = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

bool Holds(const std::vector<std::string>& trace, const std::string& line)
{
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

std::string Value(const char* text)
{
    return std::string("value=\"") + text + "\"";
}

class KeeperRows : public CFaultTest {
protected:
    std::string Previous() const { return Data() + "\\reg.old"; }
    std::string DataB() const { return DriveRoot() + "\\DataB"; }

    // A whole session on the drive: configured, settings written, stopped and
    // cleaned up. Returns the settings it saved.
    hostops::RegTree SavedSession(const std::string& tag = "konto", const std::vector<std::string>& skip = {})
    {
        FillDrive(skip);
        LaunchU3("-u3hostconfig");
        WriteApplicationSettings(tag, 2, 6);
        const hostops::RegTree settings = Settings();
        LaunchU3("-u3appstop");
        LaunchU3("-u3hostcleanup");
        return settings;
    }

    static std::string RecordValue(const char* name) { return hostops::ReadSessionRecord(kStateKey)[name]; }
};

// ---- the clean-up saves what the drive lacks

// A session that no stop saved (the application had ended before the eject):
// the clean-up saves the settings and the kernel data, for every drive kind; a
// clean-up after a saved, unchanged session writes nothing on the drive.
TEST_F(KeeperRows, CleanupWithoutAStopSavesTheSession)
{
    struct Kind { const char* label; const char* config; const char* cleanup; bool u3; };
    const Kind kinds[] = {{"U3", "-u3hostconfig", "-u3hostcleanup", true},
                          {"USB", "-usbhostconfig", "-usbhostcleanup", false},
                          {"mIDentity", "-midentityhostconfig", "-midentityhostcleanup", false}};
    SavedSession();
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.label);
        const auto run = [&](const char* args) { return kind.u3 ? LaunchU3(args) : LaunchUsb(args); };
        // A USB drive keeps its files in its program folder.
        const std::string data = kind.u3 ? Data() : Exec();
        run(kind.config);
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", kind.label));
        const std::string kernelFile = Host() + "\\hbkernel\\bpd\\sitzung.bpd";
        if (kind.u3) {
            ASSERT_TRUE(testsupport::WriteFileBytes(kernelFile, Bytes(kind.label, 5000)));
        }
        const LauncherRun cleanup = run(kind.cleanup);
        EXPECT_TRUE(cleanup.boxes.empty()) << BoxTexts(cleanup.boxes);
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kSettingsKey));
        EXPECT_TRUE(Contains(FileBytes(data + "\\reg.xml"), Value(kind.label)));
        if (kind.u3) {
            EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\sitzung.bpd", Bytes(kind.label, 5000)));
            EXPECT_TRUE(Missing(Host() + "\\hbkernel"));
        }
        // The next configuration has the session.
        run(kind.config);
        EXPECT_EQ(kind.label, hostops::ReadStringValues(kSettingsKey)["Sitzung"]);
        // Unchanged since: the clean-up writes nothing.
        const FileMap before = ReadTree(data);
        WIN32_FILE_ATTRIBUTE_DATA stamp = {};
        ASSERT_TRUE(GetFileAttributesExA((data + "\\reg.xml").c_str(), GetFileExInfoStandard, &stamp));
        run(kind.cleanup);
        EXPECT_EQ(Describe(before), Describe(ReadTree(data)));
        WIN32_FILE_ATTRIBUTE_DATA after = {};
        ASSERT_TRUE(GetFileAttributesExA((data + "\\reg.xml").c_str(), GetFileExInfoStandard, &after));
        EXPECT_EQ(0, CompareFileTime(&stamp.ftLastWriteTime, &after.ftLastWriteTime));
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey));
    }
}

// The application ends on the clean-up message and writes as it goes: the
// clean-up saves only once it has ended (bounded), so its last value reaches the
// drive and no key of it is left on the PC.
TEST_F(KeeperRows, CleanupSavesWhatTheApplicationWroteAsItEnded)
{
    SavedSession();
    LaunchU3("-u3hostconfig");
    hostops::CCleanupStandin application(Local("standin"));
    ASSERT_TRUE(CreateDirectoryA(Local("standin").c_str(), nullptr));
    // The stand-in takes the system's own libraries, not the test drive's text
    // files of those names.
    for (const char* library : {"msvcrt.dll", "msvcirt.dll", "msvcp60.dll", "mfc42.dll"})
        DeleteFileA((Host() + "\\" + library).c_str());
    ASSERT_TRUE(application.StartFrom(Host(), "--exit-on-cleanup 1500 --write-value BeimBeenden"));
    const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
    const std::vector<std::string> received = application.Stop();
    ASSERT_EQ(1u, received.size());   // the application took the message and ended
    EXPECT_TRUE(cleanup.boxes.empty()) << BoxTexts(cleanup.boxes);
    EXPECT_TRUE(Contains(FileBytes(Snapshot()), "name=\"BeimBeenden\" value=\"beim Beenden\""));
    EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kSettingsKey));
}

// A setting changed after the stop (the application ran again, or wrote on its
// way out) is saved by the clean-up; the stop's reg.xml is kept as reg.old.
TEST_F(KeeperRows, SettingChangedAfterTheStopIsSavedByTheCleanup)
{
    SavedSession();
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", "beim Beenden"));
    LaunchU3("-u3appstop");
    const std::string stopped = FileBytes(Snapshot());
    ASSERT_TRUE(Contains(stopped, Value("beim Beenden")));
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", "danach"));
    const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
    EXPECT_TRUE(cleanup.boxes.empty()) << BoxTexts(cleanup.boxes);
    EXPECT_TRUE(Contains(FileBytes(Snapshot()), Value("danach")));
    EXPECT_EQ(Describe(stopped), Describe(FileBytes(Previous())));
}

// A stop killed before it committed (during its export, and after it), then
// the clean-up that the platform starts next: the session reaches the drive.
TEST_F(KeeperRows, StopKilledThenCleanupSavesTheSession)
{
    // A file the stop reads next is held until the kill, so the stop cannot get
    // past its point before the test's tick (it retries a file in use): reg.xml,
    // compared once the export is staged; the new kernel file, staged next.
    struct Point { const char* label; const char* after; std::string held; bool settingsCommitted; };
    const Point points[] = {{"during the export", "op SaveRegistryToDevice", Snapshot(), false},
                            {"after the export", "progress 30", Host() + "\\hbkernel\\upd\\sitzung.upd", true}};
    SavedSession();
    for (const Point& point : points) {
        SCOPED_TRACE(point.label);
        LaunchU3("-u3hostconfig");
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", point.label));
        ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\upd\\sitzung.upd", Bytes(point.label, 3000)));
        RunHooks cut;
        cut.onTick = [&](const std::vector<std::string>& trace) { return Holds(trace, point.after); };
        FaultRun stop;
        {
            CLockedFile held(point.held);
            ASSERT_TRUE(held.Held()) << point.held;
            stop = LaunchWith("-u3appstop", U3Environment(), cut);
        }
        ASSERT_TRUE(stop.killed) << "the stop was not cut";
        ASSERT_FALSE(Finished(stop.run.trace));
        // Where it was cut: reg.xml replaced or not yet, the kernel file not yet on the drive.
        EXPECT_EQ(point.settingsCommitted, Contains(FileBytes(Snapshot()), Value(point.label)));
        EXPECT_FALSE(FileHolds(Data() + "\\hbkernel\\upd\\sitzung.upd", Bytes(point.label, 3000)));
        const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
        EXPECT_TRUE(cleanup.boxes.empty()) << BoxTexts(cleanup.boxes);
        EXPECT_TRUE(Contains(FileBytes(Snapshot()), Value(point.label)));
        EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\upd\\sitzung.upd", Bytes(point.label, 3000)));
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey));
    }
}

// A host copy that did not arrive whole (a drive file held during the
// configuration), a kernel file the application added, a stop that must refuse
// to carry the set back: the clean-up keeps the host's set, and the next
// configuration keeps it beside the drive's, where the new file is found.
TEST_F(KeeperRows, PartialHostCopyWithANewFileIsKeptNotDropped)
{
    SavedSession();
    const FileMap kernel = ReadTree(Data() + "\\hbkernel");
    {
        CLockedFile held(Data() + "\\hbkernel\\bpd\\customer.bpd");
        ASSERT_TRUE(held.Held());
        LaunchU3("-u3hostconfig");
    }
    ASSERT_EQ("Partial", RecordValue("KernelOnHost"));   // the fault happened
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\bpd\\neu.bpd", Bytes("neu", 4000)));
    const LauncherRun stop = LaunchU3("-u3appstop");
    EXPECT_TRUE(AnyBoxSays(stop.boxes, kKernelSaveFailedWords)) << BoxTexts(stop.boxes);
    EXPECT_EQ(Describe(kernel), Describe(ReadTree(Data() + "\\hbkernel")));
    const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
    EXPECT_TRUE(AnyBoxSays(cleanup.boxes, kSaveFailedWords)) << BoxTexts(cleanup.boxes);
    EXPECT_TRUE(FileHolds(Host() + "\\hbkernel\\bpd\\neu.bpd", Bytes("neu", 4000)));

    const LauncherRun config = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(AnyBoxSays(config.boxes, kKernelBesideWords)) << BoxTexts(config.boxes);
    EXPECT_EQ(Describe(kernel), Describe(ReadTree(Data() + "\\hbkernel")));
    EXPECT_TRUE(FileHolds(Data() + "\\hbkept1\\bpd\\neu.bpd", Bytes("neu", 4000)));
    LaunchU3("-u3hostcleanup");
    EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey));
}

// ---- configuration cut after the settings, before the kernel copy

TEST_F(KeeperRows, HostCopyNeverRecordedIsNeverCarriedBack)
{
    // A program file missing on the drive holds the configuration at its box,
    // after the default kernel set went onto the host and before the drive's.
    SavedSession("konto", {"mfc42.dll"});
    const FileMap kernel = ReadTree(Data() + "\\hbkernel");
    ASSERT_FALSE(ReadTree(Data() + "\\hbkernel\\bpd").empty());
    bool inBox = false;
    RunHooks cut;
    cut.onBox = [&](int, const SeenBox&) { inBox = true; };
    cut.onTick = [&](const std::vector<std::string>&) { return inBox; };
    const FaultRun config = LaunchWith("-u3hostconfig", U3Environment(), cut);
    ASSERT_TRUE(config.killed) << "the configuration was not cut";
    ASSERT_FALSE(Holds(config.run.trace, "op CopyHbciKernelToHost"));
    ASSERT_TRUE(FileHolds(Host() + "\\hbkernel\\bpd\\default.bpd", "default bpd"));
    ASSERT_EQ("Restored", RecordValue("SessionState"));
    ASSERT_EQ("", RecordValue("KernelOnHost"));

    const LauncherRun stop = LaunchU3("-u3appstop");
    EXPECT_TRUE(AnyBoxSays(stop.boxes, kKernelSaveFailedWords)) << BoxTexts(stop.boxes);
    EXPECT_EQ(Describe(kernel), Describe(ReadTree(Data() + "\\hbkernel")));
    EXPECT_EQ("Failed", RecordValue("LastKernelSave"));
    // The log says why, not a Windows error the refusal never had.
    const std::string log = FileBytes(Data() + "\\orb.log");
    EXPECT_NE(std::string::npos, log.find("ihre Kopie auf diesem PC war nie vollst")) << log;
    EXPECT_EQ(std::string::npos, log.find("HBCI-Daten fehlgeschlagen")) << log;
    // The host's set held only defaults, nothing the drive lacks: the clean-up
    // drops it without a word, and the next configuration copies the customer's.
    const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
    EXPECT_TRUE(cleanup.boxes.empty()) << BoxTexts(cleanup.boxes);
    EXPECT_TRUE(Missing(Host() + "\\hbkernel"));
    EXPECT_EQ(Describe(kernel), Describe(ReadTree(Data() + "\\hbkernel")));
    const LauncherRun next = LaunchU3("-u3hostconfig");
    EXPECT_FALSE(AnyBoxSays(next.boxes, kKernelBesideWords)) << BoxTexts(next.boxes);
    EXPECT_TRUE(Missing(Data() + "\\hbkept1"));
    EXPECT_EQ(Describe(kernel), Describe(ReadTree(Data() + "\\hbkernel")));
    EXPECT_TRUE(FileHolds(Host() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));
}

// ---- a key that cannot go anywhere safe

TEST_F(KeeperRows, KeyThatCannotBeParkedIsNeitherDeletedNorMerged)
{
    SavedSession("kunde-a");
    ASSERT_TRUE(CreateDirectoryA(DataB().c_str(), nullptr));
    const auto launchB = [&](const char* args) { return Launch(args, EnvironmentWithData(DataB())); };
    launchB("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Kunde", "B"));
    launchB("-u3appstop");
    launchB("-u3hostcleanup");
    const FileMap driveB = ReadTree(DataB());

    // A's session crashes with a subkey nobody may read: it cannot be parked.
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Kunde", "A"));
    const std::string locked = std::string(kSettingsKey) + "\\Gesperrt";
    ASSERT_TRUE(hostops::SetSz(locked, "Geheim", "A"));
    const auto setAccess = [&](bool open) { return SetKeyAccess(locked, open); };
    ASSERT_TRUE(setAccess(false));
    HKEY probe = nullptr;
    ASSERT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExA(HKEY_CURRENT_USER, locked.c_str(), 0, KEY_READ, &probe));

    // B comes: A's key stays as it is, nothing of B goes into it, B is told.
    const LauncherRun config = launchB("-u3hostconfig");
    EXPECT_TRUE(AnyBoxSays(config.boxes, kStaysInPlaceWords)) << BoxTexts(config.boxes);
    std::map<std::string, std::string> values = hostops::ReadStringValues(kSettingsKey);
    EXPECT_EQ("A", values["Kunde"]);
    EXPECT_EQ(Data(), values["LocalDataPath"]);
    EXPECT_TRUE(Contains(RecordValue("SessionDrive"), "\\DATA")) << RecordValue("SessionDrive");
    EXPECT_FALSE(Contains(RecordValue("SessionDrive"), "DATAB"));
    // B's stop writes nothing of A's onto B; B's incident log tells of the box.
    launchB("-u3appstop");
    FileMap afterB = ReadTree(DataB());
    EXPECT_TRUE(Contains(afterB["orb.log"], kStaysInPlaceWords)) << afterB["orb.log"];
    afterB.erase("orb.log");
    EXPECT_EQ(Describe(driveB), Describe(afterB));

    // Readable again, A's next configuration makes its session A's reg.xml.
    ASSERT_TRUE(setAccess(true));
    LaunchU3("-u3hostconfig");
    EXPECT_TRUE(Contains(FileBytes(Snapshot()), Value("A")));
    EXPECT_TRUE(Contains(FileBytes(Snapshot()), "Geheim"));
    LaunchU3("-u3hostcleanup");
}

// ---- two drives configured on one PC at once

// A session the application ended without a stop, then a configuration on a
// PC that cannot keep its note of the session (the launcher's key may not be
// opened, so the session looks like an older launcher's): the key goes only
// once it is kept on the drive, reg.xml is untouched, nothing is restored over
// it, and one box says why.
TEST_F(KeeperRows, NoteThatCannotBeWrittenNeverLosesTheSession)
{
    SavedSession("konto");
    const std::string snapshot = FileBytes(Snapshot());
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Neu", "ungesichert"));
    const hostops::RegTree session = Settings();
    ASSERT_TRUE(SetKeyAccess(kStateKey, false));
    HKEY probe = nullptr;
    ASSERT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExA(HKEY_CURRENT_USER, kStateKey, 0, KEY_READ, &probe));

    const LauncherRun config = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(AnyBoxSays(config.boxes, kRecordWords)) << BoxTexts(config.boxes);
    EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));
    FileMap kept = ReadTree(Data());
    kept.erase("reg.xml");
    bool onDrive = false;
    for (const auto& file : kept)
        onDrive = onDrive || Contains(file.second, Value("ungesichert"));
    const hostops::RegTree now = Settings();
    EXPECT_TRUE(onDrive || now == session) << Describe(kept);
    // Nothing was restored into the key (were it still there).
    EXPECT_TRUE(now.empty() || now == session);
    ASSERT_TRUE(SetKeyAccess(kStateKey, true));
}

TEST_F(KeeperRows, TwoDrivesConfiguredAtOnceTakeTurnsOnTheUsersKey)
{
    const hostops::RegTree settingsA = SavedSession("kunde-a");
    ASSERT_TRUE(CreateDirectoryA(DataB().c_str(), nullptr));
    Launch("-u3hostconfig", EnvironmentWithData(DataB()));
    testsupport::DeleteHkcuTree(kSettingsKey);
    Launch("-u3hostconfig", EnvironmentWithData(DataB()));
    WriteApplicationSettings("kunde-b", 2, 6);
    const hostops::RegTree settingsB = Settings();
    Launch("-u3appstop", EnvironmentWithData(DataB()));
    Launch("-u3hostcleanup", EnvironmentWithData(DataB()));

    static const std::string exe = testsupport::ProgramUnderTest(ORBWUSB_EXE);
    LauncherRun first, second;
    std::thread other([&] {
        first = hostops::RunAndAnswer(exe, "-u3hostconfig", m_local.Path(), U3Environment(), Local("trace1.txt"));
    });
    Sleep(500);
    second = hostops::RunAndAnswer(exe, "-u3hostconfig", m_local.Path(), EnvironmentWithData(DataB()),
                                   Local("trace2.txt"));
    other.join();
    EXPECT_TRUE(first.finished && second.finished);
    EXPECT_TRUE(first.boxes.empty()) << BoxTexts(first.boxes);
    EXPECT_TRUE(second.boxes.empty()) << BoxTexts(second.boxes);
    // The key is one drive's, whole, and the record says which.
    hostops::RegTree now = Settings();
    const bool isB = Contains(RecordValue("SessionDrive"), "DATAB");
    now.erase("|LocalDataPath");
    hostops::RegTree expected = isB ? settingsB : settingsA;
    expected.erase("|LocalDataPath");
    EXPECT_EQ(expected, now);
    EXPECT_EQ(isB ? DataB() : Data(), hostops::ReadStringValues(kSettingsKey)["LocalDataPath"]);
    EXPECT_EQ("Restored", RecordValue("SessionState"));
    // The stop writes that drive's settings only.
    const std::string otherTag = isB ? "kunde-a" : "kunde-b";
    Launch("-u3appstop", EnvironmentWithData(isB ? DataB() : Data()));
    EXPECT_FALSE(Contains(FileBytes((isB ? DataB() : Data()) + "\\reg.xml"), otherTag));
    Launch("-u3hostcleanup", EnvironmentWithData(isB ? DataB() : Data()));
    // The other drive gets its own back.
    Launch("-u3hostconfig", EnvironmentWithData(isB ? Data() : DataB()));
    hostops::RegTree back = Settings();
    back.erase("|LocalDataPath");
    hostops::RegTree own = isB ? settingsA : settingsB;
    own.erase("|LocalDataPath");
    EXPECT_EQ(own, back);
}

// ---- reg.xml lost beside a whole generation

TEST_F(KeeperRows, MissingSnapshotBesideAWholeGenerationRestoresThatGeneration)
{
    const hostops::RegTree first = SavedSession();
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Zweite", "Sitzung"));
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    const std::string previous = FileBytes(Previous());
    ASSERT_NE("<missing>", previous);
    ASSERT_TRUE(DeleteFileA(Snapshot().c_str()));

    const LauncherRun config = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(AnyBoxSays(config.boxes, kSnapshotMissingWords)) << BoxTexts(config.boxes);
    EXPECT_EQ(first, Settings());
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Nach", "Verlust"));
    LaunchU3("-u3appstop");
    EXPECT_TRUE(Contains(FileBytes(Snapshot()), Value("Verlust")));
    EXPECT_EQ(Describe(previous), Describe(FileBytes(Previous())));
    LaunchU3("-u3hostcleanup");
}

// ---- a drive that is gone: the session waits on the PC

// Pulled with the session open: the stop says it could not save and records
// it, the clean-up keeps settings and kernel data on the PC with one box, and
// back on the same PC the next configuration carries them onto the drive. The
// platform's word that the drive is gone (U3_IS_DEVICE_AVAILABLE=false, its
// folder unreachable) is taken the same way.
class KeeperRowsDriveGone : public KeeperRows {};

TEST_F(KeeperRowsDriveGone, SessionOfAPulledDriveComesBackAtItsNextConfiguration)
{
    struct Way { const char* label; bool pull; };
    const Way ways[] = {{"drive pulled", true}, {"platform says the drive is gone", false}};
    SavedSession();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        const std::string snapshot = FileBytes(Snapshot());
        LaunchU3("-u3hostconfig");
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", way.label));
        ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\bpd\\sitzung.bpd", Bytes(way.label, 6000)));
        std::vector<EnvChange> gone = U3Environment();
        if (way.pull) {
            ASSERT_TRUE(DriveRequest("pull"));
            ASSERT_TRUE(Missing(Drive() + "\\"));
            const LauncherRun stop = LaunchU3("-u3appstop");
            EXPECT_TRUE(AnyBoxSays(stop.boxes, kSaveFailedWords)) << BoxTexts(stop.boxes);
            EXPECT_EQ("Failed", RecordValue("LastSave"));
        } else {
            gone.push_back({"U3_IS_DEVICE_AVAILABLE", "false"});
        }
        const LauncherRun cleanup = Launch("-u3hostcleanup", gone);
        ASSERT_EQ(1u, cleanup.boxes.size()) << BoxTexts(cleanup.boxes);
        EXPECT_TRUE(AnyBoxSays(cleanup.boxes, kDriveGoneWords)) << BoxTexts(cleanup.boxes);
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kSettingsKey));
        EXPECT_TRUE(FileHolds(Host() + "\\hbkernel\\bpd\\sitzung.bpd", Bytes(way.label, 6000)));
        for (const char* folder : {"\\temp", "\\database"})
            EXPECT_TRUE(Missing(Host() + folder)) << folder;
        if (way.pull) {
            ASSERT_TRUE(DriveRequest("plug"));
        }
        EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));

        const LauncherRun config = LaunchU3("-u3hostconfig");
        EXPECT_TRUE(config.boxes.empty()) << BoxTexts(config.boxes);
        EXPECT_EQ(way.label, hostops::ReadStringValues(kSettingsKey)["Sitzung"]);
        EXPECT_TRUE(Contains(FileBytes(Snapshot()), Value(way.label)));
        EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\sitzung.bpd", Bytes(way.label, 6000)));
        LaunchU3("-u3hostcleanup");
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey));
    }
}

// ---- read-only drive: kept data and a session cut during its restore

class KeeperRowsReadOnly : public KeeperRows {};

// Kernel data a clean-up kept go onto their drive only where the drive's set
// has not changed since; else they are kept beside it and the user is told.
TEST_F(KeeperRowsReadOnly, KeptKernelDataNeverOverwriteANewerSet)
{
    SavedSession();
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\bpd\\customer.bpd", Bytes("alt", 7000)));
    ASSERT_TRUE(DriveRequest("ro"));
    LaunchU3("-u3appstop");
    const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
    EXPECT_TRUE(AnyBoxSays(cleanup.boxes, kSaveFailedWords)) << BoxTexts(cleanup.boxes);
    ASSERT_TRUE(DriveRequest("rw"));
    // A newer session on another PC since.
    ASSERT_TRUE(testsupport::WriteFileBytes(Data() + "\\hbkernel\\bpd\\customer.bpd", Bytes("neuer", 8000)));
    ASSERT_TRUE(testsupport::WriteFileBytes(Data() + "\\hbkernel\\upd\\anderer-pc.upd", Bytes("pc", 100)));
    const FileMap newer = ReadTree(Data() + "\\hbkernel");

    const LauncherRun config = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(AnyBoxSays(config.boxes, kKernelBesideWords)) << BoxTexts(config.boxes);
    EXPECT_EQ(Describe(newer), Describe(ReadTree(Data() + "\\hbkernel")));
    EXPECT_TRUE(FileHolds(Data() + "\\hbkept1\\bpd\\customer.bpd", Bytes("alt", 7000)));
    LaunchU3("-u3hostcleanup");
    EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey));
}

// A configuration cut during its restore, a stop that could not save, and the
// clean-up: the session is kept (the stop's box promised it), and reaches the
// drive beside reg.xml once the drive can be written.
TEST_F(KeeperRowsReadOnly, CutRestoreThenFailedStopThenCleanupKeepsTheSession)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    WriteApplicationSettings("gross", 120, 40);
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    const std::string snapshot = FileBytes(Snapshot());
    const std::string konten = std::string(kSettingsKey) + "\\Konten";
    RunHooks cut;
    cut.onTick = [&](const std::vector<std::string>&) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, konten.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        DWORD count = 0;
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(key);
        return count >= 5 && count < 100;
    };
    const FaultRun run = LaunchWith("-u3hostconfig", U3Environment(), cut);
    ASSERT_TRUE(run.killed) << "the configuration was not cut";
    ASSERT_EQ("Restoring", RecordValue("SessionState"));
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", "nach dem Abbruch"));
    ASSERT_TRUE(DriveRequest("ro"));
    const LauncherRun stop = LaunchU3("-u3appstop");
    EXPECT_TRUE(AnyBoxSays(stop.boxes, kSaveFailedWords)) << BoxTexts(stop.boxes);
    const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
    EXPECT_TRUE(AnyBoxSays(cleanup.boxes, kSaveFailedWords)) << BoxTexts(cleanup.boxes);
    EXPECT_TRUE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey));
    ASSERT_TRUE(DriveRequest("rw"));
    LaunchU3("-u3hostconfig");
    EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));
    EXPECT_TRUE(Contains(FileBytes(Data() + "\\reg.lft"), Value("nach dem Abbruch")));
    LaunchU3("-u3hostcleanup");
}

}  // namespace
}  // namespace faults
