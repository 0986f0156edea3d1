// The session keeper's table (launcher/SessionKeeper.h) as a test: one row per
// line of the header's table, in its order, each through the decision function
// of its section. A change of behaviour is a change of a row here and of one
// function there.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "launcher/HostRecord.h"
#include "launcher/SessionRules.h"

namespace {

CSessionRecord NoRecord()
{
    return CSessionRecord();
}

CSessionRecord Record(RestoreState state, LastSave lastSave = LastSave::None, HostCopy copy = HostCopy::Whole)
{
    CSessionRecord record;
    record.present = true;
    record.drive = "1234ABCD|DATA";
    record.state = state;
    record.lastSave = lastSave;
    record.kernelOnHost = copy;
    return record;
}

// ---- 1. a key left on the host at configuration

struct LeftKeyRow {
    const char* says;
    CSessionRecord record;
    CLeftKeyFacts facts;
    LeftKeyAction expected;
};

// The facts of a left key by name, each row reading as its line of the table:
// what the comparisons found (base / host / drive) and what could not be gathered.
struct KeyFacts {
    CLeftKeyFacts facts;
    KeyFacts() { facts.exported = ExportResult::Complete; }
    KeyFacts& Exported(ExportResult result) { facts.exported = result; return *this; }
    KeyFacts& HostIsBase() { facts.hostIsBase = true; return *this; }
    KeyFacts& HostAddsNothing() { facts.addsNothing = true; return *this; }
    KeyFacts& DriveIsBase() { facts.snapshotAsBegun = true; return *this; }
    KeyFacts& AnotherDrives() { facts.ownDrive = false; return *this; }
    KeyFacts& DriveUnreachable() { facts.driveReachable = false; return *this; }
    KeyFacts& InUse() { facts.inUse = true; return *this; }
    KeyFacts& HoldsNoSettings() { facts.holdsNoSettings = true; return *this; }
    operator CLeftKeyFacts() const { return facts; }
};

TEST(SessionRules, LeftKeyAtConfiguration)
{
    using E = ExportResult;
    using A = LeftKeyAction;
    using R = RestoreState;
    using S = LastSave;
    const LeftKeyRow rows[] = {
        {"key missing", Record(R::Restored), KeyFacts().Exported(E::KeyMissing), A::Discard},
        // another drive's session in use: not taken, whatever the comparisons say
        {"another drive's, its application running", Record(R::Restored), KeyFacts().AnotherDrives().InUse(),
         A::Wait},
        {"another drive's, its application running, host = base", Record(R::Restored, S::Saved),
         KeyFacts().AnotherDrives().InUse().HostIsBase(), A::Wait},
        // host = base
        {"host = base: the image last saved (stopped, not cleaned up), reg.xml changed since by another PC",
         Record(R::Restored, S::Saved), KeyFacts().HostIsBase(), A::Discard},
        {"host = base, another drive's", Record(R::Restored, S::Saved), KeyFacts().HostIsBase().AnotherDrives(),
         A::Discard},
        {"host = base, this drive unreachable", Record(R::Restored, S::Saved),
         KeyFacts().HostIsBase().DriveUnreachable(), A::Discard},
        {"only the launcher's values (or the hand-over), no record, drive unreachable", NoRecord(),
         KeyFacts().HoldsNoSettings().DriveUnreachable(), A::Discard},
        {"only the launcher's values, another drive's", Record(R::Restoring),
         KeyFacts().HoldsNoSettings().AnotherDrives(), A::Discard},
        // facts that cannot be gathered: kept
        {"another drive's, saved, changed since its save", Record(R::Restored, S::Saved), KeyFacts().AnotherDrives(),
         A::Park},
        {"another drive's, not saved", Record(R::Restored), KeyFacts().AnotherDrives(), A::Park},
        {"another drive's, save failed", Record(R::Restored, S::Failed), KeyFacts().AnotherDrives(), A::Park},
        {"another drive's, cut during its restore", Record(R::Restoring), KeyFacts().AnotherDrives(), A::Park},
        {"this drive unreachable", Record(R::Restored), KeyFacts().DriveIsBase().DriveUnreachable(), A::Park},
        {"this drive unreachable, saved, changed since its save", Record(R::Restored, S::Saved),
         KeyFacts().DriveUnreachable(), A::Park},
        {"export failed", Record(R::Restored), KeyFacts().Exported(E::Failed).DriveIsBase(), A::Park},
        // host adds nothing
        {"host adds nothing", Record(R::Restored), KeyFacts().HostAddsNothing().DriveIsBase(), A::Discard},
        {"host adds nothing, no record", NoRecord(), KeyFacts().HostAddsNothing(), A::Discard},
        {"host adds nothing: a cut restore the session did not change", Record(R::Restoring),
         KeyFacts().Exported(E::Complete).HostAddsNothing().DriveIsBase(), A::Discard},
        // drive = base
        {"drive = base: whole, Restored, reg.xml as begun", Record(R::Restored), KeyFacts().DriveIsBase(),
         A::BecomeSnapshot},
        {"drive = base, a failed stop", Record(R::Restored, S::Failed), KeyFacts().DriveIsBase(), A::BecomeSnapshot},
        // both changed (or nothing says the key began as reg.xml)
        {"both changed: a cut restore, then used", Record(R::Restoring), KeyFacts().DriveIsBase(), A::KeepBeside},
        {"no record (an older launcher)", NoRecord(), KeyFacts().DriveIsBase(), A::KeepBeside},
        {"Partial", Record(R::Partial), KeyFacts().DriveIsBase(), A::KeepBeside},
        {"a cut configuration that a stop saw", Record(R::Restoring, S::Failed), KeyFacts().DriveIsBase(),
         A::KeepBeside},
        {"an incomplete image", Record(R::Restored), KeyFacts().Exported(E::Incomplete).DriveIsBase(), A::KeepBeside},
        {"both changed: reg.xml changed since", Record(R::Restored), KeyFacts(), A::KeepBeside},
        {"both changed, saved once, changed since, reg.xml changed since", Record(R::Restored, S::Saved), KeyFacts(),
         A::KeepBeside},
    };
    for (const LeftKeyRow& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_EQ(row.expected, DecideLeftKey(row.record, row.facts));
    }
}

TEST(SessionRules, LeftKeyFallbacksEndInPlaceNeverInADelete)
{
    const std::pair<LeftKeyAction, LeftKeyAction> rows[] = {
        {LeftKeyAction::BecomeSnapshot, LeftKeyAction::KeepBeside},
        {LeftKeyAction::KeepBeside, LeftKeyAction::Park},
        {LeftKeyAction::Park, LeftKeyAction::LeaveInPlace},
        {LeftKeyAction::LeaveInPlace, LeftKeyAction::LeaveInPlace},
        {LeftKeyAction::Wait, LeftKeyAction::LeaveInPlace},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.first));
        EXPECT_EQ(row.second, LeftKeyFallback(row.first));
        EXPECT_NE(LeftKeyAction::Discard, LeftKeyFallback(row.first));
    }
}

