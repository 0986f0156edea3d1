// A session's data survive every order of runs, faults and overlaps: a cut
// configuration, a stop that cannot save followed by the clean-up, damaged
// snapshots, crashed sessions in a row, two drives on one host, a kernel folder
// missing on the host, two runs at once, a clean-up while the application still
// holds files, and a drive folder named outside the ANSI code page.
#include "FaultSupport.h"

#include <algorithm>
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

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Every value and subkey of a key, for a failure message.
std::string DumpKey(const std::string& subKey)
{
    hostops::RegTree tree;
    if (!hostops::ReadRegTree(subKey, tree))
        return "(no key)";
    std::string text;
    for (const auto& entry : tree)
        text += entry.first + " = " + entry.second.bytes.substr(0, 80) + "\n";
    return text;
}

// Words of the launcher's own messages (ASCII, so the code page does not matter).
const char kSaveFailedWords[] = "konnten nicht auf dem mobilen Laufwerk gesichert werden";
const char kKeptWords[] = "gesondert aufbewahrt";
const char kDamagedWords[] = "reg.old wiederhergestellt";
const char kHostFilesWords[] = "konnten nicht von diesem PC entfernt werden";
const char kBusyWords[] = "arbeitet bereits mit diesem mobilen Laufwerk";
const char kStateKey[] = "Software\\Orbana_MV_Launcher";

// Files in the data folder that are neither the snapshot, its kept generation
// nor a kept session, nor the list of kept files the user was told of: staging
// left behind.
std::vector<std::string> StrayFiles(const std::string& data)
{
    // reg.xml, reg.old and the kept kinds' nine names each (reg.new, reg.ne2 ... reg.ne9).
    std::vector<std::string> known = {"reg.xml", "reg.old", "reg.tld"};
    for (const char* kind : {"new", "lft", "bad"}) {
        known.push_back(std::string("reg.") + kind);
        for (char n = '2'; n <= '9'; ++n)
            known.push_back(std::string("reg.") + kind[0] + kind[1] + n);
    }
    std::vector<std::string> stray;
    for (const auto& entry : ReadTree(data)) {
        const std::string& name = entry.first;
        if (name.compare(0, 4, "reg.") != 0 && name.compare(0, 8, "hbkerne~") != 0 &&
            name.compare(0, 8, "hbkerne_") != 0)
            continue;
        if (std::find(known.begin(), known.end(), name) == known.end())
            stray.push_back(name);
    }
    return stray;
}

class Sessions : public CFaultTest {
protected:
    std::string Previous() const { return Data() + "\\reg.old"; }
    std::string Kept(const char* name) const { return Data() + "\\" + name; }

    // A whole session on the drive: configured, settings written, stopped and
    // cleaned up. Returns the settings it saved.
    hostops::RegTree SavedSession(const std::string& tag = "konto", int subKeys = 3, int count = 8)
    {
        FillDrive();
        LaunchU3("-u3hostconfig");
        WriteApplicationSettings(tag, subKeys, count);
        const hostops::RegTree settings = Settings();
        LaunchU3("-u3appstop");
        LaunchU3("-u3hostcleanup");
        return settings;
    }

    LauncherRun LaunchU3WithData(const std::string& args, const std::string& data)
    {
        return Launch(args, EnvironmentWithData(data));
    }

    static int SubKeyCount(const std::string& subKey)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return -1;
        DWORD count = 0;
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(key);
        return static_cast<int>(count);
    }
};

