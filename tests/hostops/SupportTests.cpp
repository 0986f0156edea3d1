// Support end to end: kept files made by real runs of orbwusb.exe (a session
// begun while reg.xml was held open, a crashed session, a damaged reg.xml),
// then the support forms of the command line: the report read line by line,
// a restore and a take-over checked byte for byte, refusals that change
// nothing, and the incident log the troubled runs left on the drive.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "HostOpsSupport.h"

namespace {

using hostops::LauncherRun;

// Boxes and report lines are checked by their ASCII words, so the code page
// of this file does not matter; umlauts in the UTF-8 report are spelled out.
const char kBadNameWords[] = "bezeichnet keine aufbewahrte Einstellungsdatei";
const char kConfiguredWords[] = "Laufwerk eingerichtet";
const char kNotRestorableWords[] = "keine vollst";
const char kKeptWords[] = "gesondert aufbewahrt";

std::string BoxTexts(const LauncherRun& run)
{
    std::string texts;
    for (const hostops::SeenBox& box : run.boxes)
        texts += "[" + box.text + "] ";
    return texts;
}

bool AnyBoxSays(const LauncherRun& run, const std::string& words)
{
    for (const hostops::SeenBox& box : run.boxes) {
        if (box.text.find(words) != std::string::npos)
            return true;
    }
    return false;
}

std::string Bytes(const std::string& path)
{
    std::string bytes;
    return testsupport::ReadFileBytes(path, bytes) ? bytes : std::string("<missing>");
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& words)
{
    for (const std::string& line : lines) {
        if (line.find(words) != std::string::npos)
            return true;
    }
    return false;
}

// Holds a file open without sharing, as a virus scanner might.
class CHeldFile {
public:
    explicit CHeldFile(const std::string& path)
        : m_handle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~CHeldFile()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    CHeldFile(const CHeldFile&) = delete;
    CHeldFile& operator=(const CHeldFile&) = delete;
    bool Held() const { return m_handle != INVALID_HANDLE_VALUE; }
private:
    HANDLE m_handle;
};

class Support : public hostops::CHostOpsTest {
protected:
    std::string Snapshot(const char* name = "reg.xml") const { return Data() + "\\" + name; }
    std::string Log() const { return Data() + "\\orb.log"; }

    // A whole session: configured, the value set, stopped, cleaned up.
    void Session(const std::string& name, const std::string& value)
    {
        LaunchU3("-u3hostconfig");
        ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, name, value));
        LaunchU3("-u3appstop");
        LaunchU3("-u3hostcleanup");
    }

    // reg.xml with two saved values, and reg.new from a session that began
    // while reg.xml was held open (so it holds only that session's value).
    void DriveWithKeptSession()
    {
        FillDrive();
        Session("Konto", "eins");
        Session("Betrag", "4711");
        {
            CHeldFile held(Snapshot());
            ASSERT_TRUE(held.Held());
            LaunchU3("-u3hostconfig");
        }
        ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Sitzung", "gehalten"));
        LaunchU3("-u3appstop");
        LaunchU3("-u3hostcleanup");
        ASSERT_TRUE(hostops::Exists(Snapshot("reg.new")));
    }

    // Every file of the data folder's top level with its bytes.
    std::map<std::string, std::string> DataFiles() const
    {
        std::map<std::string, std::string> files;
        for (const std::string& name : testsupport::ListTree(Data())) {
            if (name.find('\\') == std::string::npos)
                files[name] = Bytes(Data() + "\\" + name);
        }
        return files;
    }
};