// ---- 2. the host's kernel folder a session left, then kept kernel data

struct KeptKernelRow {
    const char* says;
    bool whole;
    CKeptKernelFacts facts;
    KeptKernelAction expected;
};

CKeptKernelFacts KernelFacts(bool exists, bool own, bool inFolder, bool holdsAll, bool setWhole, bool unchanged,
                             bool reachable = true)
{
    CKeptKernelFacts facts;
    facts.folderExists = exists;
    facts.ownDrive = own;
    facts.inThisRunsHostFolder = inFolder;
    facts.driveHoldsAll = holdsAll;
    facts.driveSetWhole = setWhole;
    facts.driveUnchanged = unchanged;
    facts.driveReachable = reachable;
    return facts;
}

TEST(SessionRules, LeftHostKernelAtConfiguration)
{
    using A = LeftKernelAction;
    using R = RestoreState;
    using S = LastSave;
    // The facts of a left host folder by name (base / host / drive).
    struct Facts {
        CLeftKernelFacts facts;
        Facts& NoFolder() { facts.folderExists = false; return *this; }
        Facts& AnotherDrives() { facts.ownDrive = false; return *this; }
        Facts& ElseWhere() { facts.inThisRunsHostFolder = false; return *this; }
        Facts& HostIsBase() { facts.hostIsBase = true; return *this; }
        Facts& DriveIsBase() { facts.driveIsBase = true; return *this; }
        operator CLeftKernelFacts() const { return facts; }
    };
    const struct {
        const char* says;
        CSessionRecord record;
        CLeftKernelFacts facts;
        A expected;
    } rows[] = {
        {"no record", NoRecord(), Facts().DriveIsBase(), A::Nothing},
        {"no folder", Record(R::Restored), Facts().NoFolder().DriveIsBase(), A::Nothing},
        {"host = base: stopped, not cleaned up, the drive newer since", Record(R::Restored, S::Saved),
         Facts().HostIsBase(), A::Drop},
        {"host = base, another drive's, in the folder this run fills", Record(R::Restored),
         Facts().HostIsBase().AnotherDrives(), A::Drop},
        {"host = base, another drive's, its own folder", Record(R::Restored),
         Facts().HostIsBase().AnotherDrives().ElseWhere(), A::Nothing},
        {"drive = base: own drive, whole copy", Record(R::Restored), Facts().DriveIsBase(), A::Save},
        {"both changed: a crashed session's whole copy, the drive newer since", Record(R::Restored), Facts(),
         A::Keep},
        {"own drive, partial copy, drive = base", Record(R::Restored, S::None, HostCopy::Partial),
         Facts().DriveIsBase(), A::Keep},
        {"own drive, no copy recorded (a cut configuration)", Record(R::Restoring, S::None, HostCopy::None),
         Facts().DriveIsBase(), A::Keep},
        {"another drive's, whole copy, changed", Record(R::Restored), Facts().AnotherDrives().DriveIsBase(),
         A::Keep},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_EQ(row.expected, DecideLeftKernel(row.record, row.facts));
    }
    EXPECT_EQ(A::Keep, LeftKernelFallback(A::Save));
    EXPECT_EQ(A::Keep, LeftKernelFallback(A::Keep));
}