// 1. A configuration cut while it rebuilds a large key: the thin key never
// replaces reg.xml; the session made on it is kept beside; the next
// configuration restores everything.
TEST_F(Sessions, CutConfigurationNeverLetsAPartialKeyReplaceTheSnapshot)
{
    const hostops::RegTree settings = SavedSession("gross", 120, 40);
    const std::string snapshot = FileBytes(Snapshot());
    const std::string konten = std::string(kSettingsKey) + "\\Konten";

    RunHooks cut;
    cut.onTick = [&](const std::vector<std::string>&) {
        const int restored = SubKeyCount(konten);
        return restored >= 5 && restored < 100;
    };
    const FaultRun run = LaunchWith("-u3hostconfig", U3Environment(), cut);
    ASSERT_TRUE(run.killed) << "the configuration was not cut";
    // The fault happened: part of the key only.
    const int restored = SubKeyCount(konten);
    ASSERT_GE(restored, 5);
    ASSERT_LT(restored, 120);

    // The application works on what it has; the stop keeps the session beside.
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", "auf dem halben Schlüssel"));
    const LauncherRun stop = LaunchU3("-u3appstop");
    EXPECT_TRUE(stop.boxes.empty()) << BoxTexts(stop.boxes);
    EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));
    EXPECT_TRUE(Contains(FileBytes(Kept("reg.new")), "auf dem halben Schl"));

    // The next configuration restores the whole snapshot and says where the session is.
    const LauncherRun config = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(AnyBoxSays(config.boxes, kKeptWords)) << BoxTexts(config.boxes);
    EXPECT_TRUE(AnyBoxSays(config.boxes, "reg.new")) << BoxTexts(config.boxes);
    EXPECT_EQ(settings, Settings());
    // Told once: the next configuration says nothing more.
    const LauncherRun again = LaunchU3("-u3hostconfig");
    EXPECT_FALSE(AnyBoxSays(again.boxes, kKeptWords)) << BoxTexts(again.boxes);
    EXPECT_TRUE(StrayFiles(Data()).empty());
}

// 2. A stop that cannot save (full or read-only drive) says so; the clean-up
// tries once more and, failing too, keeps the key and the kernel data on the
// host; back with room, the next configuration saves them. A group of its own:
// it fills the drive to an exact free-space figure and remounts it read-only,
// which only the tmpfs drive can do.
class SessionsFullOrReadOnly : public Sessions {};

TEST_F(SessionsFullOrReadOnly, StopThatCannotSaveThenCleanupKeepsTheOnlyCopy)
{
    struct Case { const char* label; const char* fault; const char* undo; long long argument; };
    const Case cases[] = {{"drive full", "fill", "unfill", 0}, {"drive read-only", "ro", "rw", -1}};
    SavedSession();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string snapshot = FileBytes(Snapshot());
        const FileMap kernel = ReadTree(Data() + "\\hbkernel");
        LaunchU3("-u3hostconfig");
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", c.label));
        ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\bpd\\sitzung.bpd", Bytes(c.label, 20000)));

        ASSERT_TRUE(DriveRequest(c.fault, c.argument));
        const LauncherRun stop = LaunchU3("-u3appstop");
        EXPECT_TRUE(AnyBoxSays(stop.boxes, kSaveFailedWords)) << BoxTexts(stop.boxes);
        const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
        EXPECT_TRUE(AnyBoxSays(cleanup.boxes, kSaveFailedWords)) << BoxTexts(cleanup.boxes);
        // Nothing of the session was lost: the drive as it was, the session on the host.
        EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));
        EXPECT_EQ(Describe(kernel), Describe(ReadTree(Data() + "\\hbkernel")));
        EXPECT_TRUE(FileHolds(Host() + "\\hbkernel\\bpd\\sitzung.bpd", Bytes(c.label, 20000)));
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kSettingsKey));   // out of the way, parked
        EXPECT_TRUE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey));

        ASSERT_TRUE(DriveRequest(c.undo));
        const LauncherRun config = LaunchU3("-u3hostconfig");
        EXPECT_EQ(c.label, hostops::ReadStringValues(kSettingsKey)["Sitzung"]);
        EXPECT_TRUE(Contains(FileBytes(Snapshot()), std::string("value=\"") + c.label + "\""));
        EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Previous())));
        // The kernel data the host kept go onto the drive with the next stop.
        LaunchU3("-u3appstop");
        EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\sitzung.bpd", Bytes(c.label, 20000)));
        LaunchU3("-u3hostcleanup");
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey)) << DumpKey(kStateKey);
        EXPECT_TRUE(StrayFiles(Data()).empty());
    }
}