TEST_F(Support, ReportListsEveryKeptKindWithItsDifferencesAndTheLog)
{
    DriveWithKeptSession();
    // A crashed session: begun while reg.xml was held, ended without a stop.
    {
        CHeldFile held(Snapshot());
        ASSERT_TRUE(held.Held());
        LaunchU3("-u3hostconfig");
    }
    ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Absturz", "ja"));
    const LauncherRun told = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(hostops::Exists(Snapshot("reg.lft")));
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    // A damaged reg.xml: the configuration restores reg.old, the stop sets it aside.
    const std::string whole = Bytes(Snapshot());
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), whole.substr(0, whole.size() / 2)));
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Nach", "Schaden"));
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    ASSERT_TRUE(hostops::Exists(Snapshot("reg.bad")));

    const std::string report = Local("bericht.txt");
    const LauncherRun run = LaunchU3("-support:report:" + report);
    EXPECT_TRUE(run.boxes.empty()) << BoxTexts(run);
    const std::vector<std::string> lines = Lines(Bytes(report));
    ASSERT_FALSE(lines.empty()) << Bytes(report);
    struct Row { const char* says; const char* words; };
    const Row rows[] = {
        {"title", "Support-Bericht zu den Einstellungen"},
        {"current", "reg.xml\tdie aktuellen Einstellungen\t"},
        {"previous", "reg.old\tdie vorige Generation"},
        {"kept session", "reg.new\teine gesondert aufbewahrte Sitzung"},
        {"left key", "reg.lft\tdie Einstellungen einer abgebrochenen Sitzung"},
        {"damaged", "reg.bad\teine besch\xC3\xA4" "digte Datei"},
        {"damaged health", "abgeschnitten"},
        {"session on an empty key", "enth\xC3\xA4lt nur die \xC3\x84nderungen einer Sitzung"},
        {"differences of reg.new", "Unterschiede zu reg.xml: reg.new"},
        {"added line", "hinzugef\xC3\xBCgt\t\\\tSitzung\tREG_SZ \"gehalten\""},
        {"missing line", "fehlt\t\\\tKonto\tin reg.xml: REG_SZ \"eins\""},
        {"log title", "Vorfallprotokoll (orb.log):"},
        {"log: kept", "Sitzung aufbewahrt als reg.new"},
        {"log: left key", "Sitzung aufbewahrt als reg.lft"},
        {"log: box", "Meldung: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_TRUE(AnyLineHas(lines, row.words)) << Bytes(report);
    }
    // Never a value in the log: its lines in the report hold no setting's text.
    const std::string logText = Bytes(Log());
    for (const char* value : {"gehalten", "eins", "4711", "Schaden", "ja\r"})
        EXPECT_EQ(std::string::npos, logText.find(value)) << value << "\n" << logText;
    EXPECT_TRUE(AnyBoxSays(told, kKeptWords)) << BoxTexts(told);
}

TEST_F(Support, RestoreSwapsWithTheSnapshotAndASecondRestoreUndoesIt)
{
    DriveWithKeptSession();
    const std::string snapshot = Bytes(Snapshot());
    const std::string kept = Bytes(Snapshot("reg.new"));
    const std::string previous = Bytes(Snapshot("reg.old"));

    const LauncherRun first = LaunchU3("-support:restore:reg.new");
    EXPECT_TRUE(first.boxes.empty()) << BoxTexts(first);
    EXPECT_EQ(kept, Bytes(Snapshot()));
    EXPECT_EQ(snapshot, Bytes(Snapshot("reg.new")));   // nothing lost
    EXPECT_EQ(previous, Bytes(Snapshot("reg.old")));
    EXPECT_NE(std::string::npos, Bytes(Log()).find("Support: wiederhergestellt aus reg.new")) << Bytes(Log());

    // The restored settings are what the next configuration brings back.
    LaunchU3("-u3hostconfig");
    EXPECT_EQ("gehalten", hostops::ReadStringValues(hostops::kSettingsKey)["Sitzung"]);
    EXPECT_EQ(0u, hostops::ReadStringValues(hostops::kSettingsKey).count("Konto"));
    LaunchU3("-u3hostcleanup");

    LaunchU3("-support:restore:REG.NEW");
    EXPECT_EQ(snapshot, Bytes(Snapshot()));
    EXPECT_EQ(kept, Bytes(Snapshot("reg.new")));
}

TEST_F(Support, TakeOverAddsTheSessionsValuesAndKeepsTheReplacedSnapshot)
{
    DriveWithKeptSession();
    const std::string snapshot = Bytes(Snapshot());
    const std::string kept = Bytes(Snapshot("reg.new"));

    const LauncherRun run = LaunchU3("-support:merge:reg.new");
    EXPECT_TRUE(run.boxes.empty()) << BoxTexts(run);
    EXPECT_EQ(snapshot, Bytes(Snapshot("reg.old")));
    EXPECT_EQ(kept, Bytes(Snapshot("reg.new")));
    LaunchU3("-u3hostconfig");
    std::map<std::string, std::string> values = hostops::ReadStringValues(hostops::kSettingsKey);
    EXPECT_EQ("eins", values["Konto"]);
    EXPECT_EQ("4711", values["Betrag"]);
    EXPECT_EQ("gehalten", values["Sitzung"]);
    LaunchU3("-u3hostcleanup");

    // Taken over once, there is nothing left to take.
    const LauncherRun again = LaunchU3("-support:merge:reg.new");
    EXPECT_TRUE(AnyBoxSays(again, "keine Werte, die von reg.xml abweichen")) << BoxTexts(again);
}