TEST(SessionRules, KeptKernelDataAtConfiguration)
{
    using A = KeptKernelAction;
    const KeptKernelRow rows[] = {
        {"folder gone", true, KernelFacts(false, true, false, false, true, true), A::Forget},
        {"another drive's, in the folder this run fills", true, KernelFacts(true, false, true, false, true, true),
         A::MoveAside},
        {"another drive's, elsewhere", true, KernelFacts(true, false, false, false, true, true), A::Leave},
        {"the drive holds every file", false, KernelFacts(true, true, true, true, true, false), A::Drop},
        {"whole, drive unchanged", true, KernelFacts(true, true, true, false, true, true), A::CarryOver},
        {"whole, drive changed since", true, KernelFacts(true, true, true, false, true, false), A::KeepBeside},
        {"never whole on the host", false, KernelFacts(true, true, true, false, true, true), A::KeepBeside},
        {"the drive's set half replaced", true, KernelFacts(true, true, true, false, false, true), A::KeepBeside},
        {"this drive unreachable", true, KernelFacts(true, true, false, false, true, true, false), A::Leave},
    };
    for (const KeptKernelRow& row : rows) {
        SCOPED_TRACE(row.says);
        CKeptKernel kept;
        kept.whole = row.whole;
        EXPECT_EQ(row.expected, DecideKeptKernel(kept, row.facts));
    }
    // Fallbacks never drop what could not be put anywhere.
    const CKeptKernelFacts inFolder = KernelFacts(true, true, true, false, true, true);
    const CKeptKernelFacts elsewhere = KernelFacts(true, true, false, false, true, true);
    EXPECT_EQ(A::KeepBeside, KeptKernelFallback(A::CarryOver, inFolder));
    EXPECT_EQ(A::MoveAside, KeptKernelFallback(A::KeepBeside, inFolder));
    EXPECT_EQ(A::Leave, KeptKernelFallback(A::KeepBeside, elsewhere));
    EXPECT_EQ(A::Leave, KeptKernelFallback(A::MoveAside, inFolder));
}

// ---- 4. the restore

TEST(SessionRules, RestoreSource)
{
    struct Row { const char* says; SnapshotFile file; bool previous; RestoreFrom expected; };
    const Row rows[] = {
        {"reg.xml missing, reg.old there", SnapshotFile::Missing, true, RestoreFrom::Previous},
        {"reg.xml missing, no reg.old: a first start", SnapshotFile::Missing, false, RestoreFrom::Nothing},
        {"reg.xml there", SnapshotFile::Present, true, RestoreFrom::Snapshot},
        {"reg.xml held open", SnapshotFile::Unreadable, true, RestoreFrom::Snapshot},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_EQ(row.expected, DecideRestoreSource(row.file, row.previous));
    }
    EXPECT_TRUE(RestoreFromPreviousInstead(true, true));
    EXPECT_FALSE(RestoreFromPreviousInstead(true, false));
    EXPECT_FALSE(RestoreFromPreviousInstead(false, true));   // held open or refused values: Partial
}

// ---- 4a. paths the application saved, at configuration

CSessionFolders Folders(const wchar_t* program, const wchar_t* data, const wchar_t* documents, const wchar_t* host)
{
    CSessionFolders folders;
    folders.program = program;
    folders.data = data;
    folders.documents = documents;
    folders.host = host;
    return folders;
}

// The moves as "from>to" lines, in the order given.
std::wstring MovesText(const std::vector<CFolderMove>& moves)
{
    std::wstring text;
    for (const CFolderMove& move : moves)
        text += move.from + L">" + move.to + L";";
    return text;
}

