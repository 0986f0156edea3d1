// Starts of orbwusb.exe as users make them: command lines of every kind, the
// USB runs started from a host folder, and a week of sessions after which the
// host holds nothing of the customer's. Each start does what was meant or says
// why in one box, and a start that cannot do its work touches nothing.
#include "HostOpsSupport.h"

#include <cstdio>
#include <utility>

namespace hostops {
namespace {

using testsupport::ListTree;
using testsupport::WriteFileBytes;

const char kStateKey[] = "Software\\Orbana_MV_Launcher";
const char kInformationCaption[] = "Orbana Software";
const char kNoSwitchText[] =
    "Dieses Programm richtet Orbana Software auf diesem PC für das mobile Laufwerk ein, sichert beim Beenden "
    "Ihre Daten auf das Laufwerk und räumt den PC danach wieder auf.\n"
    "Es wird von der Software des mobilen Laufwerks gestartet und tut nichts, wenn man es selbst aufruft.";
const char kFolderRefused[] = "Die Programmdateien können nicht in diesen Ordner kopiert werden:\n";
const char kUpdateNoFolder[] =
    "Die Programmdateien können nicht aktualisiert werden, weil nach -update: kein Zielordner angegeben ist.\n"
    "Beispiel: -update:C:\\Programme\\Orbana\\";
const char kUpdateNoDrive[] =
    "Die Programmdateien können nicht aktualisiert werden, weil der Programmordner des mobilen Laufwerks "
    "nicht bekannt ist (U3_DEVICE_EXEC_PATH ist nicht gesetzt).\n"
    "Die Aktualisierung wird von der Software des mobilen Laufwerks gestartet.";
const char kUpdateDriveMissing[] =
    "Die Programmdateien können nicht aktualisiert werden, weil der Programmordner des mobilen Laufwerks "
    "nicht gefunden wurde:\n";
const char kReasonRelative[] =
    "Bitte geben Sie den Ordner vollständig mit Laufwerk an, zum Beispiel -update:C:\\Programme\\Orbana\\";
const char kReasonIsFile[] = "Unter diesem Namen besteht bereits eine Datei.";
const char kReasonIsDrive[] = "Das ist der Programmordner des mobilen Laufwerks.";
const char kNotOnDrive[] = "Orbana Software wurde nicht vom mobilen Laufwerk aus gestartet, sondern aus diesem Ordner:\n";
const char kNotOnDriveAdvice[] =
    "\nIhre Einstellungen werden nur auf dem mobilen Laufwerk gespeichert; deshalb wurde nichts verändert. "
    "Bitte starten Sie Orbana Software über das mobile Laufwerk.";
const char kKeptText[] =
    "Auf dem mobilen Laufwerk wurden Einstellungen früherer Sitzungen gesondert aufbewahrt, "
    "weil sie nicht in die Datei reg.xml übernommen werden konnten.\n"
    "Es ist nichts verloren gegangen: Der Support kann diese Einstellungen mit dem Support-Fenster "
    "(orbwusb -support) zurückholen.\n"
    "Aufbewahrte Dateien:";

std::vector<std::string> Texts(const LauncherRun& run)
{
    std::vector<std::string> texts;
    for (const SeenBox& box : run.boxes)
        texts.push_back(box.text);
    return texts;
}

bool Traced(const LauncherRun& run, const std::string& prefix)
{
    for (const std::string& line : run.trace) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

// " (vom 18.12.2026, 02:10 Uhr)": the file's write time in local time.
std::string DateOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    FILETIME local;
    SYSTEMTIME time;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &time))
        return "<no date>";
    char text[64];
    std::snprintf(text, sizeof(text), " (vom %02d.%02d.%04d, %02d:%02d Uhr)", time.wDay, time.wMonth, time.wYear,
                  time.wHour, time.wMinute);
    return text;
}

class Starts : public CHostOpsTest {
protected:
    void SetUp() override
    {
        CHostOpsTest::SetUp();
        testsupport::DeleteHkcuTree(kStateKey);
    }
    void TearDown() override
    {
        testsupport::DeleteHkcuTree(kStateKey);
        CHostOpsTest::TearDown();
    }

    // Nothing of a session on the host: no settings key, no record, no data source.
    void ExpectHostUntouched(const LauncherRun& run)
    {
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kStateKey));
        EXPECT_EQ(std::vector<bool>({false, false, false}), DataSourcesPresent());
        EXPECT_TRUE(m_driver->Calls().empty());
        EXPECT_FALSE(Traced(run, "op ")) << "a step ran";
    }
};