// 3. An empty reg.xml, or one holding only its declaration, is no snapshot: the
// settings come from reg.old, which stays as it is; the damaged bytes are kept.
TEST_F(Sessions, EmptyOrDeclarationOnlySnapshotNeverReplacesTheGoodGeneration)
{
    struct Case { const char* label; const char* bytes; };
    const Case cases[] = {{"0 bytes", ""}, {"declaration only", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"}};
    SavedSession();
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Zweite", "Sitzung"));
    hostops::RegTree good = Settings();
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string whole = FileBytes(Snapshot());
        ASSERT_TRUE(testsupport::WriteFileBytes(Previous(), whole));
        ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), c.bytes));
        DeleteFileA(Kept("reg.bad").c_str());

        const LauncherRun config = LaunchU3("-u3hostconfig");
        EXPECT_TRUE(AnyBoxSays(config.boxes, kDamagedWords)) << BoxTexts(config.boxes);
        EXPECT_EQ(good, Settings());
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Fall", c.label));
        LaunchU3("-u3appstop");
        good["|Fall"] = hostops::Sz(c.label);   // what the next case's reg.old holds
        EXPECT_EQ(Describe(whole), Describe(FileBytes(Previous())));   // the good generation stays
        EXPECT_EQ(Describe(c.bytes), Describe(FileBytes(Kept("reg.bad"))));
        EXPECT_TRUE(Contains(FileBytes(Snapshot()), std::string("value=\"") + c.label + "\""));
        LaunchU3("-u3hostcleanup");
        EXPECT_TRUE(StrayFiles(Data()).empty());
    }
}

// 4. Sessions kept in a row are never overwritten nor dropped (a session begun
// without the saved settings holds only its own changes: its kept file may be
// its only copy), and the user is told of each once.
TEST_F(Sessions, CrashedSessionsInARowAreEachKeptAndTold)
{
    SavedSession();
    const std::string snapshot = FileBytes(Snapshot());
    // Each session begins while reg.xml is held open (it cannot be restored whole)
    // and ends without a stop.
    const char* const sessions[] = {"erste", "zweite", "dritte", "vierte"};
    for (const char* session : sessions) {
        SCOPED_TRACE(session);
        {
            CLockedFile held(Snapshot());
            ASSERT_TRUE(held.Held());
            LaunchU3("-u3hostconfig");
        }
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", session));
    }
    const LauncherRun config = LaunchU3("-u3hostconfig");
    EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));
    // Every crashed session is on the drive, newest first.
    EXPECT_TRUE(Contains(FileBytes(Kept("reg.lft")), "value=\"vierte\""));
    EXPECT_TRUE(Contains(FileBytes(Kept("reg.lf2")), "value=\"dritte\""));
    EXPECT_TRUE(Contains(FileBytes(Kept("reg.lf3")), "value=\"zweite\""));
    EXPECT_TRUE(Contains(FileBytes(Kept("reg.lf4")), "value=\"erste\""));
    EXPECT_TRUE(AnyBoxSays(config.boxes, "reg.lft")) << BoxTexts(config.boxes);

    // A session made while reg.xml was held open is kept beside it at its stop;
    // the next configuration names it once.
    {
        CLockedFile held(Snapshot());
        ASSERT_TRUE(held.Held());
        LaunchU3("-u3hostconfig");
    }
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", "gehalten"));
    const LauncherRun stop = LaunchU3("-u3appstop");
    EXPECT_TRUE(stop.boxes.empty()) << BoxTexts(stop.boxes);
    EXPECT_TRUE(Contains(FileBytes(Kept("reg.new")), "value=\"gehalten\""));
    LaunchU3("-u3hostcleanup");
    const LauncherRun told = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(AnyBoxSays(told.boxes, "reg.new")) << BoxTexts(told.boxes);
    EXPECT_FALSE(AnyBoxSays(told.boxes, "reg.lft")) << BoxTexts(told.boxes);
    const LauncherRun quiet = LaunchU3("-u3hostconfig");
    EXPECT_FALSE(AnyBoxSays(quiet.boxes, kKeptWords)) << BoxTexts(quiet.boxes);
    EXPECT_TRUE(StrayFiles(Data()).empty());
}