struct FolderMovesRow {
    const char* says;
    CSessionFolders last, now;
    const wchar_t* expected;
};

TEST(SessionRules, SavedPathsFollowTheDrive)
{
    const CSessionFolders onE = Folders(L"E:\\Orbana\\Exec", L"E:\\Orbana\\Data", L"", L"C:\\Host\\A");
    const FolderMovesRow rows[] = {
        {"a first start: no last folders", Folders(L"", L"", L"", L""), onE, L""},
        {"the same letters and host folder", onE, onE, L""},
        {"the same, spelt in another case and with a separator at the end",
         Folders(L"e:\\orbana\\exec\\", L"E:\\ORBANA\\Data", L"", L"c:\\host\\a"), onE, L""},
        {"another letter and another host folder", onE,
         Folders(L"F:\\Orbana\\Exec", L"F:\\Orbana\\Data", L"F:\\Documents", L"D:\\Other\\Host"),
         L"E:\\Orbana\\Exec>F:\\Orbana\\Exec;E:\\Orbana\\Data>F:\\Orbana\\Data;C:\\Host\\A>D:\\Other\\Host;E:>F:;"},
        {"only the host folder changed: the drive's folders stay, shielding their paths from nothing", onE,
         Folders(L"E:\\Orbana\\Exec", L"E:\\Orbana\\Data", L"", L"C:\\Host\\B"),
         L"E:\\Orbana\\Exec>E:\\Orbana\\Exec;E:\\Orbana\\Data>E:\\Orbana\\Data;C:\\Host\\A>C:\\Host\\B;E:>E:;"},
        {"a stick whose four folders are one: named once", Folders(L"E:\\Orb", L"E:\\Orb", L"", L"E:\\Orb"),
         Folders(L"G:\\Orb", L"G:\\Orb", L"G:\\Orb", L"G:\\Orb"), L"E:\\Orb>G:\\Orb;E:>G:;"},
        {"the drive's folders on two drives last time: the root does not move",
         Folders(L"E:\\Exec", L"H:\\Data", L"", L""), Folders(L"F:\\Exec", L"F:\\Data", L"", L""),
         L"E:\\Exec>F:\\Exec;H:\\Data>F:\\Data;"},
        {"one folder with two destinations moves neither way; the root still does",
         Folders(L"E:\\Orb", L"E:\\Orb", L"", L""), Folders(L"F:\\Exec", L"F:\\Data", L"", L""), L"E:>F:;"},
        {"a folder this session lacks is not moved", onE, Folders(L"F:\\Orbana\\Exec", L"", L"", L""),
         L"E:\\Orbana\\Exec>F:\\Orbana\\Exec;E:>F:;"},
        {"a last value that is no full path is no folder", Folders(L"Orbana\\Exec", L"relative", L"", L""),
         Folders(L"F:\\Orbana\\Exec", L"F:\\Orbana\\Data", L"", L""), L""},
        {"shares: the folders move, there is no drive root",
         Folders(L"\\\\srv\\stick\\Exec", L"\\\\srv\\stick\\Data", L"", L""),
         Folders(L"F:\\Exec", L"F:\\Data", L"", L""),
         L"\\\\srv\\stick\\Exec>F:\\Exec;\\\\srv\\stick\\Data>F:\\Data;"},
        {"a drive at its root", Folders(L"E:\\", L"E:", L"", L""), Folders(L"F:", L"F:\\", L"", L""), L"E:>F:;"},
    };
    for (const FolderMovesRow& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_EQ(std::wstring(row.expected), MovesText(DecideFolderMoves(row.last, row.now)));
    }
}

struct KnownSavedRow {
    const char* says;
    CSessionRecord record;
    CKnownSavedFacts facts;
    bool expected;
};

CSessionRecord Noted(const char* times, const char* snapshot)
{
    CSessionRecord record = Record(RestoreState::Restored, LastSave::Saved);
    record.keyTimes = KeyTimesEntry(times, snapshot);
    return record;
}

CKnownSavedFacts KeyNow(const char* times, const char* snapshot, bool own = true, bool reachable = true)
{
    CKnownSavedFacts facts;
    facts.keyTimes = times;
    facts.snapshot = snapshot;
    facts.ownDrive = own;
    facts.driveReachable = reachable;
    return facts;
}