TEST_F(Support, BadNamesDamagedFilesAndAConfiguredSessionChangeNothing)
{
    DriveWithKeptSession();
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot("reg.ba2"), "<?xml version=\"1.0\"?>\r\n<k name=\"HKEY"));
    ASSERT_TRUE(testsupport::WriteFileBytes(DriveRoot() + "\\fremd.xml", Bytes(Snapshot("reg.new"))));
    const std::map<std::string, std::string> before = DataFiles();

    struct Row { std::string args; const char* words; };
    const Row rows[] = {
        {"-support:restore:..\\fremd.xml", kBadNameWords},
        {"-support:restore:" + DriveRoot() + "\\fremd.xml", kBadNameWords},
        {"-support:merge:reg.xml", kBadNameWords},
        {"-support:restore:reg.new\\..", kBadNameWords},
        {"-support:restore:reg.ne4", kBadNameWords},
        {"-support:restore:", kBadNameWords},
        {"-support:restore:reg.lf2", "gibt es im Datenordner des Laufwerks nicht"},
        {"-support:restore:reg.ba2", kNotRestorableWords},
        {"-support:merge:reg.ba2", "nicht sicher "},
        {"-support:report:" + Data() + "\\reg.xml", "nicht in den Datenordner"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        const LauncherRun run = LaunchU3(row.args);
        EXPECT_TRUE(AnyBoxSays(run, row.words)) << BoxTexts(run);
        std::map<std::string, std::string> after = DataFiles();
        after.erase("orb.log");
        std::map<std::string, std::string> expected = before;
        expected.erase("orb.log");
        EXPECT_TRUE(expected == after);
    }

    LaunchU3("-u3hostconfig");
    const std::map<std::string, std::string> configured = DataFiles();
    for (const char* args : {"-support:restore:reg.new", "-support:merge:reg.new"}) {
        SCOPED_TRACE(args);
        const LauncherRun run = LaunchU3(args);
        EXPECT_TRUE(AnyBoxSays(run, kConfiguredWords)) << BoxTexts(run);
        std::map<std::string, std::string> after = DataFiles(), expected = configured;
        after.erase("orb.log");
        expected.erase("orb.log");
        EXPECT_TRUE(expected == after);
    }
    LaunchU3("-u3hostcleanup");
}

TEST_F(Support, LogTellsWhatTroubledRunsDidAndACleanRunWritesNothing)
{
    FillDrive();
    Session("Konto", "eins");
    Session("Konto", "zwei");
    EXPECT_FALSE(hostops::Exists(Log())) << Bytes(Log());   // runs with nothing to tell
    LaunchU3("-u3hostconfig");
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    EXPECT_FALSE(hostops::Exists(Log())) << Bytes(Log());

    // A save that fails: the name the image is staged under is taken by a folder.
    ASSERT_TRUE(testsupport::MakeDirs(Snapshot("reg.xm-")));
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Konto", "drei"));
    const LauncherRun stop = LaunchU3("-u3appstop");
    EXPECT_FALSE(stop.boxes.empty());
    ASSERT_TRUE(RemoveDirectoryA(Snapshot("reg.xm-").c_str()));
    LaunchU3("-u3hostcleanup");
    std::vector<std::string> lines = Lines(Bytes(Log()));
    EXPECT_TRUE(AnyLineHas(lines, "\tBeenden U3\tSicherung der Einstellungen fehlgeschlagen, Windows-Fehler "))
        << Bytes(Log());
    EXPECT_TRUE(AnyLineHas(lines, "\tBeenden U3\tMeldung: Die Einstellungen konnten nicht")) << Bytes(Log());

    // A log cut mid-write (its last line without an end) is read and appended to.
    const std::string log = Bytes(Log());
    ASSERT_TRUE(testsupport::WriteFileBytes(Log(), log + "2026-01-01 10:00:00\tPC\tEinrichtung U3\tMeldung: hal"));
    {
        CHeldFile held(Snapshot());
        ASSERT_TRUE(held.Held());
        LaunchU3("-u3hostconfig");
    }
    ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Sitzung", "gehalten"));
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    lines = Lines(Bytes(Log()));
    EXPECT_TRUE(AnyLineHas(lines, "\tEinrichtung U3\tMeldung: hal")) << Bytes(Log());
    EXPECT_TRUE(AnyLineHas(lines, "\tBeenden U3\tSitzung aufbewahrt als reg.new")) << Bytes(Log());
    EXPECT_GE(lines.size(), Lines(log).size() + 2);
    EXPECT_FALSE(hostops::Exists(Data() + "\\orb.lo~"));
}

}  // namespace
