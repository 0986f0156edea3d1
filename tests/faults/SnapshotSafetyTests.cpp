// The snapshot on the drive is never replaced by less than it holds: a session
// that could not restore it whole saves its key beside it, a key left by a
// session whose stop never ran is saved before the next configuration deletes
// it, every replacement keeps the file it replaces, and an image the registry
// did not give whole never goes over it.
#include "FaultSupport.h"

#include <aclapi.h>

namespace faults {
namespace {

using faults::FileBytes;
using faults::Contains;

using hostops::FileHolds;
using hostops::kSettingsKey;

const char kStateKey[] = "Software\\Orbana_MV_Launcher";

class SnapshotSafety : public CFaultTest {
protected:
    std::string Previous() const { return Data() + "\\reg.old"; }
    std::string SessionImage() const { return Data() + "\\reg.new"; }
    std::string Leftover() const { return Data() + "\\reg.lft"; }

    // A whole session on the drive: configured, the application's settings
    // written, stopped and cleaned up. Returns the settings it saved.
    hostops::RegTree SavedSession()
    {
        FillDrive();
        LaunchU3("-u3hostconfig");
        WriteApplicationSettings("konto", 3, 8);
        const hostops::RegTree settings = Settings();
        LaunchU3("-u3appstop");
        LaunchU3("-u3hostcleanup");
        return settings;
    }

    // Names on the drive's data folder that are neither the snapshot, its kept
    // generation, the images beside it nor the list of kept files the user was
    // told of: temporary files left behind.
    std::vector<std::string> StrayFiles() const
    {
        std::vector<std::string> stray;
        for (const auto& entry : ReadTree(Data())) {
            const std::string& name = entry.first;
            if (name.compare(0, 4, "reg.") == 0 && name != "reg.xml" && name != "reg.old" && name != "reg.new" &&
                name != "reg.lft" && name != "reg.lf2" && name != "reg.tld")
                stray.push_back(name);
        }
        return stray;
    }
};

// reg.xml that a host configuration could not restore whole stays byte-equal at
// the next application stop; the session's key goes beside it; once readable,
// the next configuration restores the full settings.
TEST_F(SnapshotSafety, UnrestoredSnapshotIsNeverReplacedByTheThinKey)
{
    const hostops::RegTree settings = SavedSession();
    const std::string whole = FileBytes(Snapshot());
    ASSERT_TRUE(Contains(whole, "Konto 2"));
    // Cut in the middle of a key's values, with a broken tag there.
    const std::string broken = whole.substr(0, whole.size() / 2) + "\r\n <v name=\"x\" value=\"1\"<<\r\n" +
                               whole.substr(whole.size() / 2);
    const std::string cut = whole.substr(0, whole.rfind("\r\n", whole.size() / 2) + 2);

    // The customer hears why, in German, with the file named and what is kept;
    // the reader's own line of a parse error comes last.
    const std::string held = "Ihre gespeicherten Einstellungen konnten nicht gelesen werden, weil ein anderes "
                             "Programm die Datei geöffnet hält:\n";
    const std::string damaged =
        "Ihre gespeicherten Einstellungen konnten nicht gelesen werden, weil die Datei beschädigt ist:\n";
    const std::string nothingLost =
        "\nEs ist nichts verloren: Die Datei bleibt unverändert auf dem mobilen Laufwerk. Orbana Software startet "
        "diesmal nicht mit allen gespeicherten Einstellungen; was Sie jetzt ändern, wird beim Beenden daneben "
        "als reg.new aufbewahrt.\n";
    const std::string heldAdvice = "Bitte beenden Sie Orbana Software, schließen Sie das andere Programm (zum "
                                   "Beispiel eine Datensicherung oder einen Virenscanner) und schließen Sie das "
                                   "mobile Laufwerk erneut an.";
    const std::string damagedAdvice =
        "Bitte wenden Sie sich an den Support: Er kann Ihre Einstellungen aus dieser Datei wiederherstellen.";
    struct Case { const char* label; std::string bytes; bool locked; std::string box; bool parseLine; };
    const Case cases[] = {
        {"held open by another program", whole, true, held + Snapshot() + nothingLost + heldAdvice, false},
        {"a parse error half way", broken, false, damaged + Snapshot() + nothingLost + damagedAdvice, true},
        {"cut short", cut, false, damaged + Snapshot() + nothingLost + damagedAdvice, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), c.bytes));
        DeleteFileA(SessionImage().c_str());
        {
            CLockedFile locked(c.locked ? Snapshot() : Local("nothing-held"));
            ASSERT_EQ(c.locked, locked.Held());
            const LauncherRun run = LaunchU3("-u3hostconfig");
            ASSERT_EQ(1u, run.boxes.size());
            EXPECT_EQ("Achtung!", run.boxes[0].caption);
            if (c.parseLine) {
                const std::string parseLine = "\nParse error in line ";
                const std::string::size_type at = run.boxes[0].text.rfind(parseLine);
                ASSERT_NE(std::string::npos, at) << run.boxes[0].text;
                EXPECT_EQ(std::string::npos, run.boxes[0].text.find('\n', at + 1)) << "not the last line";
                EXPECT_EQ(c.box, run.boxes[0].text.substr(0, at));
            } else {
                EXPECT_EQ(c.box, run.boxes[0].text);
            }
        }
        // The fault happened: the key is not what the snapshot holds.
        ASSERT_NE(settings, Settings());
        ASSERT_TRUE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey));
        // The application works with what it has and stops.
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", c.label));
        const LauncherRun stop = LaunchU3("-u3appstop");
        EXPECT_TRUE(stop.boxes.empty());
        EXPECT_EQ(Describe(c.bytes), Describe(FileBytes(Snapshot())));
        EXPECT_TRUE(Contains(FileBytes(SessionImage()), std::string("value=\"") + c.label + "\""));
        EXPECT_TRUE(Missing(Previous()));
        EXPECT_TRUE(StrayFiles().empty());
        LaunchU3("-u3hostcleanup");
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kStateKey));
    }

    // Whole and readable again: everything comes back (and the user hears of the
    // session kept beside it), and a stop saves over it.
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), whole));
    const LauncherRun config = LaunchU3("-u3hostconfig");
    ASSERT_EQ(1u, config.boxes.size());
    EXPECT_NE(std::string::npos, config.boxes[0].text.find("reg.new")) << config.boxes[0].text;
    EXPECT_EQ(settings, Settings());
    EXPECT_EQ("Restored", hostops::ReadSessionRecord(kStateKey)["SessionState"]);
    // The session changed nothing: the stop writes nothing.
    LaunchU3("-u3appstop");
    EXPECT_EQ(Describe(whole), Describe(FileBytes(Snapshot())));
    EXPECT_TRUE(Missing(Previous()));
    // A change is saved over it, the replaced file kept.
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Danach", "gesichert"));
    LaunchU3("-u3appstop");
    EXPECT_EQ(Describe(whole), Describe(FileBytes(Previous())));
    EXPECT_TRUE(StrayFiles().empty());
}