TEST(SessionRules, SettingsKnownSavedWithoutAnExport)
{
    const char* const times = "t5:00000000000000aa";
    const char* const earlier = "t5:0000000000000099";   // a clock set back: another time, however old
    const char* const file = "1f00:1122334455667788";
    CSessionRecord unnoted = Record(RestoreState::Restored, LastSave::Saved);
    const KnownSavedRow rows[] = {
        {"times and reg.xml as noted", Noted(times, file), KeyNow(times, file), true},
        {"a key changed since (a newer time)", Noted(times, file), KeyNow("t5:00000000000000ab", file), false},
        {"a key changed at an earlier time (clock set back)", Noted(times, file), KeyNow(earlier, file), false},
        {"a key added or removed", Noted(times, file), KeyNow("t6:00000000000000aa", file), false},
        {"the times cannot be had", Noted(times, file), KeyNow("", file), false},
        {"reg.xml replaced since", Noted(times, file), KeyNow(times, "1f01:1122334455667788"), false},
        {"reg.xml gone", Noted(times, file), KeyNow(times, "none"), false},
        {"reg.xml unreadable", Noted(times, file), KeyNow(times, ""), false},
        {"no note", unnoted, KeyNow(times, file), false},
        {"no record", NoRecord(), KeyNow(times, file), false},
        {"another drive's record", Noted(times, file), KeyNow(times, file, false), false},
        {"drive unreachable", Noted(times, file), KeyNow(times, file, true, false), false},
    };
    for (const KnownSavedRow& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_EQ(row.expected, SettingsKnownSaved(row.record, row.facts));
    }
    // A first start's key has no reg.xml to be held by: nothing is noted.
    EXPECT_EQ("", KeyTimesEntry(times, "none"));
    EXPECT_EQ("", KeyTimesEntry("", file));
}

// ---- 5. the stop's (and the clean-up's) save of the settings

struct SaveRow {
    const char* says;
    CSessionRecord record;
    CSaveSettingsFacts facts;
    SaveSettingsAction expected;
};

CSaveSettingsFacts SaveFacts(ExportResult exported, bool asBegun, bool sameAsSnapshot, bool sameAsSaved = false,
                             bool addsNothing = false, bool own = true, bool reachable = true)
{
    CSaveSettingsFacts facts;
    facts.exported = exported;
    facts.snapshotAsBegun = asBegun;
    facts.sameAsSnapshot = sameAsSnapshot;
    facts.sameAsSaved = sameAsSaved;
    facts.addsNothing = addsNothing;
    facts.ownDrive = own;
    facts.driveReachable = reachable;
    return facts;
}

TEST(SessionRules, SaveSettings)
{
    using E = ExportResult;
    using A = SaveSettingsAction;
    const RestoreState restored = RestoreState::Restored;
    const SaveRow rows[] = {
        {"key missing", Record(restored), SaveFacts(E::KeyMissing, true, false), A::NothingToSave},
        {"key missing, drive unreachable", Record(restored),
         SaveFacts(E::KeyMissing, false, false, false, false, true, false), A::NothingToSave},
        {"another drive's record", Record(restored), SaveFacts(E::Complete, true, false, false, false, false),
         A::NotThisDrive},
        {"drive unreachable", Record(restored), SaveFacts(E::Complete, false, false, false, false, false, false),
         A::Fail},
        {"export failed", Record(restored), SaveFacts(E::Failed, true, false), A::Fail},
        {"the clean-up's save, adds nothing", Record(restored), [&] {
             CSaveSettingsFacts f = SaveFacts(E::Complete, true, false, false, true);
             f.cleanup = true;
             return f;
         }(), A::Unchanged},
        {"the stop's save, adds nothing but the launcher's values (a first start)", Record(restored),
         SaveFacts(E::Complete, true, false, false, true), A::Replace},
        {"whole, Restored, as begun, byte-equal", Record(restored), SaveFacts(E::Complete, true, true), A::Unchanged},
        {"whole, Restored, as begun, changed", Record(restored), SaveFacts(E::Complete, true, false), A::Replace},
        {"whole, no record", NoRecord(), SaveFacts(E::Complete, false, false), A::Replace},
        {"whole, no record, byte-equal", NoRecord(), SaveFacts(E::Complete, false, true), A::Unchanged},
        {"same as the image the last save kept", Record(RestoreState::Partial),
         SaveFacts(E::Complete, true, false, true), A::Unchanged},
        {"adds nothing to reg.xml", Record(RestoreState::Partial), SaveFacts(E::Complete, true, false, false, true),
         A::Unchanged},
        {"Partial", Record(RestoreState::Partial), SaveFacts(E::Complete, true, false), A::KeepBeside},
        {"Restoring (a cut configuration)", Record(RestoreState::Restoring), SaveFacts(E::Complete, true, false),
         A::KeepBeside},
        {"reg.xml changed since the session began", Record(restored), SaveFacts(E::Complete, false, false),
         A::KeepBeside},
        {"an incomplete image", Record(restored), SaveFacts(E::Incomplete, true, false), A::KeepBeside},
        {"reg.xml gone since the session began: nothing is overwritten", Record(restored), [&] {
             CSaveSettingsFacts f = SaveFacts(E::Complete, false, false);
             f.snapshotMissing = true;
             return f;
         }(), A::Replace},
        {"reg.xml gone, an incomplete image", Record(RestoreState::Partial), [&] {
             CSaveSettingsFacts f = SaveFacts(E::Incomplete, false, false);
             f.snapshotMissing = true;
             return f;
         }(), A::KeepBeside},
    };
    for (const SaveRow& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_EQ(row.expected, DecideSaveSettings(row.record, row.facts));
    }
    EXPECT_EQ(A::KeepBeside, SaveSettingsFallback(A::Replace));
    EXPECT_EQ(A::Fail, SaveSettingsFallback(A::KeepBeside));
}

