// A full or read-only portable drive: during the application stop the previous
// snapshot and kernel data stay; during a host configuration and an update the
// drive does not change and the user sees what each failed file calls for; the
// bank-data hand-over keeps the data on the host until they all arrived.
#include <cstring>

#include "FaultSupport.h"
#include "common/ProgramsUnderTest.h"

namespace faults {
namespace {

using hostops::FileHolds;
using hostops::kBoxCaption;
using hostops::kCopyFailedText;
using hostops::kUpdateFailedText;
using testsupport::ReadFileBytes;

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    return ReadFileBytes(path, bytes) ? bytes : std::string("<missing>");
}

// ---- application stop

class DriveFull : public CFaultTest {};

TEST_F(DriveFull, AppStopKeepsThePreviousSnapshotAndKernelData)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    WriteApplicationSettings("alt");
    LaunchU3("-u3appstop");
    const std::string oldSnapshot = FileBytes(Snapshot());
    const FileMap oldKernel = ReadTree(Data() + "\\hbkernel");
    const FileMap dataBefore = ReadTree(Data());
    ASSERT_NE("<missing>", oldSnapshot);

    // The application ran: more settings, new kernel data on the host.
    WriteApplicationSettings("neu", 8, 40);
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\bpd\\customer.bpd", Bytes("bpd", 100000)));
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\upd\\neu.upd", Bytes("upd", 100000)));
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\bpk\\neu.bpk", Bytes("bpk", 60000)));
    const hostops::RegTree settings = Settings();

    // What a stop with room writes, taken once and put back to the old state.
    LaunchU3("-u3appstop");
    const std::string newSnapshot = FileBytes(Snapshot());
    const FileMap newKernel = ReadTree(Data() + "\\hbkernel");
    ASSERT_NE(oldSnapshot, newSnapshot);
    ASSERT_NE(oldKernel, newKernel);
    // The kernel file that stop replaced, one generation back; a stop that
    // cannot save leaves it as it is.
    const FileMap generation = ReadTree(Data() + "\\hbkerne-");
    ASSERT_EQ(Describe(oldKernel.at("bpd\\customer.bpd")), Describe(generation.at("bpd\\customer.bpd")));

    struct Case {
        const char* name;
        long long free;          // bytes left free
        bool snapshotFits;       // the new snapshot (with its temporary copy) has room
        bool readOnly;
    };
    const long long snapshotRoom = static_cast<long long>(newSnapshot.size()) + 16 * 1024;
    const Case cases[] = {
        {"no byte free", 0, false, false},
        {"a few kilobytes free", 8 * 1024, false, false},
        {"half the snapshot free", static_cast<long long>(newSnapshot.size()) / 2, false, false},
        {"snapshot fits, kernel data do not", snapshotRoom, true, false},
        {"read-only", -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), oldSnapshot));
        ASSERT_TRUE(WriteTree(Data() + "\\hbkernel", oldKernel));
        ForgetSessionRecord();
        ASSERT_TRUE(c.readOnly ? DriveRequest("ro") : DriveRequest("fill", c.free));

        const LauncherRun run = LaunchU3("-u3appstop");
        EXPECT_TRUE(DriveRequest("rw"));
        EXPECT_TRUE(DriveRequest("unfill"));
        // One box for what could not be saved (the settings unless they fit, and
        // the kernel data, which never fit), saying why and what to do.
        ASSERT_EQ(1u, run.boxes.size());
        const std::string& text = run.boxes[0].text;
        EXPECT_EQ(0u, text.find(c.snapshotFits ? "Die HBCI-Daten konnten nicht auf dem mobilen Laufwerk gesichert werden.\n"
                                               : "Die Einstellungen und die HBCI-Daten konnten nicht auf dem mobilen "
                                                 "Laufwerk gesichert werden.\n"))
            << text;
        if (c.readOnly) {
            EXPECT_NE(std::string::npos, text.find("\nDas mobile Laufwerk ist schreibgeschützt.\nBitte schieben Sie den "
                                                   "Schreibschutz-Schalter"))
                << text;
        } else {
            EXPECT_NE(std::string::npos, text.find("\nAuf dem mobilen Laufwerk ist nicht genug Platz frei")) << text;
            // The settings' image has a known size: what is missing is said.
            if (!c.snapshotFits) {
                EXPECT_NE(std::string::npos, text.find(": Es fehlen ")) << text;
            }
        }
        EXPECT_EQ(text.size() - std::strlen("Ihre Daten bleiben auf diesem PC erhalten; beim Aufräumen des Host-PCs "
                                            "wird die Sicherung erneut versucht."),
                  text.rfind("\nIhre Daten bleiben auf diesem PC erhalten; beim Aufräumen des Host-PCs wird die "
                             "Sicherung erneut versucht.") + 1)
            << text;
        EXPECT_EQ(Describe(c.snapshotFits ? newSnapshot : oldSnapshot), Describe(FileBytes(Snapshot())));
        EXPECT_EQ(Describe(oldKernel), Describe(ReadTree(Data() + "\\hbkernel")));
        EXPECT_EQ(Describe(generation), Describe(ReadTree(Data() + "\\hbkerne-")));
        // The kept generation is the snapshot the stop with room replaced, whole
        // (a hard link needs no room), whether or not this stop replaced reg.xml.
        EXPECT_EQ(Describe(oldSnapshot), Describe(FileBytes(Data() + "\\reg.old")));
        // No half-written file is left beside them. The incident log tells of the
        // failed saves where there was room for it, in whole lines.
        const std::string log = FileBytes(Data() + "\\orb.log");
        if (log != "<missing>") {
            EXPECT_EQ("\r\n", log.substr(log.size() >= 2 ? log.size() - 2 : 0)) << log;
        }
        if (c.snapshotFits) {
            EXPECT_NE(std::string::npos, log.find("Sicherung der HBCI-Daten fehlgeschlagen")) << log;
        }
        FileMap data = ReadTree(Data());
        FileMap expected = dataBefore;
        for (FileMap* map : {&data, &expected}) {
            for (auto it = map->begin(); it != map->end();)
                it = (it->first.compare(0, 9, "hbkernel\\") == 0 || it->first.compare(0, 9, "hbkerne-\\") == 0 ||
                      it->first == "reg.xml" || it->first == "reg.old" || it->first == "orb.log")
                         ? map->erase(it)
                         : ++it;
        }
        EXPECT_EQ(Describe(expected), Describe(data));
    }

    // The next stop with room puts everything right.
    ForgetSessionRecord();
    LaunchU3("-u3appstop");
    EXPECT_EQ(Describe(newSnapshot), Describe(FileBytes(Snapshot())));
    EXPECT_EQ(Describe(newKernel), Describe(ReadTree(Data() + "\\hbkernel")));
    LaunchU3("-u3hostcleanup");
    LaunchU3("-u3hostconfig");
    EXPECT_EQ(settings, Settings());
    EXPECT_TRUE(FileHolds(Host() + "\\hbkernel\\upd\\neu.upd", Bytes("upd", 100000)));
}

