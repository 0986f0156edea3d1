// Host configuration end to end: orbwusb.exe on the mapped portable drive.
#include "HostOpsSupport.h"
#include "common/ProgramsUnderTest.h"

#include <algorithm>
#include <map>
#include <set>

namespace hostops {
namespace {

using testsupport::ListTree;
using testsupport::WriteFileBytes;

class HostConfig : public CHostOpsTest {
protected:
    // The six launcher values for the given device type and paths.
    RegTree LauncherValues(const std::string& deviceType, const std::string& data, const std::string& exec,
                           const std::string& host) const
    {
        return {{"", RegData()},
                {"|IsMobileVersion", Sz("1")},
                {"|MVDeviceType", Sz(deviceType)},
                {"|LocalDataPath", Sz(data)},
                {"|AppDeviceExecPath", Sz(exec)},
                {"|AppHostExecPath", Sz(host)},
                {"|LastBackup", Sz(LocalDate())}};
    }

    std::vector<std::string> CopyCaptions(const LauncherRun& run) const
    {
        std::vector<std::string> captions;
        for (const std::string& line : run.trace) {
            if (line.compare(0, 16, "caption Kopiere ") == 0)
                captions.push_back(line.substr(16));
        }
        return captions;
    }

    // The progress value stored right after the last per-file caption.
    int ProgressAfterCopies(const LauncherRun& run) const
    {
        int value = -1;
        bool afterLastCopy = false;
        for (const std::string& line : run.trace) {
            if (line.compare(0, 16, "caption Kopiere ") == 0)
                afterLastCopy = true;
            else if (afterLastCopy && line.compare(0, 9, "progress ") == 0) {
                value = std::stoi(line.substr(9));
                afterLastCopy = false;
            }
        }
        return value;
    }
};

TEST_F(HostConfig, U3PreparesRegistryFilesAndDocuments)
{
    FillDrive();
    const LauncherRun run = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(run.boxes.empty());

    RegTree settings;
    ASSERT_TRUE(ReadRegTree(kSettingsKey, settings));
    EXPECT_EQ(LauncherValues("1", Data(), Exec(), Host()), settings);

    // The program files, the default kernel overlaid with the customer's data
    // (bpd and upd replaced, bpk merged, ptsec left), temp and database.
    std::vector<std::string> expected = {
        "database\\", "hbkernel\\", "hbkernel\\bpd\\", "hbkernel\\bpd\\customer.bpd",
        "hbkernel\\bpk\\", "hbkernel\\bpk\\customer.bpk", "hbkernel\\bpk\\default.bpk",
        "hbkernel\\kernel.ini", "hbkernel\\ptsec\\", "hbkernel\\ptsec\\default.sec",
        "hbkernel\\upd\\", "hbkernel\\upd\\customer.upd", "temp\\"};
    expected.insert(expected.end(), ProgramFiles().begin(), ProgramFiles().end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ListTree(Host()));
    for (const std::string& name : ProgramFiles())
        EXPECT_TRUE(FileHolds(Host() + "\\" + name, "program file " + name)) << name;
    EXPECT_TRUE(FileHolds(Host() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));

    EXPECT_EQ((std::vector<std::string>{"CatClient\\", "CatClient\\cache\\", "CatClient\\cache\\entry.dat",
                                        "CatClient\\catclient.ini"}),
              ListTree(Tmp()));
    EXPECT_EQ((std::vector<std::string>{"Orbana Software\\", "Orbana Software\\Dokumente\\",
                                        "Orbana Software\\Dokumente\\Vorlagen\\",
                                        "Orbana Software\\Dokumente\\Vorlagen\\Brief.txt",
                                        "Orbana Software\\Dokumente\\Willkommen.txt"}),
              ListTree(Docs()));

    EXPECT_EQ(ProgramFiles(), CopyCaptions(run));
    EXPECT_EQ(81, ProgressAfterCopies(run));

    EXPECT_EQ(ExpectedRegistrations(Data(), Exec()), DriverCalls(odbctest::kAddDsn));
    EXPECT_EQ(std::vector<bool>(3, true), DataSourcesPresent());
}

TEST_F(HostConfig, DeviceTypeAndPathsPerSwitch)
{
    struct Case { const char* args; const char* deviceType; bool u3; };
    const Case cases[] = {
        {"-u3hostconfig", "1", true},
        {"-usbhostconfig", "2", false},
        {"-midentityhostconfig", "3", false},
    };
    FillDrive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        for (const std::string& folder : {Host(), Tmp(), Docs()}) {
            testsupport::RemoveTree(folder);
            testsupport::MakeDirs(folder);
        }
        const std::vector<std::string> driveBefore = ListTree(DriveRoot());
        m_driver->ClearLog();
        const LauncherRun run = c.u3 ? LaunchU3(c.args) : LaunchUsb(c.args);
        EXPECT_TRUE(run.boxes.empty());
        RegTree settings;
        ASSERT_TRUE(ReadRegTree(kSettingsKey, settings));
        if (c.u3) {
            EXPECT_EQ(LauncherValues(c.deviceType, Data(), Exec(), Host()), settings);
            EXPECT_EQ(ProgramFiles().size() + 13, ListTree(Host()).size());
            EXPECT_EQ(ExpectedRegistrations(Data(), Exec()), DriverCalls(odbctest::kAddDsn));
        } else {
            // The programs run from the drive: every path is its program folder,
            // and nothing is copied anywhere.
            EXPECT_EQ(LauncherValues(c.deviceType, Exec(), Exec(), Exec()), settings);
            EXPECT_EQ(ExpectedRegistrations(Exec(), Exec()), DriverCalls(odbctest::kAddDsn));
            EXPECT_TRUE(ListTree(Host()).empty());
            EXPECT_TRUE(ListTree(Tmp()).empty());
            EXPECT_EQ(driveBefore, ListTree(DriveRoot()));
        }
    }
}

TEST_F(HostConfig, SnapshotIsRestoredUnderTheLauncherValues)
{
    FillDrive();
    // A snapshot as the application stop writes it, with an old
    // "IsMobileVersion", a value of every kind and a subkey tree.
    const std::string snapshot =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        " <k name=\"HKEY_CURRENT_USER\">\r\n"
        "  <k name=\"Software\">\r\n"
        "   <k name=\"Orbana_MV\">\r\n"
        "    <v name=\"Anzahl\" value=\"0x0000000a (10)\" type=\"REG_DWORD\"/>\r\n"
        "    <v name=\"IsMobileVersion\" value=\"0\"/>\r\n"
        "    <v name=\"LastBackup\" value=\"20111207\"/>\r\n"
        "    <v name=\"Mandant\" value=\"M&amp;K &quot;Bank&quot;\"/>\r\n"
        "    <k name=\"Konten\">\r\n"
        "     <v name=\"Liste\" value=\"a\r\nb\" type=\"REG_MULTI_SZ\"/>\r\n"
        "     <k name=\"Leer\"/>\r\n"
        "    </k>\r\n"
        "   </k>\r\n"
        "  </k>\r\n"
        " </k>\r\n";
    ASSERT_TRUE(WriteFileBytes(Data() + "\\reg.xml", snapshot));
    // Whatever the host held before is gone afterwards.
    ASSERT_TRUE(SetSz(kSettingsKey, "Stale", "from an earlier run"));
    ASSERT_TRUE(SetSz(std::string(kSettingsKey) + "\\OldKey", "x", "y"));

    // (It holds what reg.xml does not: it is kept beside it, and the user told where.)
    const LauncherRun run = LaunchU3("-u3hostconfig");
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_NE(std::string::npos, run.boxes[0].text.find("reg.lft")) << run.boxes[0].text;
    std::string kept;
    EXPECT_TRUE(testsupport::ReadFileBytes(Data() + "\\reg.lft", kept));
    EXPECT_NE(std::string::npos, kept.find("from an earlier run"));

    RegTree expected = LauncherValues("1", Data(), Exec(), Host());
    expected["|Anzahl"] = RegData{REG_DWORD, std::string("\x0a\0\0\0", 4)};
    expected["|Mandant"] = Sz("M&K \"Bank\"");
    expected["Konten\\"] = RegData();
    expected["Konten\\|Liste"] = RegData{REG_MULTI_SZ, std::string("a\0b\0\0", 5)};
    expected["Konten\\Leer\\"] = RegData();
    RegTree settings;
    ASSERT_TRUE(ReadRegTree(kSettingsKey, settings));
    EXPECT_EQ(expected, settings);
}

TEST_F(HostConfig, SnapshotCannotWriteOutsideTheSettingsKey)
{
    FillDrive();
    const std::string outside = "Software\\OrbanaTests\\Outside" + std::to_string(GetCurrentProcessId());
    const std::string snapshot =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        " <k name=\"HKEY_CURRENT_USER\">\r\n"
        "  <k name=\"Software\">\r\n"
        "   <k name=\"Orbana_MV\">\r\n"
        "    <v name=\"Kept\" value=\"1\"/>\r\n"
        "   </k>\r\n"
        "   <k name=\"OrbanaTests\">\r\n"
        "    <k name=\"Outside" + std::to_string(GetCurrentProcessId()) + "\">\r\n"
        "     <v name=\"Planted\" value=\"1\"/>\r\n"
        "    </k>\r\n"
        "   </k>\r\n"
        "  </k>\r\n"
        " </k>\r\n";
    ASSERT_TRUE(WriteFileBytes(Data() + "\\reg.xml", snapshot));

    LaunchU3("-u3hostconfig");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, outside));
    EXPECT_EQ("1", ReadStringValues(kSettingsKey)["Kept"]);
    EXPECT_EQ("1", ReadStringValues(kSettingsKey)["IsMobileVersion"]);
    testsupport::DeleteHkcuTree(outside);
}