// ---- 6. the stop's (and the clean-up's) save of the kernel data

TEST(SessionRules, SaveKernelData)
{
    using A = SaveKernelAction;
    struct Row { const char* says; CSessionRecord record; CSaveKernelFacts facts; A expected; };
    const auto facts = [](bool given, bool exists, bool reachable, bool own) {
        CSaveKernelFacts f;
        f.hostFolderGiven = given;
        f.hostFolderExists = exists;
        f.driveReachable = reachable;
        f.ownDrive = own;
        f.driveIsBase = true;
        return f;
    };
    const auto hostIsBase = [](CSaveKernelFacts f) { f.hostIsBase = true; return f; };
    const auto driveChanged = [](CSaveKernelFacts f) { f.driveIsBase = false; return f; };
    const RestoreState restored = RestoreState::Restored;
    const Row rows[] = {
        {"not a U3 run", Record(restored), facts(false, false, true, true), A::Nothing},
        {"another drive's record", Record(restored), facts(true, true, true, false), A::NotThisDrive},
        {"host folder missing", Record(restored), facts(true, false, true, true), A::Nothing},
        {"drive unreachable", Record(restored), facts(true, true, false, false), A::Fail},
        {"host copy Partial", Record(restored, LastSave::None, HostCopy::Partial), facts(true, true, true, true),
         A::Refuse},
        {"host copy never recorded (a cut configuration)", Record(restored, LastSave::None, HostCopy::None),
         facts(true, true, true, true), A::Refuse},
        {"host = base: the session wrote nothing into the host set", Record(restored),
         hostIsBase(facts(true, true, true, true)), A::Nothing},
        {"host = base, host copy Partial", Record(restored, LastSave::None, HostCopy::Partial),
         hostIsBase(facts(true, true, true, true)), A::Nothing},
        {"drive = base: host copy whole", Record(restored), facts(true, true, true, true), A::Carry},
        {"both changed: whole copy, the drive's set saved by another PC since", Record(restored),
         driveChanged(facts(true, true, true, true)), A::KeepBeside},
        {"no record, the drive's set not known", NoRecord(), driveChanged(facts(true, true, true, true)),
         A::Carry},
        {"no record (an older launcher)", NoRecord(), facts(true, true, true, true), A::Carry},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_EQ(row.expected, DecideSaveKernel(row.record, row.facts));
    }
}

// ---- 7. the clean-up