// ---- host configuration, update and the bank-data hand-over

class DriveFullHostConfig : public CFaultTest {
protected:
    // The host as it is before the first configuration.
    void FreshHost()
    {
        testsupport::RemoveTree(Host());
        testsupport::MakeDirs(Host());
        testsupport::RemoveTree(Tmp() + "\\CatClient");
        testsupport::DeleteHkcuTree(hostops::kSettingsKey);
    }
};

TEST_F(DriveFullHostConfig, HostConfigurationChangesNothingOnTheDrive)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    WriteApplicationSettings("konto");
    LaunchU3("-u3appstop");
    const hostops::RegTree settings = Settings();
    testsupport::RemoveTree(Docs() + "\\Orbana Software");

    for (const char* fault : {"fill", "ro"}) {
        SCOPED_TRACE(fault);
        FreshHost();
        const FileMap before = ReadTree(DriveRoot());
        ASSERT_TRUE(std::string(fault) == "ro" ? DriveRequest("ro") : DriveRequest("fill", 0));
        const LauncherRun run = LaunchU3("-u3hostconfig");
        EXPECT_TRUE(DriveRequest("rw"));
        EXPECT_TRUE(DriveRequest("unfill"));

        EXPECT_TRUE(run.boxes.empty());
        EXPECT_EQ(Describe(before), Describe(ReadTree(DriveRoot())));
        EXPECT_EQ(settings, Settings());
        for (const std::string& name : ProgramFiles())
            EXPECT_TRUE(FileHolds(Host() + "\\" + name, "program file " + name)) << name;
        EXPECT_TRUE(FileHolds(Host() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));
    }

    // The next configuration with room copies the documents it could not.
    const LauncherRun run = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(FileHolds(Docs() + "\\Orbana Software\\Dokumente\\Willkommen.txt", "willkommen"));
    EXPECT_TRUE(FileHolds(Docs() + "\\Orbana Software\\Dokumente\\Vorlagen\\Brief.txt", "brief"));
}