// A configuration that finds a key an earlier session left (its stop never ran)
// saves it beside the snapshot before deleting it, when it differs from what
// the snapshot holds beyond the launcher's own values.
TEST_F(SnapshotSafety, KeyOfASessionWithoutStopIsSavedBeforeTheNextConfiguration)
{
    const hostops::RegTree settings = SavedSession();
    const std::string snapshot = FileBytes(Snapshot());

    // Stopped and not cleaned up, or only the hand-over of the bank-code setup:
    // nothing new, nothing saved.
    struct Quiet { const char* label; bool stop; bool handOverOnly; };
    for (const Quiet& q : {Quiet{"stopped, not cleaned up", true, false}, Quiet{"hand-over only", false, true}}) {
        SCOPED_TRACE(q.label);
        if (q.handOverOnly) {
            LaunchU3("-u3hostcleanup");
            ASSERT_TRUE(hostops::SetSz(kSettingsKey, "VurozUvezTmp", Local("nirgends")));
        } else {
            LaunchU3("-u3hostconfig");
            if (q.stop)
                LaunchU3("-u3appstop");
        }
        LaunchU3("-u3hostconfig");
        EXPECT_TRUE(Missing(Leftover()));
        // A hand-over still pending is carried across the configuration.
        RegDeleteKeyValueA(HKEY_CURRENT_USER, kSettingsKey, "VurozUvezTmp");
        EXPECT_EQ(settings, Settings());
        EXPECT_TRUE(StrayFiles().empty());
    }

    // The application changed its settings; then the PC went down before the stop.
    // reg.xml has not changed since that session began: its key is the newest
    // state of the settings and becomes reg.xml, the replaced file reg.old.
    ASSERT_TRUE(hostops::SetSz(std::string(kSettingsKey) + "\\Konten\\Konto 1", "Wert 3", "nach dem Absturz"));
    ASSERT_TRUE(hostops::SetSz(std::string(kSettingsKey) + "\\Neu", "Notiz", "nur in dieser Sitzung"));
    hostops::RegTree crashed = Settings();
    LaunchU3("-u3hostconfig");
    EXPECT_EQ(crashed, Settings());
    EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Previous())));
    EXPECT_TRUE(Contains(FileBytes(Snapshot()), "value=\"nach dem Absturz\""));
    EXPECT_TRUE(Missing(Leftover()));
    EXPECT_TRUE(StrayFiles().empty());

    // When reg.xml changed since the session began (support put another file in
    // place), the crashed session's key is kept beside it instead.
    ASSERT_TRUE(hostops::SetSz(std::string(kSettingsKey) + "\\Neu", "Notiz", "zweiter Absturz"));
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), snapshot));
    LaunchU3("-u3hostconfig");
    EXPECT_EQ(settings, Settings());
    EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));
    const std::string leftover = FileBytes(Leftover());
    EXPECT_TRUE(Contains(leftover, "value=\"nach dem Absturz\"")) << leftover;
    EXPECT_TRUE(Contains(leftover, "value=\"zweiter Absturz\"")) << leftover;
    EXPECT_TRUE(StrayFiles().empty());

    // Support brings it back: the left-over file is a snapshot like any other.
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), leftover));
    LaunchU3("-u3hostconfig");
    EXPECT_EQ("zweiter Absturz", hostops::ReadStringValues(std::string(kSettingsKey) + "\\Neu")["Notiz"]);
    // (The key on the host, the older settings, is the one that session began
    // with, unchanged: it holds nothing of a session, and nothing more is kept.)
    EXPECT_TRUE(Missing(Data() + "\\reg.lf2"));
    EXPECT_EQ(Describe(leftover), Describe(FileBytes(Leftover())));
    // A left-over file is not thrown away by a key that holds nothing new.
    const std::string older = FileBytes(Leftover());
    LaunchU3("-u3hostconfig");
    EXPECT_EQ(Describe(older), Describe(FileBytes(Leftover())));
}