TEST(SessionRules, Cleanup)
{
    struct Row {
        const char* says;
        CSessionRecord record;
        CCleanupFacts facts;
        bool deleteKey, parkKey, deleteKernel, keepKernel, tell;
    };
    const auto facts = [](bool own, bool reachable, bool key, bool settingsSaved, bool kernel, bool kernelSaved) {
        CCleanupFacts f;
        f.ownDrive = own;
        f.driveReachable = reachable;
        f.keyPresent = key;
        f.settingsSaved = settingsSaved;
        f.hostKernelExists = kernel;
        f.kernelSaved = kernelSaved;
        return f;
    };
    const RestoreState restored = RestoreState::Restored;
    const Row rows[] = {
        {"own drive, saved", Record(restored), facts(true, true, true, true, true, true), true, false, true, false,
         false},
        {"no key, no host kernel data", Record(restored), facts(true, true, false, false, false, false), true, false,
         true, false, false},
        {"own drive, settings not saved", Record(restored), facts(true, true, true, false, true, true), false, true,
         true, false, true},
        {"own drive, kernel data not saved", Record(restored), facts(true, true, true, true, true, false), true, false,
         false, true, true},
        {"own drive, kernel data not saved but all on the drive", Record(restored),
         [&] { CCleanupFacts f = facts(true, true, true, true, true, false); f.hostKernelOnDrive = true; return f; }(),
         true, false, true, false, false},
        {"drive unreachable, whatever the host set holds", Record(restored),
         [&] { CCleanupFacts f = facts(false, false, true, false, true, false); f.hostKernelOnDrive = true; return f; }(),
         false, true, false, true, true},
        {"another drive's key, host = base (its last save)", Record(restored, LastSave::Saved),
         [&] { CCleanupFacts f = facts(false, true, true, false, true, false); f.keyIsBase = true; return f; }(),
         true, false, true, false, false},
        {"another drive's key, saved, changed since its save", Record(restored, LastSave::Saved),
         facts(false, true, true, false, true, false), false, true, true, false, false},
        {"another drive's key, its application running", Record(restored),
         [&] { CCleanupFacts f = facts(false, true, true, false, true, false); f.otherInUse = true; return f; }(),
         false, false, true, false, false},
        {"another drive's key, not saved", Record(restored), facts(false, true, true, false, true, false), false, true,
         true, false, false},
        {"no data folder, no record", NoRecord(), facts(false, true, true, false, false, false), true, false, true,
         false, false},
        {"drive unreachable", Record(restored, LastSave::Saved), facts(false, false, true, false, true, false), false,
         true, false, true, true},
        {"drive unreachable, no record", NoRecord(), facts(false, false, true, false, true, false), false, true, false,
         true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        const CCleanupPlan plan = DecideCleanup(row.record, row.facts);
        EXPECT_EQ(row.deleteKey, plan.deleteKey);
        EXPECT_EQ(row.parkKey, plan.parkKey);
        EXPECT_EQ(row.deleteKernel, plan.deleteKernel);
        EXPECT_EQ(row.keepKernel, plan.keepKernel);
        EXPECT_EQ(row.tell, plan.tell);
    }
}

// ---- the record's texts: what an unknown one reads as keeps most

TEST(SessionRules, RecordTextsReadAsTheStateThatKeepsMost)
{
    struct Row { const char* text; RestoreState state; LastSave save; HostCopy copy; };
    const Row rows[] = {
        {"Restored", RestoreState::Restored, LastSave::Failed, HostCopy::Partial},
        {"Saved", RestoreState::Restoring, LastSave::Saved, HostCopy::Partial},
        {"Whole", RestoreState::Restoring, LastSave::Failed, HostCopy::Whole},
        {"Partial", RestoreState::Partial, LastSave::Failed, HostCopy::Partial},
        {"", RestoreState::Restoring, LastSave::None, HostCopy::None},
        {"restored", RestoreState::Restoring, LastSave::Failed, HostCopy::Partial},
        {"Gespeichert", RestoreState::Restoring, LastSave::Failed, HostCopy::Partial},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.state, hostrecord::ParseRestoreState(row.text));
        EXPECT_EQ(row.save, hostrecord::ParseLastSave(row.text));
        EXPECT_EQ(row.copy, hostrecord::ParseHostCopy(row.text));
    }
    // Every state reads back as itself.
    for (RestoreState state : {RestoreState::Restoring, RestoreState::Restored, RestoreState::Partial})
        EXPECT_EQ(state, hostrecord::ParseRestoreState(hostrecord::Text(state)));
    for (LastSave save : {LastSave::None, LastSave::Saved, LastSave::Failed})
        EXPECT_EQ(save, hostrecord::ParseLastSave(hostrecord::Text(save)));
    for (HostCopy copy : {HostCopy::None, HostCopy::Whole, HostCopy::Partial})
        EXPECT_EQ(copy, hostrecord::ParseHostCopy(hostrecord::Text(copy)));
    EXPECT_EQ(RestoreSource::Snapshot, hostrecord::ParseRestoreSource("reg.xml"));
    EXPECT_EQ(RestoreSource::Previous, hostrecord::ParseRestoreSource("reg.old"));
    EXPECT_EQ(RestoreSource::Previous, hostrecord::ParseRestoreSource("reg.xyz"));
    EXPECT_EQ(RestoreSource::Repaired, hostrecord::ParseRestoreSource("reg.xml repaired"));
}

// ---- the record is one value: its text, and an older launcher's values