// 5. Two drives on one host: a crashed session of drive A is never written onto
// drive B; it waits on the host and goes to A when A comes back.
TEST_F(Sessions, CrashedSessionOfOneDriveNeverLandsOnAnother)
{
    SavedSession();
    const std::string dataB = DriveRoot() + "\\DataB";
    ASSERT_TRUE(CreateDirectoryA(dataB.c_str(), nullptr));
    // Drive B has a session of its own.
    LaunchU3WithData("-u3hostconfig", dataB);
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Kunde", "B"));
    LaunchU3WithData("-u3appstop", dataB);
    LaunchU3WithData("-u3hostcleanup", dataB);
    const std::string snapshotB = FileBytes(dataB + "\\reg.xml");
    ASSERT_TRUE(Contains(snapshotB, "value=\"B\""));

    // A's session crashes.
    const std::string snapshotA = FileBytes(Snapshot());
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Kunde", "A nach dem Absturz"));

    // B is configured, stopped and cleaned up: nothing of A on B, A's key kept on the host.
    LaunchU3WithData("-u3hostconfig", dataB);
    EXPECT_EQ("B", hostops::ReadStringValues(kSettingsKey)["Kunde"]);
    LaunchU3WithData("-u3appstop", dataB);
    LaunchU3WithData("-u3hostcleanup", dataB);
    for (const auto& entry : ReadTree(dataB)) {
        SCOPED_TRACE(entry.first);
        EXPECT_FALSE(Contains(entry.second, "A nach dem Absturz"));
    }
    EXPECT_TRUE(Missing(dataB + "\\reg.lft"));
    EXPECT_EQ(Describe(snapshotA), Describe(FileBytes(Snapshot())));

    // A comes back: its crashed session is the newest state of A.
    LaunchU3("-u3hostconfig");
    EXPECT_EQ("A nach dem Absturz", hostops::ReadStringValues(kSettingsKey)["Kunde"]);
    EXPECT_TRUE(Contains(FileBytes(Snapshot()), "A nach dem Absturz"));
    EXPECT_EQ(Describe(snapshotA), Describe(FileBytes(Previous())));
    LaunchU3("-u3hostcleanup");
    EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey)) << DumpKey(kStateKey);
}

// 6. A kernel sub-folder missing on the host leaves the drive's as it is.
TEST_F(Sessions, KernelFolderMissingOnTheHostKeepsTheDrivesCopy)
{
    SavedSession();
    // One session that carries its set (the program folder's default bpk files
    // join the drive's bpk, as with every carried set); one that changed nothing
    // writes nothing.
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\upd\\eins.upd", "eins"));
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    for (const char* folder : {"upd", "bpd", "bpk"}) {
        SCOPED_TRACE(folder);
        const FileMap kernel = ReadTree(Data() + "\\hbkernel");
        ASSERT_FALSE(ReadTree(Data() + "\\hbkernel\\" + folder).empty());
        LaunchU3("-u3hostconfig");
        testsupport::RemoveTree(Host() + "\\hbkernel\\" + folder);
        ASSERT_TRUE(Missing(Host() + "\\hbkernel\\" + folder));
        LaunchU3("-u3appstop");
        EXPECT_EQ(Describe(kernel), Describe(ReadTree(Data() + "\\hbkernel")));
        LaunchU3("-u3hostcleanup");
    }
    // The whole host folder gone: the drive keeps everything.
    const FileMap kernel = ReadTree(Data() + "\\hbkernel");
    LaunchU3("-u3hostconfig");
    testsupport::RemoveTree(Host() + "\\hbkernel");
    LaunchU3("-u3appstop");
    EXPECT_EQ(Describe(kernel), Describe(ReadTree(Data() + "\\hbkernel")));
    EXPECT_TRUE(StrayFiles(Data()).empty());
}