// Update command lines: the folder the user named, whatever the quotes and the
// last character; a folder that cannot be used is refused before anything is
// copied, in one box that names it and says why.
TEST_F(Starts, UpdateCommandLines)
{
    FillDrive();
    ASSERT_TRUE(WriteFileBytes(Local("datei.txt"), "a file"));
    enum class Drive { Known, Unknown, Gone };   // the drive's folders as the U3 variables give them
    struct Case {
        const char* label;
        std::string args;
        Drive drive;
        std::string folder;      // where the program files must land ("" for nowhere)
        std::vector<std::string> boxes;
    };
    const std::string gone = DriveRoot() + "\\Weg";
    const std::string spaced = Local("Program Files\\Orbana");
    const Case cases[] = {
        {"documented form", "-update:" + Local("Doku") + "\\", Drive::Known, Local("Doku"), {}},
        {"no trailing backslash", "-update:" + Local("Ziel"), Drive::Known, Local("Ziel"), {}},
        {"folder quoted", "-update:\"" + spaced + "\\\"", Drive::Known, spaced, {}},
        {"whole argument quoted", "\"-update:" + Local("Mit Leer") + "\"", Drive::Known, Local("Mit Leer"), {}},
        {"trailing blanks", "-update:" + Local("Blank") + "\\  ", Drive::Known, Local("Blank"), {}},
        {"relative folder", "-update:Ziel\\", Drive::Known, "", {kFolderRefused + std::string("Ziel\n") + kReasonRelative}},
        {"a file", "-update:" + Local("datei.txt") + "\\", Drive::Known, "",
         {kFolderRefused + Local("datei.txt") + "\n" + kReasonIsFile}},
        {"the drive's own program folder", "-update:" + Exec() + "\\", Drive::Known, "",
         {kFolderRefused + Exec() + "\n" + kReasonIsDrive}},
        {"bare switch", "-update:", Drive::Known, "", {kUpdateNoFolder}},
        {"only a quote", "-update:\"", Drive::Known, "", {kUpdateNoFolder}},
        {"without the drive's folders", "-update:" + Local("Ohne") + "\\", Drive::Unknown, "", {kUpdateNoDrive}},
        {"the drive's program folder gone", "-update:" + Local("Weg") + "\\", Drive::Gone, "",
         {kUpdateDriveMissing + gone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> before = ListTree(m_local.Path());
        std::vector<EnvChange> env = c.drive == Drive::Unknown ? BaseEnvironment() : U3Environment();
        for (EnvChange& change : env) {
            if (c.drive == Drive::Gone && change.name == "U3_DEVICE_EXEC_PATH")
                change.value = gone;
        }
        const LauncherRun run = Launch(c.args, env);
        EXPECT_EQ(c.boxes, Texts(run));
        for (const SeenBox& box : run.boxes)
            EXPECT_EQ(kBoxCaption, box.caption);
        if (c.folder.empty()) {
            // Nothing made or copied anywhere, not below the working folder either.
            EXPECT_EQ(before, ListTree(m_local.Path()));
            EXPECT_FALSE(Traced(run, "op CopyProgramFiles"));
            continue;
        }
        for (const std::string& name : ProgramFiles())
            EXPECT_TRUE(FileHolds(c.folder + "\\" + name, "program file " + name)) << name;
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
    }
    // The last character is no longer dropped: no "Zie", no folder with a quote.
    EXPECT_FALSE(Exists(Local("Zie")));
    EXPECT_FALSE(Exists(Local("\"Program Files")));
    EXPECT_TRUE(ListTree(Host()).empty());
}

// A start without a valid switch (a double-click, a typo, a request for help)
// says in one information box what the program is for, and does nothing.
TEST_F(Starts, NoValidSwitchSaysWhatTheProgramIsFor)
{
    FillDrive();
    const char* const lines[] = {"", "-u3hostconfg", "/?", "-hilfe", "-help", "-U3HOSTCONFIG", "-usbstop"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        for (const std::string& workDir : {m_local.Path(), Exec()}) {
            const LauncherRun run = Launch(line, U3Environment(), workDir);
            ASSERT_EQ(1u, run.boxes.size());
            EXPECT_EQ(kNoSwitchText, run.boxes[0].text);
            EXPECT_EQ(kInformationCaption, run.boxes[0].caption);
            ExpectHostUntouched(run);
        }
    }
    EXPECT_TRUE(ListTree(Host()).empty());
    EXPECT_FALSE(Exists(Data() + "\\reg.xml"));
    EXPECT_FALSE(Exists(Exec() + "\\reg.xml"));
}

// USB and mIDentity runs started from a folder of the host (a shortcut without
// a start folder) write nothing there and nothing to the registry; they say so.
TEST_F(Starts, UsbRunsFromAHostFolderTouchNothing)
{
    FillDrive();
    const std::string hostFolder = Local("Verknuepfung");
    ASSERT_TRUE(testsupport::MakeDirs(hostFolder));
    const bool rootHadSnapshot = Exists("C:\\reg.xml");
    const char* const switches[] = {"-usbhostconfig", "-usbappstop", "-usbhostcleanup", "-midentityhostconfig",
                                    "-midentityhostcleanup"};
    for (const std::string& folder : {hostFolder, std::string("C:\\")}) {
        for (const char* line : switches) {
            SCOPED_TRACE(folder + " " + line);
            const LauncherRun run = Launch(line, BaseEnvironment(), folder);
            EXPECT_EQ(std::vector<std::string>{kNotOnDrive + folder + kNotOnDriveAdvice}, Texts(run));
            for (const SeenBox& box : run.boxes)
                EXPECT_EQ(kBoxCaption, box.caption);
            ExpectHostUntouched(run);
        }
    }
    EXPECT_TRUE(ListTree(hostFolder).empty());
    EXPECT_EQ(rootHadSnapshot, Exists("C:\\reg.xml"));
    // From the drive's program folder the same runs work as always.
    const LauncherRun config = LaunchUsb("-usbhostconfig");
    EXPECT_TRUE(config.boxes.empty());
    EXPECT_EQ(Exec(), ReadStringValues(kSettingsKey)["LocalDataPath"]);
    EXPECT_TRUE(LaunchUsb("-usbappstop").boxes.empty());
    EXPECT_TRUE(Exists(Exec() + "\\reg.xml"));
    EXPECT_TRUE(LaunchUsb("-usbhostcleanup").boxes.empty());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kStateKey));
}