CSessionRecord FullRecord()
{
    CSessionRecord record = Record(RestoreState::Partial, LastSave::Saved, HostCopy::Whole);
    record.source = RestoreSource::Previous;
    record.snapshot = "120:00ff";
    record.snapshotNext = "121:0aff";
    record.savedImage = "122:0bff";
    record.lastKernelSave = LastSave::Failed;
    record.kernelBegan = "00112233aabbccdd";
    record.hostKernel = "C:\\Host A\\hbkernel";
    record.hostKernelBegan = "ffeeddcc00112233";
    record.dataFolder = "E:\\Daten=1";
    return record;
}

void ExpectSameRecord(const CSessionRecord& expected, const CSessionRecord& read)
{
    EXPECT_EQ(expected.present, read.present);
    EXPECT_EQ(expected.drive, read.drive);
    EXPECT_EQ(expected.state, read.state);
    EXPECT_EQ(expected.source, read.source);
    EXPECT_EQ(expected.snapshot, read.snapshot);
    EXPECT_EQ(expected.snapshotNext, read.snapshotNext);
    EXPECT_EQ(expected.savedImage, read.savedImage);
    EXPECT_EQ(expected.lastSave, read.lastSave);
    EXPECT_EQ(expected.lastKernelSave, read.lastKernelSave);
    EXPECT_EQ(expected.kernelOnHost, read.kernelOnHost);
    EXPECT_EQ(expected.kernelBegan, read.kernelBegan);
    EXPECT_EQ(expected.hostKernel, read.hostKernel);
    EXPECT_EQ(expected.hostKernelBegan, read.hostKernelBegan);
    EXPECT_EQ(expected.dataFolder, read.dataFolder);
}

TEST(HostRecordText, EveryFieldReadsBackAndAnUnknownFormKeepsMost)
{
    const CSessionRecord record = FullRecord();
    const std::string text = hostrecord::Format(record);
    ExpectSameRecord(record, hostrecord::Parse(text));
    // A field a later launcher adds is passed over; the known ones still read.
    ExpectSameRecord(record, hostrecord::Parse(text + "\nKommendesFeld=x"));
    // A path with a line end would read as two fields: not written at all.
    CSessionRecord broken = record;
    broken.hostKernel = "C:\\a\nSessionState=Restored";
    EXPECT_EQ("", hostrecord::Format(broken));
    for (const char* unknown : {"", "SessionState=Restored", "OrbwusbSession 9\nSessionState=Restored"}) {
        SCOPED_TRACE(unknown);
        const CSessionRecord read = hostrecord::Parse(unknown);
        EXPECT_TRUE(read.present);
        EXPECT_EQ(RestoreState::Restoring, read.state);
        EXPECT_EQ(RestoreSource::Previous, read.source);
        EXPECT_EQ(LastSave::Failed, read.lastSave);
        EXPECT_EQ(HostCopy::Partial, read.kernelOnHost);
    }
}

// The ten values of an older launcher are read once and rewritten as the one
// value; the record then reads the same, and clearing it leaves no key.
TEST(HostRecordText, OlderValuesAreReadOnceAndRewrittenWhole)
{
    const char key[] = "Software\\Orbana_MV_Launcher";
    RegDeleteTreeA(HKEY_CURRENT_USER, key);
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr));
    const std::pair<const char*, const char*> older[] = {
        {"SessionDrive", "1234ABCD|DATA"}, {"SessionState", "Restored"}, {"SessionSource", "reg.old"},
        {"SessionSnapshot", "120:00ff"},   {"SessionSnapshotNext", ""},  {"SavedImage", "122:0bff"},
        {"LastSave", "Saved"},             {"LastKernelSave", ""},       {"KernelOnHost", "Whole"},
        {"KernelBegan", "00112233aabbccdd"},
    };
    for (const auto& value : older)
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(handle, value.first, 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(value.second),
                                                static_cast<DWORD>(strlen(value.second) + 1)));
    CSessionRecord expected = Record(RestoreState::Restored, LastSave::Saved, HostCopy::Whole);
    expected.source = RestoreSource::Previous;
    expected.snapshot = "120:00ff";
    expected.savedImage = "122:0bff";
    expected.kernelBegan = "00112233aabbccdd";
    ExpectSameRecord(expected, hostrecord::Read());
    // One value now, the older ones gone.
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                              nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, values);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(handle, "Session", nullptr, nullptr, nullptr, nullptr));
    ExpectSameRecord(expected, hostrecord::Read());
    // Written and read whole.
    ASSERT_TRUE(hostrecord::Write(FullRecord()));
    ExpectSameRecord(FullRecord(), hostrecord::Read());
    RegCloseKey(handle);
    ASSERT_TRUE(hostrecord::Clear());
    EXPECT_FALSE(hostrecord::Read().present);
    HKEY gone = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &gone));
}

}  // namespace