// 7. Two runs at once on one drive: one waits for the other; the drive's files
// are whole afterwards, whatever the offset between the starts.
TEST_F(Sessions, TwoRunsAtOnceTakeTurns)
{
    const hostops::RegTree settings = SavedSession("paar", 40, 20);
    struct Pair { const char* first; const char* second; };
    const Pair pairs[] = {{"-u3hostconfig", "-u3hostconfig"}, {"-u3appstop", "-u3hostconfig"},
                          {"-u3appstop", "-u3appstop"}};
    static const std::string exe = testsupport::ProgramUnderTest(ORBWUSB_EXE);
    for (const Pair& pair : pairs) {
        for (DWORD offset : {0u, 30u, 150u}) {
            SCOPED_TRACE(std::string(pair.first) + " + " + pair.second + " at " + std::to_string(offset) + " ms");
            LaunchU3("-u3hostconfig");
            ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Runde", std::to_string(offset)));
            LauncherRun first, second;
            std::thread other([&] {
                first = hostops::RunAndAnswer(exe, pair.first, m_local.Path(), U3Environment(), Local("trace1.txt"));
            });
            Sleep(offset);
            second = hostops::RunAndAnswer(exe, pair.second, m_local.Path(), U3Environment(), Local("trace2.txt"));
            other.join();
            EXPECT_TRUE(first.finished && second.finished);
            // Neither run met the other half way: no refused key or value, no box.
            EXPECT_TRUE(first.boxes.empty()) << BoxTexts(first.boxes);
            EXPECT_TRUE(second.boxes.empty()) << BoxTexts(second.boxes);
            EXPECT_TRUE(StrayFiles(Data()).empty());
            // Whatever order they ran in, the drive holds a whole snapshot and a
            // configuration restores it.
            LaunchU3("-u3appstop");
            LaunchU3("-u3hostcleanup");
            LaunchU3("-u3hostconfig");
            hostops::RegTree expected = settings;
            expected["|Runde"] = hostops::Sz(std::to_string(offset));
            EXPECT_EQ(expected, Settings());
            LaunchU3("-u3hostcleanup");
        }
    }
}

// 7b. A start that cannot have the drive in time touches nothing and says why.
// The first run is held still once it works, so the second one meets it
// however fast or slow the machine is.
TEST_F(Sessions, StartThatCannotWaitLongerTouchesNothing)
{
    SavedSession("lang", 120, 40);
    static const std::string exe = testsupport::ProgramUnderTest(ORBWUSB_EXE);
    const std::string snapshot = FileBytes(Snapshot());
    std::vector<EnvChange> env = U3Environment();
    env.push_back({"ORBWUSB_LOCK_WAIT_MS", "1"});
    LauncherRun impatient;
    bool met = false;
    RunHooks hooks;
    hooks.onTickWithLauncher = [&](const std::vector<std::string>& trace, CLauncherProcess& launcher) {
        const bool working = std::any_of(trace.begin(), trace.end(),
                                         [](const std::string& line) { return line.compare(0, 3, "op ") == 0; });
        if (met || !working || !launcher.Hold())
            return false;
        met = true;
        impatient = hostops::RunAndAnswer(exe, "-u3appstop", m_local.Path(), env, Local("trace2.txt"));
        return false;   // the first run goes on
    };
    const FaultRun slow = LaunchWith("-u3hostconfig", U3Environment(), hooks);
    ASSERT_TRUE(met) << "the first run never began";
    ASSERT_TRUE(slow.run.finished) << Lines(slow.run.trace) << BoxTexts(slow.run.boxes);
    EXPECT_TRUE(slow.run.boxes.empty()) << BoxTexts(slow.run.boxes);
    // The fault happened: the second start met the first one still running.
    ASSERT_TRUE(impatient.finished);
    ASSERT_EQ(1u, impatient.boxes.size()) << BoxTexts(impatient.boxes);
    EXPECT_TRUE(AnyBoxSays(impatient.boxes, kBusyWords));
    for (const std::string& line : impatient.trace)
        EXPECT_NE(0u, line.find("op ")) << line;
    EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));
}