TEST_F(HostConfig, DocumentsAreCopiedOnlyOnce)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    const std::string documents = Docs() + "\\Orbana Software\\Dokumente";
    ASSERT_TRUE(FileHolds(documents + "\\Willkommen.txt", "willkommen"));

    // The user changed a document, and the drive brings a new default one.
    ASSERT_TRUE(WriteFileBytes(documents + "\\Willkommen.txt", "edited by the user"));
    ASSERT_TRUE(WriteFileBytes(Exec() + "\\Dokumente\\Neu.txt", "new default"));
    LaunchU3("-u3hostconfig");
    EXPECT_TRUE(FileHolds(documents + "\\Willkommen.txt", "edited by the user"));
    EXPECT_FALSE(Exists(documents + "\\Neu.txt"));
}

// Every program file that did not reach the host is named in one box at the
// end of the copies: what is missing on the drive, what could not be copied
// (with Windows' words), whether the application can start, what to do.
TEST_F(HostConfig, ProgramFilesThatDidNotArriveAreNamedInOneBox)
{
    const std::string incomplete =
        "Das Programm auf dem mobilen Laufwerk ist unvollständig. Bitte wenden Sie sich an den Support "
        "Ihrer Bank: Er vervollständigt es mit dem Update von Orbana Software.";
    struct Case { const char* name; std::vector<std::string> missing; std::string text; };
    std::vector<std::string> many(ProgramFiles().begin() + 3, ProgramFiles().begin() + 17);
    const Case cases[] = {
        {"one library", {"orbhbci.dll"},
         std::string(kCopyFailedText) + "\nDiese Programmdateien fehlen auf dem mobilen Laufwerk:\n  orbhbci.dll\n"
             "Orbana Software startet trotzdem, kann aber ohne diese Dateien nicht fehlerfrei arbeiten.\n" + incomplete},
        {"the application and its help", {"Orbana.exe", "Orbana.chm"},
         std::string(kCopyFailedText) + "\nDiese Programmdateien fehlen auf dem mobilen Laufwerk:\n  Orbana.exe\n"
             "  Orbana.chm\nOrbana Software kann deshalb auf diesem PC nicht gestartet werden.\n" + incomplete},
        {"fourteen libraries: twelve named, the rest counted", many, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::RemoveTree(Exec());
        testsupport::MakeDirs(Exec());
        testsupport::RemoveTree(Host());
        testsupport::MakeDirs(Host());
        FillDrive(c.missing);
        const LauncherRun run = LaunchU3("-u3hostconfig");
        ASSERT_EQ(1u, run.boxes.size());
        EXPECT_EQ(kBoxCaption, run.boxes[0].caption);
        EXPECT_TRUE(run.boxes[0].owned);   // by the progress window
        if (!c.text.empty()) {
            EXPECT_EQ(c.text, run.boxes[0].text);
        } else {
            for (size_t i = 0; i < c.missing.size(); ++i)
                EXPECT_EQ(i < 12, run.boxes[0].text.find("  " + c.missing[i] + "\n") != std::string::npos) << i;
            EXPECT_NE(std::string::npos, run.boxes[0].text.find("\n  ... und 2 weitere\n")) << run.boxes[0].text;
        }
        for (const std::string& name : ProgramFiles()) {
            const bool missing = std::find(c.missing.begin(), c.missing.end(), name) != c.missing.end();
            EXPECT_EQ(!missing, Exists(Host() + "\\" + name)) << name;
        }
        // The progress still advances for the missing files, and the run goes on.
        EXPECT_EQ(ProgramFiles(), CopyCaptions(run));
        EXPECT_EQ(81, ProgressAfterCopies(run));
        EXPECT_TRUE(Exists(Docs() + "\\Orbana Software\\Dokumente\\Willkommen.txt"));
    }
}

TEST_F(HostConfig, MissingProgramFileGivesOneBoxAndTheOthersAreCopied)
{
    FillDrive({"orbhbci.dll"});
    const LauncherRun run = LaunchU3("-u3hostconfig");
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ(kBoxCaption, run.boxes[0].caption);
    EXPECT_EQ(0u, run.boxes[0].text.find(CopyFailedText("Diese Programmdateien fehlen auf dem mobilen Laufwerk:\n  orbhbci.dll\n")));
    EXPECT_TRUE(run.boxes[0].owned);   // by the progress window
    for (const std::string& name : ProgramFiles())
        EXPECT_EQ(name != "orbhbci.dll", Exists(Host() + "\\" + name)) << name;
    // The progress still advances for the missing file, and the run goes on.
    EXPECT_EQ(ProgramFiles(), CopyCaptions(run));
    EXPECT_EQ(81, ProgressAfterCopies(run));
    EXPECT_TRUE(Exists(Docs() + "\\Orbana Software\\Dokumente\\Willkommen.txt"));
}

// Data sources that could not be registered are told once per configuration,
// on every kind of drive, and noted in the incident log; the run goes on.
TEST_F(HostConfig, DataSourcesNotRegisteredAreToldOnceAndLogged)
{
    FillDrive();
    struct Case { const char* name; bool noDriver; const char* failing; bool u3; const char* named; };
    const Case cases[] = {
        {"no driver, U3", true, "", true, "ORBWMV_APPDB, ORBWMV_BLZDB, ORBWMV_SYSDB"},
        {"no driver, USB", true, "", false, "ORBWMV_APPDB, ORBWMV_BLZDB, ORBWMV_SYSDB"},
        {"one refused, U3", false, "ORBWMV_BLZDB", true, "ORBWMV_BLZDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.noDriver)
            m_driver.reset();   // its registration goes with it
        else
            m_driver->FailDataSources(c.failing);
        // The incident log lies in the drive's data folder: the working folder of a USB run.
        const std::string logFile = (c.u3 ? Data() : Exec()) + "\\orb.log";
        DeleteFileA(logFile.c_str());
        const LauncherRun run = c.u3 ? LaunchU3("-u3hostconfig") : LaunchUsb("-usbhostconfig");
        if (c.noDriver)
            m_driver.reset(new odbctest::CTestDriverRegistration(testsupport::ProgramUnderTest(ODBC_TEST_DRIVER_DLL)));
        else
            m_driver->FailDataSources("");
        ASSERT_EQ(1u, run.boxes.size());
        EXPECT_EQ(kBoxCaption, run.boxes[0].caption);
        std::string named;
        for (const char* name : {"ORBWMV_APPDB", "ORBWMV_BLZDB", "ORBWMV_SYSDB"})
            if (std::string(c.named).find(name) != std::string::npos)
                named += std::string("\n  ") + name;
        EXPECT_EQ("Die Datenbanken von Orbana Software konnten auf diesem PC nicht angemeldet werden:" + named +
                      "\nOrbana Software braucht dafür den 32-Bit-Datenbanktreiber \"Microsoft Access Driver (*.mdb)\"; "
                      "ohne ihn kann es seine Datenbanken nicht öffnen.\n"
                      "Bitte lassen Sie diesen Treiber auf diesem PC installieren (Administrator oder Support) und "
                      "schließen Sie das mobile Laufwerk danach erneut an.",
                  run.boxes[0].text);
        std::string log;
        ASSERT_TRUE(testsupport::ReadFileBytes(logFile, log));
        EXPECT_NE(std::string::npos,
                  log.find(std::string("Datenquellen nicht angemeldet (Datenbanktreiber fehlt?): ") + c.named))
            << log;
        // The run went on: the settings are there.
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
        if (c.u3)
            LaunchU3("-u3hostcleanup");
        else
            LaunchUsb("-usbhostcleanup");
    }
}

TEST_F(HostConfig, ExistingHostFilesAreOverwritten)
{
    FillDrive();
    ASSERT_TRUE(WriteFileBytes(Host() + "\\Orbana.exe", "old version"));
    LaunchU3("-u3hostconfig");
    EXPECT_TRUE(FileHolds(Host() + "\\Orbana.exe", "program file Orbana.exe"));
}

// ---- update

class Update : public HostConfig {
protected:
    // Every file below the folder with its bytes (folders with none).
    static std::map<std::string, std::string> Contents(const std::string& folder)
    {
        std::map<std::string, std::string> files;
        for (const std::string& name : ListTree(folder)) {
            std::string bytes;
            if (name.empty() || name.back() != '\\')
                testsupport::ReadFileBytes(folder + "\\" + name, bytes);
            files[name] = bytes;
        }
        return files;
    }
};

TEST_F(Update, CopiesIntoTheGivenFolderOnly)
{
    FillDrive();
    const std::string folder = Local("Neu");
    ASSERT_TRUE(testsupport::MakeDirs(folder));
    // The closing backslash is dropped.
    const LauncherRun run = Launch("-update:" + folder + "\\", U3Environment());
    EXPECT_TRUE(run.boxes.empty());
    for (const std::string& name : ProgramFiles())
        EXPECT_TRUE(FileHolds(folder + "\\" + name, "program file " + name)) << name;
    EXPECT_TRUE(Exists(folder + "\\hbkernel\\kernel.ini"));
    EXPECT_TRUE(ListTree(Host()).empty());
    // The update changes no registry value and no data source.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
    EXPECT_TRUE(m_driver->Calls().empty());
}

// The update copies program files over whatever the folder holds: never into a
// drive's data folder nor a session's host kernel folder (one box naming it,
// nothing copied), and never a default kernel file over one that is there.
TEST_F(Update, NeverWritesOverTheCustomersData)
{
    const std::string refused = "Die Programmdateien können nicht in diesen Ordner kopiert werden:\n";
    const std::string driveData = "Hier liegen Ihre Einstellungen und HBCI-Daten vom mobilen Laufwerk, im Ordner:\n";
    const std::string sessionData = "Hier liegen HBCI-Daten einer Sitzung von Orbana Software auf diesem PC, im Ordner:\n";
    const std::string end = "\nDamit diese Daten nicht überschrieben werden, wurde nichts kopiert. Bitte geben Sie "
                            "einen anderen Ordner an.";
    FillDrive();
    // Another drive's data folder, known by its snapshot.
    const std::string other = Local("Fremd\\Data");
    ASSERT_TRUE(testsupport::MakeDirs(other + "\\hbkernel\\bpd"));
    ASSERT_TRUE(WriteFileBytes(other + "\\reg.xml", "snapshot"));
    ASSERT_TRUE(WriteFileBytes(other + "\\hbkernel\\bpd\\default.bpd", "the other customer's bpd"));
    struct Case { const char* says; std::string folder; bool session; std::string box; };
    const Case cases[] = {
        {"the drive's data folder", Data(), false, refused + Data() + "\n" + driveData + Data() + end},
        {"the drive's root, which holds it", DriveRoot(), false, refused + DriveRoot() + "\n" + driveData + Data() + end},
        {"another drive's data folder", other, false, refused + other + "\n" + driveData + other + end},
        {"the folder that holds it", Local("Fremd"), false,
         refused + Local("Fremd") + "\n" + driveData + other + end},
        {"the host folder of a session on this PC", Host(), true,
         refused + Host() + "\n" + sessionData + Host() + "\\hbkernel" + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        if (c.session) {
            ASSERT_TRUE(Launch("-u3hostconfig", U3Environment()).boxes.empty());
        }
        const std::map<std::string, std::string> before = Contents(c.folder);
        const LauncherRun run = Launch("-update:" + c.folder + "\\", U3Environment());
        ASSERT_EQ(1u, run.boxes.size());
        EXPECT_EQ(c.box, run.boxes[0].text);
        EXPECT_EQ(kBoxCaption, run.boxes[0].caption);
        EXPECT_EQ(before, Contents(c.folder));
        if (c.session)
            Launch("-u3hostcleanup", U3Environment());
    }
    // A folder that is no one's: program files go in, kernel files only where
    // none of the name is there.
    const std::string plain = Local("Alt");
    for (const char* sub : {"\\hbkernel\\bpd", "\\hbkernel\\upd"})
        ASSERT_TRUE(testsupport::MakeDirs(plain + sub));
    ASSERT_TRUE(WriteFileBytes(plain + "\\hbkernel\\bpd\\default.bpd", "a customer's bpd"));
    ASSERT_TRUE(WriteFileBytes(plain + "\\hbkernel\\kernel.ini", "a customer's ini"));
    ASSERT_TRUE(WriteFileBytes(plain + "\\hbkernel\\upd\\eigen.upd", "own upd"));
    const LauncherRun run = Launch("-update:" + plain + "\\", U3Environment());
    EXPECT_TRUE(run.boxes.empty());
    for (const std::string& name : ProgramFiles())
        EXPECT_TRUE(FileHolds(plain + "\\" + name, "program file " + name)) << name;
    EXPECT_TRUE(FileHolds(plain + "\\hbkernel\\bpd\\default.bpd", "a customer's bpd"));
    EXPECT_TRUE(FileHolds(plain + "\\hbkernel\\kernel.ini", "a customer's ini"));
    EXPECT_TRUE(FileHolds(plain + "\\hbkernel\\upd\\eigen.upd", "own upd"));
    EXPECT_TRUE(FileHolds(plain + "\\hbkernel\\upd\\default.upd", "default upd"));
    EXPECT_TRUE(FileHolds(plain + "\\hbkernel\\ptsec\\default.sec", "default ptsec"));
}

TEST_F(Update, FailuresGiveOneBoxEachThenTheUpdateMessage)
{
    // A file that fails is named in its box; a folder that can take no file at
    // all is refused in one box before anything is copied.
    struct Case { const char* name; std::vector<std::string> missing; bool blockedFolder; };
    const Case cases[] = {
        {"one program file missing", {"Orbana.chm"}, false},
        {"two program files missing", {"orbzip.dll", "msvcp100.dll"}, false},
        {"update folder cannot be made", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::RemoveTree(Exec());
        testsupport::MakeDirs(Exec());
        FillDrive(c.missing);
        std::string folder = Local("Ziel");
        testsupport::RemoveTree(folder);
        testsupport::MakeDirs(folder);
        if (c.blockedFolder) {
            // A folder below a file can never be created or written.
            ASSERT_TRUE(WriteFileBytes(Local("blocker"), "a file"));
            folder = Local("blocker") + "\\Ziel";
        }
        const LauncherRun run = Launch("-update:" + folder + "\\", U3Environment());
        std::vector<std::string> expected;
        for (const std::string& name : c.missing)
            expected.push_back(CopyFailedText(name));
        if (c.blockedFolder)
            expected.push_back("Die Programmdateien können nicht in diesen Ordner kopiert werden:\n" + folder +
                               "\nDer Ordner kann nicht angelegt werden.");
        else
            expected.push_back(kUpdateFailedText);
        std::vector<std::string> texts;
        for (const SeenBox& box : run.boxes) {
            texts.push_back(box.text);
            EXPECT_EQ(kBoxCaption, box.caption);
        }
        EXPECT_EQ(expected, texts);
        // Boxes during the copy belong to the progress window; a refusal comes
        // before the window.
        for (const SeenBox& box : run.boxes)
            EXPECT_EQ(!c.blockedFolder, box.owned);
        for (const std::string& name : ProgramFiles()) {
            const bool missing = std::find(c.missing.begin(), c.missing.end(), name) != c.missing.end();
            EXPECT_EQ(!c.blockedFolder && !missing, Exists(folder + "\\" + name)) << name;
        }
    }
}

}  // namespace
}  // namespace hostops
