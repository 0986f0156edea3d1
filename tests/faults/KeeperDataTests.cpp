// What the keeper does with a snapshot file that is not as the export writes it:
// a reg.xml with bytes that are not UTF-8 is read as far as it goes and written
// whole by the next stop; a reg.xml gone during the session is written again
// by the stop, not kept beside; a full kept kind promises nothing it cannot do.
#include "FaultSupport.h"

#include <algorithm>
#include <map>

namespace faults {
namespace {

using testsupport::ReadWideFile;
using testsupport::WriteWideFile;
using faults::FileBytes;
using faults::Contains;
using faults::BoxTexts;

using hostops::kSettingsKey;

// Words of the launcher's own messages (ASCII, so the code page does not matter).
const char kRepairedWords[] = "war an einigen Stellen besch";
const char kSnapshotMissingWords[] = "Die Datei reg.xml fehlt auf dem mobilen Laufwerk";

int BoxesSaying(const std::vector<SeenBox>& boxes, const std::string& words)
{
    return static_cast<int>(std::count_if(boxes.begin(), boxes.end(),
                                          [&](const SeenBox& box) { return Contains(box.text, words); }));
}

bool ReplaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

class KeeperData : public CFaultTest {
protected:
    std::string DataFile(const char* name) const { return Data() + "\\" + name; }

    // A whole session on the drive whose settings hold the name given (ANSI).
    hostops::RegTree SavedSession(const std::string& name)
    {
        FillDrive();
        LaunchU3("-u3hostconfig");
        WriteApplicationSettings("konto", 2, 4);
        EXPECT_TRUE(hostops::SetSz(kSettingsKey, "Inhaber", name));
        const hostops::RegTree settings = Settings();
        LaunchU3("-u3appstop");
        LaunchU3("-u3hostcleanup");
        return settings;
    }
};

// One byte that is not UTF-8 (an editor that saved the file in the Windows code
// page, or one flipped bit): the configuration reads every value, that byte as
// its Windows-1252 character, and says so once; the stop writes reg.xml whole
// and keeps the damaged file as reg.bad; the configuration after it is quiet.
TEST_F(KeeperData, SnapshotWithBytesThatAreNotUtf8IsReadAndWrittenWholeAgain)
{
    struct Damage { const char* label; std::string from, to; };
    const Damage damages[] = {
        {"saved in code page 1252", "M\xC3\xBCller", "M\xFCller"},
        {"one flipped bit", "M\xC3\xBCller", "M\xC3\xFCller"},
    };
    hostops::RegTree saved = SavedSession("M\xFCller");
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.label);
        // Each round starts from the whole file the round before wrote.
        std::string bytes = FileBytes(Snapshot());
        ASSERT_TRUE(ReplaceOnce(bytes, damage.from, damage.to)) << Describe(bytes);
        ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), bytes));
        DeleteFileA(DataFile("reg.bad").c_str());
        DeleteFileA(DataFile("reg.old").c_str());

        const LauncherRun config = LaunchU3("-u3hostconfig");
        EXPECT_EQ(1, BoxesSaying(config.boxes, kRepairedWords)) << BoxTexts(config.boxes);
        EXPECT_EQ(1u, config.boxes.size()) << BoxTexts(config.boxes);
        EXPECT_TRUE(Contains(BoxTexts(config.boxes), Snapshot())) << BoxTexts(config.boxes);
        // Every value is there; only the damaged one differs, by that character.
        hostops::RegTree restored = Settings();
        if (damage.to == "M\xFCller") {
            EXPECT_EQ(saved, restored);
        } else {
            ASSERT_EQ(1u, restored.count("|Inhaber"));
            EXPECT_EQ(hostops::Sz("M\xC3\xFCller"), restored["|Inhaber"]);
            restored["|Inhaber"] = saved.at("|Inhaber");
            EXPECT_EQ(saved, restored);
        }
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Neu", damage.label));
        const hostops::RegTree session = Settings();

        const LauncherRun stop = LaunchU3("-u3appstop");
        EXPECT_TRUE(stop.boxes.empty()) << BoxTexts(stop.boxes);
        EXPECT_EQ(Describe(bytes), Describe(FileBytes(DataFile("reg.bad"))));
        EXPECT_TRUE(Missing(DataFile("reg.new")));
        const std::string written = FileBytes(Snapshot());
        EXPECT_TRUE(Contains(written, damage.label)) << Describe(written);
        LaunchU3("-u3hostcleanup");

        // The user heard of reg.bad in the box above: nothing more to tell.
        const LauncherRun again = LaunchU3("-u3hostconfig");
        EXPECT_TRUE(again.boxes.empty()) << BoxTexts(again.boxes);
        EXPECT_EQ(session, Settings());
        if (damage.to != "M\xFCller") {
            EXPECT_EQ(hostops::Sz("M\xC3\xFCller"), Settings()["|Inhaber"]);
        }
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Inhaber", "M\xFCller"));   // for the next round's file
        saved = Settings();
        LaunchU3("-u3appstop");
        LaunchU3("-u3hostcleanup");
    }
}