// Every replacement of reg.xml keeps the file it replaces, byte-equal: a session
// that wiped the application's settings does not take them with it.
TEST_F(SnapshotSafety, OneGenerationIsKept)
{
    const hostops::RegTree settings = SavedSession();
    const std::string first = FileBytes(Snapshot());
    EXPECT_TRUE(Missing(Previous()));   // the first stop replaced nothing

    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Zweite", "Sitzung"));
    LaunchU3("-u3appstop");
    const std::string second = FileBytes(Snapshot());
    ASSERT_NE(first, second);
    EXPECT_EQ(Describe(first), Describe(FileBytes(Previous())));

    // The application wipes its settings; the stop saves the empty key.
    ASSERT_TRUE(RegDeleteTreeA(HKEY_CURRENT_USER, (std::string(kSettingsKey) + "\\Konten").c_str()) ==
                ERROR_SUCCESS);
    LaunchU3("-u3appstop");
    EXPECT_FALSE(Contains(FileBytes(Snapshot()), "Konten"));
    EXPECT_EQ(Describe(second), Describe(FileBytes(Previous())));
    EXPECT_TRUE(StrayFiles().empty());

    // The kept generation brings them back.
    LaunchU3("-u3hostcleanup");
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), FileBytes(Previous())));
    LaunchU3("-u3hostconfig");
    hostops::RegTree expected = settings;
    expected["|Zweite"] = hostops::Sz("Sitzung");
    EXPECT_EQ(expected, Settings());
}

// A key the registry will not open is left out of an export: that image is not
// the whole key and never replaces reg.xml; it goes beside it.
TEST_F(SnapshotSafety, IncompleteImageGoesBesideTheSnapshot)
{
    SavedSession();
    const std::string snapshot = FileBytes(Snapshot());
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sichtbar", "ja"));
    const std::string locked = std::string(kSettingsKey) + "\\Gesperrt";
    ASSERT_TRUE(hostops::SetSz(locked, "Geheim", "1"));
    // An empty access list: nobody may open the key.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, locked.c_str(), 0, WRITE_DAC, &key));
    ACL acl;
    ASSERT_TRUE(InitializeAcl(&acl, sizeof(acl), ACL_REVISION));
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor));
    RegCloseKey(key);
    // The fault is real: the key cannot be opened for reading any more.
    HKEY probe = nullptr;
    const LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, locked.c_str(), 0, KEY_READ, &probe);
    if (status == ERROR_SUCCESS)
        RegCloseKey(probe);
    ASSERT_EQ(ERROR_ACCESS_DENIED, status);

    const LauncherRun stop = LaunchU3("-u3appstop");
    EXPECT_TRUE(stop.boxes.empty());
    EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));
    const std::string image = FileBytes(SessionImage());
    EXPECT_TRUE(Contains(image, "value=\"ja\"")) << image;
    EXPECT_FALSE(Contains(image, "Geheim")) << image;
    EXPECT_TRUE(StrayFiles().empty());

    // Open again: the next stop replaces reg.xml, keeping the old one.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, locked.c_str(), 0, WRITE_DAC, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, [] {
                  static SECURITY_DESCRIPTOR open;
                  InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
                  SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
                  return &open;
              }()));
    RegCloseKey(key);
    LaunchU3("-u3appstop");
    EXPECT_TRUE(Contains(FileBytes(Snapshot()), "Geheim"));
    EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Previous())));
}

}  // namespace
}  // namespace faults