// A week of sessions, U3 and USB by turns, on a drive that keeps an earlier
// session beside reg.xml, on a host an older launcher had used: the kept file
// is named once, in an information box with its date, and that is remembered
// with the drive's data; after every clean-up the host holds nothing of the
// customer's.
TEST_F(Starts, AWeekOfSessionsLeavesNothingOnTheHost)
{
    FillDrive();
    const std::string kept = Data() + "\\reg.new";
    ASSERT_TRUE(WriteFileBytes(kept, "<?xml version=\"1.0\"?>\r\n"));
    // What an older launcher remembered of another drive on this host.
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kStateKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                                 &key, nullptr));
        const char list[] = "1234ABCD|\\ANDERER\\DATA|10|1234\0";
        RegSetValueExA(key, "ToldKept", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list), sizeof(list));
        RegCloseKey(key);
    }
    int keptBoxes = 0;
    for (int day = 1; day <= 7; ++day) {
        SCOPED_TRACE("day " + std::to_string(day));
        const bool u3 = day % 2 == 1;
        const LauncherRun config = u3 ? LaunchU3("-u3hostconfig") : LaunchUsb("-usbhostconfig");
        for (const SeenBox& box : config.boxes) {
            ++keptBoxes;
            EXPECT_EQ(kKeptText + ("\n" + kept) + DateOf(kept), box.text);
            EXPECT_EQ(kInformationCaption, box.caption);
        }
        EXPECT_EQ(day == 1 ? 1u : 0u, config.boxes.size());
        ASSERT_TRUE(SetSz(kSettingsKey, "Tag", std::to_string(day)));
        const LauncherRun stop = u3 ? LaunchU3("-u3appstop") : LaunchUsb("-usbappstop");
        EXPECT_TRUE(stop.boxes.empty());
        const LauncherRun cleanup = u3 ? LaunchU3("-u3hostcleanup") : LaunchUsb("-usbhostcleanup");
        EXPECT_TRUE(cleanup.boxes.empty());
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kStateKey));
        EXPECT_EQ(std::vector<bool>({false, false, false}), DataSourcesPresent());
        if (u3) {
            for (const std::string& name : ProgramFiles())
                EXPECT_FALSE(Exists(Host() + "\\" + name)) << name;
        }
    }
    EXPECT_EQ(1, keptBoxes);
    // The memory is the drive's: the kept file stays, and so does the list.
    EXPECT_TRUE(Exists(kept));
    EXPECT_TRUE(Exists(Data() + "\\reg.tld"));
    // Each data folder holds the last session of its kind: U3 on day 7, USB on day 6.
    for (const auto& last : {std::make_pair(Data(), "7"), std::make_pair(Exec(), "6")}) {
        std::string snapshot;
        ASSERT_TRUE(testsupport::ReadFileBytes(last.first + "\\reg.xml", snapshot));
        EXPECT_NE(std::string::npos, snapshot.find(std::string("name=\"Tag\" value=\"") + last.second + "\""))
            << last.first;
    }
}

}  // namespace
}  // namespace hostops