// reg.xml deleted during the session (by hand, or by a tool): the stop writes the
// session as reg.xml, where it overwrites nothing, and the next configuration
// restores it, not the older reg.old.
TEST_F(KeeperData, StopWritesTheSessionAsSnapshotWhenItIsGone)
{
    SavedSession("Meier");
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Zweite", "Sitzung"));
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    const std::string previous = FileBytes(DataFile("reg.old"));
    ASSERT_NE("<missing>", previous);

    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(DeleteFileA(Snapshot().c_str()));
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Nach", "Verlust"));
    const hostops::RegTree session = Settings();
    const LauncherRun stop = LaunchU3("-u3appstop");
    EXPECT_TRUE(stop.boxes.empty()) << BoxTexts(stop.boxes);
    EXPECT_TRUE(Contains(FileBytes(Snapshot()), "Verlust"));
    EXPECT_TRUE(Missing(DataFile("reg.new")));
    EXPECT_EQ(Describe(previous), Describe(FileBytes(DataFile("reg.old"))));
    LaunchU3("-u3hostcleanup");

    const LauncherRun config = LaunchU3("-u3hostconfig");
    EXPECT_EQ(0, BoxesSaying(config.boxes, kSnapshotMissingWords)) << BoxTexts(config.boxes);
    EXPECT_EQ(session, Settings());
    LaunchU3("-u3hostcleanup");
}

// Keys parked on this PC for their drive.
DWORD ParkedKeys()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orbana_MV_Launcher\\Parked", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD subKeys = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return subKeys;
}

// Nine crashed sessions kept already (reg.lft ... reg.lf9): the next crashed
// sessions are parked on the PC, each configuration says once that the drive
// holds nine of that kind and that support can look at them, and promises no
// save it cannot make; once support made room, the parked sessions are kept.
TEST_F(KeeperData, FullKeptKindParksTheSessionAndSaysWhy)
{
    const char kFullWords[] = "schon neun aufbewahrte Dateien dieser Art liegen (reg.lft bis reg.lf9";
    const char kPromiseWords[] = "erneut gesichert";
    SavedSession("Meier");
    const char* const names[] = {"reg.lft", "reg.lf2", "reg.lf3", "reg.lf4", "reg.lf5",
                                 "reg.lf6", "reg.lf7", "reg.lf8", "reg.lf9"};
    std::map<std::string, std::string> kept;
    for (const char* name : names) {
        kept[name] = FileBytes(Snapshot()) + "<!-- " + name + " -->\r\n";
        ASSERT_TRUE(testsupport::WriteFileBytes(DataFile(name), kept[name]));
    }
    // Sessions that began while reg.xml was held open (not whole) and crashed.
    const char* const sessions[] = {"erste", "zweite", "dritte"};
    DWORD parked = 0;
    for (const char* session : sessions) {
        SCOPED_TRACE(session);
        LauncherRun config;
        {
            CLockedFile held(Snapshot());
            ASSERT_TRUE(held.Held());
            config = LaunchU3("-u3hostconfig");
        }
        if (session != sessions[0]) {
            ++parked;
            EXPECT_EQ(1, BoxesSaying(config.boxes, kFullWords)) << BoxTexts(config.boxes);
            EXPECT_TRUE(Contains(BoxTexts(config.boxes), "orbwusb -support")) << BoxTexts(config.boxes);
        }
        EXPECT_EQ(0, BoxesSaying(config.boxes, kPromiseWords)) << BoxTexts(config.boxes);
        EXPECT_EQ(parked, ParkedKeys());
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Sitzung", session));
    }
    const LauncherRun last = LaunchU3("-u3hostconfig");
    EXPECT_EQ(1, BoxesSaying(last.boxes, kFullWords)) << BoxTexts(last.boxes);
    EXPECT_EQ(0, BoxesSaying(last.boxes, kPromiseWords)) << BoxTexts(last.boxes);
    EXPECT_EQ(3u, ParkedKeys());
    for (const auto& file : kept)
        EXPECT_EQ(Describe(file.second), Describe(FileBytes(DataFile(file.first.c_str())))) << file.first;
    LaunchU3("-u3hostcleanup");

    // Support took the kept files away: the parked sessions go onto the drive.
    for (const char* name : names)
        ASSERT_TRUE(DeleteFileA(DataFile(name).c_str()));
    const LauncherRun room = LaunchU3("-u3hostconfig");
    EXPECT_EQ(0, BoxesSaying(room.boxes, kFullWords)) << BoxTexts(room.boxes);
    EXPECT_EQ(0u, ParkedKeys());
    std::string all;
    for (const char* name : {"reg.lft", "reg.lf2", "reg.lf3"})
        all += FileBytes(DataFile(name));
    for (const char* session : sessions)
        EXPECT_TRUE(Contains(all, std::string("value=\"") + session + "\"")) << session;
    LaunchU3("-u3hostcleanup");
}