TEST_F(DriveFullHostConfig, UpdateIntoAFullOrReadOnlyFolderShowsEveryFailure)
{
    FillDrive();
    // An earlier version of the program files in the update folder, on the drive.
    const std::string update = DriveRoot() + "\\Update Alt";
    ASSERT_TRUE(testsupport::MakeDirs(update));
    for (const std::string& name : ProgramFiles())
        ASSERT_TRUE(testsupport::WriteFileBytes(update + "\\" + name, "old " + name));
    // Bigger program files than the free room.
    for (const char* name : {"Orbana.exe", "orbcore.dll", "msvcrt.dll"})
        ASSERT_TRUE(testsupport::WriteFileBytes(Exec() + "\\" + name, Bytes(name, 200000)));

    // Read-only: no file can be written, which is said once. Full: the small
    // files are rewritten in the room they had, the three big ones do not fit.
    struct Case { const char* fault; size_t failures; };
    for (const Case& c : {Case{"ro", ProgramFiles().size()}, Case{"fill", 3}}) {
        SCOPED_TRACE(c.fault);
        const FileMap before = ReadTree(DriveRoot());
        ASSERT_TRUE(std::string(c.fault) == "ro" ? DriveRequest("ro") : DriveRequest("fill", 0));
        const LauncherRun run = LaunchU3("-update:" + update + "\\");
        EXPECT_TRUE(DriveRequest("rw"));
        EXPECT_TRUE(DriveRequest("unfill"));

        if (c.failures == ProgramFiles().size()) {
            // A folder that takes no file is refused in one box before anything is copied.
            ASSERT_EQ(1u, run.boxes.size());
            EXPECT_EQ("Die Programmdateien können nicht in diesen Ordner kopiert werden:\n" + update +
                          "\nIn diesen Ordner kann nicht geschrieben werden.",
                      run.boxes[0].text);
            EXPECT_EQ(kBoxCaption, run.boxes[0].caption);
            EXPECT_EQ(Describe(before), Describe(ReadTree(DriveRoot())));
            continue;
        }
        ASSERT_EQ(c.failures + 1, run.boxes.size());
        const char* const big[] = {"Orbana.exe", "orbcore.dll", "msvcrt.dll"};
        for (size_t i = 0; i + 1 < run.boxes.size(); ++i) {
            EXPECT_EQ(hostops::CopyFailedText(big[i]), run.boxes[i].text) << i;
            EXPECT_EQ(kBoxCaption, run.boxes[i].caption) << i;
        }
        EXPECT_EQ(kUpdateFailedText, run.boxes.back().text);
        // The files that were copied are the new ones; a file that did not fit
        // may be cut (the platform's copy leaves it so) until the next update.
        size_t notWhole = 0;
        for (const std::string& name : ProgramFiles()) {
            const std::string now = FileBytes(update + "\\" + name);
            notWhole += (now == "old " + name || now == FileBytes(Exec() + "\\" + name)) ? 0 : 1;
        }
        EXPECT_LE(notWhole, c.failures);
    }

    // Updating from a full drive into a host folder works as usual.
    ASSERT_TRUE(DriveRequest("fill", 0));
    const LauncherRun fromFull = LaunchU3("-update:" + Local("Update Host") + "\\");
    EXPECT_TRUE(DriveRequest("unfill"));
    EXPECT_TRUE(fromFull.boxes.empty());
    EXPECT_TRUE(FileHolds(Local("Update Host") + "\\msvcrt.dll", Bytes("msvcrt.dll", 200000)));

    // With room the next update replaces every file.
    const LauncherRun run = LaunchU3("-update:" + update + "\\");
    EXPECT_TRUE(run.boxes.empty());
    for (const std::string& name : ProgramFiles())
        EXPECT_EQ(Describe(FileBytes(Exec() + "\\" + name)), Describe(FileBytes(update + "\\" + name))) << name;
}

TEST_F(DriveFullHostConfig, BankDataHandOverWaitsForRoom)
{
    FillDrive();
    // What the setup hands over: bank data bigger than the room left.
    FileMap bankData;
    bankData["bank.dat"] = Bytes("bank", 120000);
    bankData["Institut\\"] = std::string();
    bankData["Institut\\blz.dat"] = Bytes("blz", 120000);
    bankData["Institut\\logo.bmp"] = Bytes("logo", 120000);

    struct Case { const char* name; long long free; bool readOnly; };
    const Case cases[] = {
        {"no byte free", 0, false},
        {"full mid-copy", 150000, false},
        {"read-only", -1, true},
    };
    static const std::string lokset = testsupport::ProgramUnderTest(LOKSET_EXE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Local(std::string("Setup ") + std::to_string(&c - cases));
        const std::string moved = folder + "_mv";
        ASSERT_TRUE(WriteTree(folder + "\\VurozUvez", bankData));
        const testsupport::ProcessResult setup = testsupport::RunProgram(lokset, "-tmpdir:" + folder);
        ASSERT_TRUE(setup.finished);
        ASSERT_EQ(Describe(bankData), Describe(ReadTree(moved + "\\VurozUvez")));

        ASSERT_TRUE(c.readOnly ? DriveRequest("ro") : DriveRequest("fill", c.free));
        const LauncherRun run = LaunchU3("-u3hostconfig");
        EXPECT_TRUE(DriveRequest("rw"));
        EXPECT_TRUE(DriveRequest("unfill"));
        EXPECT_TRUE(run.boxes.empty());
        // Every byte still on the host, and the value names it for the next run.
        EXPECT_EQ(Describe(bankData), Describe(ReadTree(moved + "\\VurozUvez")));
        EXPECT_EQ(moved, hostops::ReadStringValues(hostops::kSettingsKey)["VurozUvezTmp"]);

        // The next configuration with room completes the hand-over.
        const LauncherRun next = LaunchU3("-u3hostconfig");
        EXPECT_TRUE(next.boxes.empty());
        EXPECT_EQ(Describe(bankData), Describe(ReadTree(Exec() + "\\VurozUvez")));
        EXPECT_TRUE(Missing(moved));
        EXPECT_EQ(0u, hostops::ReadStringValues(hostops::kSettingsKey).count("VurozUvezTmp"));
        testsupport::RemoveTree(Exec() + "\\VurozUvez");
    }
}

}  // namespace
}  // namespace faults