// 8. The clean-up waits a little for files the application still holds, and
// names what it could not remove; the next run removes it.
TEST_F(Sessions, CleanupWaitsForTheApplicationAndNamesWhatRemains)
{
    SavedSession();
    const std::string held = Host() + "\\hbkernel\\bpd\\offen.bpd";

    // Let go after a second: removed, nothing said.
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(testsupport::WriteFileBytes(held, "offen"));
    LaunchU3("-u3appstop");
    {
        CLockedFile file(held);
        ASSERT_TRUE(file.Held());
        std::thread release([&] { Sleep(1000); file.Release(); });
        const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
        release.join();
        EXPECT_FALSE(AnyBoxSays(cleanup.boxes, kHostFilesWords)) << BoxTexts(cleanup.boxes);
    }
    EXPECT_TRUE(Missing(Host() + "\\hbkernel"));

    // Held throughout: named, recorded, and removed by the next run. (A file of
    // the application's own folders; a held kernel file is the next case.)
    const std::string heldTemp = Host() + "\\temp\\offen.tmp";
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(testsupport::WriteFileBytes(heldTemp, "offen"));
    LaunchU3("-u3appstop");
    {
        CLockedFile file(heldTemp);
        ASSERT_TRUE(file.Held());
        const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
        EXPECT_TRUE(AnyBoxSays(cleanup.boxes, kHostFilesWords)) << BoxTexts(cleanup.boxes);
        EXPECT_TRUE(AnyBoxSays(cleanup.boxes, "offen.tmp")) << BoxTexts(cleanup.boxes);
        EXPECT_FALSE(Missing(heldTemp));
    }
    EXPECT_TRUE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey));
    LaunchUsb("-usbappstop");
    EXPECT_TRUE(Missing(Host() + "\\temp"));
    EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey)) << DumpKey(kStateKey);

    // A kernel file written after the stop and held throughout cannot be read,
    // so the clean-up cannot tell whether the drive has it: the host's kernel
    // data stay (one box), and the drive's next configuration on this PC, the
    // drive's set still the one they were copied from, carries them over.
    // (Until this round the folder was removed as any other.)
    LaunchU3("-u3hostconfig");
    LaunchU3("-u3appstop");
    ASSERT_TRUE(testsupport::WriteFileBytes(held, "offen"));
    {
        CLockedFile file(held);
        ASSERT_TRUE(file.Held());
        const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
        EXPECT_TRUE(AnyBoxSays(cleanup.boxes, "bleiben deshalb auf diesem PC")) << BoxTexts(cleanup.boxes);
        EXPECT_FALSE(Missing(held));
    }
    EXPECT_TRUE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey));
    const LauncherRun config = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(config.boxes.empty()) << BoxTexts(config.boxes);
    EXPECT_TRUE(Missing(Data() + "\\hbkept1"));
    EXPECT_TRUE(hostops::FileHolds(Data() + "\\hbkernel\\bpd\\offen.bpd", "offen"));
    LaunchU3("-u3hostcleanup");
    EXPECT_TRUE(Missing(Host() + "\\hbkernel"));
    EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey)) << DumpKey(kStateKey);
}

// 9. A USB drive folder named outside the ANSI code page is used by a name the
// launcher can write to, never by one with "?" in it.
TEST_F(Sessions, UsbFolderNamedOutsideTheCodePage)
{
    FillDrive();
    const std::wstring folder = std::wstring(DriveRoot().begin(), DriveRoot().end()) + L"\\Konto \x2713 \x0141\x00f3d\x017a";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    WCHAR previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    static const std::string exe = testsupport::ProgramUnderTest(ORBWUSB_EXE);
    const LauncherRun config = hostops::RunAndAnswer(exe, "-usbhostconfig", "", BaseEnvironment(), Local("trace.txt"));
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", "unicode"));
    const LauncherRun stop = hostops::RunAndAnswer(exe, "-usbappstop", "", BaseEnvironment(), Local("trace.txt"));
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(config.boxes.empty()) << BoxTexts(config.boxes);
    EXPECT_TRUE(stop.boxes.empty()) << BoxTexts(stop.boxes);
    const std::string dataPath = hostops::ReadStringValues(kSettingsKey)["LocalDataPath"];
    EXPECT_EQ(std::string::npos, dataPath.find('?')) << dataPath;
    // The snapshot is in the folder itself.
    std::string bytes;
    const std::wstring snapshot = folder + L"\\reg.xml";
    HANDLE file = CreateFileW(snapshot.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << "no reg.xml in the folder";
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    EXPECT_TRUE(Contains(bytes, "value=\"unicode\""));
}

}  // namespace
}  // namespace faults