// A stop whose session must be kept beside reg.xml (both changed) while nine
// sessions are kept already: its one box says why and what support can do, and
// promises no retry that would meet the same nine files; nothing is replaced.
TEST_F(KeeperData, FullKeptSessionsAtTheStopAreNamedNotPromised)
{
    SavedSession("Meier");
    std::map<std::string, std::string> kept;
    for (const char* name : {"reg.new", "reg.ne2", "reg.ne3", "reg.ne4", "reg.ne5", "reg.ne6", "reg.ne7", "reg.ne8",
                             "reg.ne9"}) {
        kept[name] = FileBytes(Snapshot()) + "<!-- " + name + " -->\r\n";
        ASSERT_TRUE(testsupport::WriteFileBytes(DataFile(name), kept[name]));
    }
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Inhaber", "Schulze"));
    // Another PC saved onto the drive meanwhile: the session cannot go over it.
    const std::string other = FileBytes(Snapshot()) + "<!-- another PC -->\r\n";
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), other));

    const LauncherRun stop = LaunchU3("-u3appstop");
    ASSERT_EQ(1u, stop.boxes.size()) << BoxTexts(stop.boxes);
    const std::string text = stop.boxes[0].text;
    EXPECT_EQ(0u, text.find("Die Einstellungen konnten nicht auf dem mobilen Laufwerk gesichert werden.")) << text;
    EXPECT_TRUE(Contains(text, "schon neun aufbewahrte Sitzungen (reg.new bis reg.ne9 im Ordner " + Data())) << text;
    EXPECT_TRUE(Contains(text, "orbwusb -support")) << text;
    EXPECT_FALSE(Contains(text, "erneut versucht")) << text;
    // Nothing replaced, and the session still on the PC.
    EXPECT_EQ(Describe(other), Describe(FileBytes(Snapshot())));
    for (const auto& file : kept)
        EXPECT_EQ(Describe(file.second), Describe(FileBytes(DataFile(file.first.c_str())))) << file.first;
    EXPECT_EQ(hostops::Sz("Schulze"), Settings()["|Inhaber"]);
    LaunchU3("-u3hostcleanup");
}

std::wstring WideOf(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());   // the test's folders are named in ASCII
}

// Kernel files named outside code page 1252 (bpd\Gdańsk.bpd, upd\Łódź.upd): the
// configuration copies them onto the PC and records the copy whole, the stop
// carries the session's changes back, the next configuration brings them again
// (until this round: never copied, every host copy Partial, no change ever saved).
TEST_F(KeeperData, KernelFilesNamedOutsideTheCodePageTravel)
{
    const std::wstring gdansk = L"\\hbkernel\\bpd\\Gda\x0144sk.bpd";
    const std::wstring lodz = L"\\hbkernel\\upd\\\x0141\x00F3" L"d\x017A.upd";
    FillDrive();
    ASSERT_TRUE(WriteWideFile(WideOf(Data()) + gdansk, "vom Laufwerk"));
    const LauncherRun config = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(config.boxes.empty()) << BoxTexts(config.boxes);
    EXPECT_EQ("vom Laufwerk", ReadWideFile(WideOf(Host()) + gdansk));
    EXPECT_EQ("Whole", hostops::ReadSessionRecord("Software\\Orbana_MV_Launcher")["KernelOnHost"]);

    ASSERT_TRUE(WriteWideFile(WideOf(Host()) + gdansk, "aus der Sitzung"));
    ASSERT_TRUE(WriteWideFile(WideOf(Host()) + lodz, "neu"));
    const LauncherRun stop = LaunchU3("-u3appstop");
    EXPECT_TRUE(stop.boxes.empty()) << BoxTexts(stop.boxes);
    EXPECT_EQ("aus der Sitzung", ReadWideFile(WideOf(Data()) + gdansk));
    EXPECT_EQ("neu", ReadWideFile(WideOf(Data()) + lodz));
    const LauncherRun cleanup = LaunchU3("-u3hostcleanup");
    EXPECT_TRUE(cleanup.boxes.empty()) << BoxTexts(cleanup.boxes);
    EXPECT_EQ("<missing>", ReadWideFile(WideOf(Host()) + gdansk));

    const LauncherRun again = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(again.boxes.empty()) << BoxTexts(again.boxes);
    EXPECT_EQ("aus der Sitzung", ReadWideFile(WideOf(Host()) + gdansk));
    EXPECT_EQ("neu", ReadWideFile(WideOf(Host()) + lodz));
    LaunchU3("-u3hostcleanup");
}

}  // namespace
}  // namespace faults
