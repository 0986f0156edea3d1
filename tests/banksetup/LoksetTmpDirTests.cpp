// "-tmpdir:": the bank-data folder is set aside for the launcher, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoksetProcess.h"
#include "common/TestSupport.h"

using testsupport::CLoksetProcess;
using testsupport::CTempDir;

namespace {

const char kSettingsKey[] = "Software\\Orbana_MV";
const char kTmpValue[] = "VurozUvezTmp";
const char kBankKey[] = "Software\\Orbana";
const char kBankValue[] = "VurozUvezBlz";
// lokset's exit code for a "-tmpdir:" folder it refuses.
const DWORD kExitFolderRefused = 1;

class LoksetTmpDirTest : public ::testing::Test {
protected:
    void SetUp() override { ClearValues(); }
    void TearDown() override { ClearValues(); }

    static void ClearValues()
    {
        testsupport::DeleteHkcuValue(kSettingsKey, kTmpValue);
        testsupport::DeleteHkcuValue(kBankKey, kBankValue);
    }

    // Runs lokset with the arguments and expects it to end on its own, with no
    // window ever shown; its exit code (STILL_ACTIVE when it did not end).
    static DWORD RunWithoutWindow(const std::string& args)
    {
        CLoksetProcess lokset;
        EXPECT_TRUE(lokset.Start(args));
        bool sawWindow = false;
        bool ended = testsupport::WaitUntil([&] {
            sawWindow = sawWindow || lokset.WaitForDialog(0) != nullptr || AnyWindowOf(lokset.ProcessId());
            return lokset.WaitForExit(0);
        }, 10000);
        EXPECT_TRUE(ended) << "lokset kept running (waiting for a user?)";
        EXPECT_FALSE(sawWindow) << "a window was shown";
        return lokset.ExitCode();
    }

    // Whether the process shows any visible top-level window (a dialog or a box).
    static bool AnyWindowOf(DWORD processId)
    {
        struct Search { DWORD process; bool found; } search{processId, false};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == s.process && IsWindowVisible(window))
                    s.found = true;
                return !s.found;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // A bank-data folder as the setup leaves it.
    static void MakeBankData(const std::string& folder)
    {
        ASSERT_TRUE(testsupport::MakeDirs(folder + "\\VurozUvez\\sub"));
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + "\\VurozUvez\\blz.dat", "12345678"));
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + "\\VurozUvez\\sub\\bank.ini", "[Bank]"));
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + "\\readme.txt", "x"));
    }

    static const std::vector<std::string>& BankDataTree()
    {
        static const std::vector<std::string> tree = {
            "VurozUvez\\", "VurozUvez\\blz.dat", "VurozUvez\\sub\\", "VurozUvez\\sub\\bank.ini", "readme.txt",
        };
        return tree;
    }

    static bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
};

TEST_F(LoksetTmpDirTest, FolderIsRenamedAndRecorded)
{
    // The folder is everything after the colon, blanks included.
    const char* const names[] = {"Setup1", "Bank Daten 2"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ClearValues();
        CTempDir temp;
        const std::string folder = temp.Sub(name);
        MakeBankData(folder);

        EXPECT_EQ(0u, RunWithoutWindow("-tmpdir:" + folder));

        EXPECT_FALSE(Exists(folder));
        EXPECT_EQ(BankDataTree(), testsupport::ListTree(folder + "_mv"));
        std::string recorded;
        ASSERT_TRUE(testsupport::ReadHkcuString(kSettingsKey, kTmpValue, recorded));
        EXPECT_EQ(folder + "_mv", recorded);
        std::string code;
        EXPECT_FALSE(testsupport::ReadHkcuString(kBankKey, kBankValue, code)) << "no bank code without the dialog";
    }
}

TEST_F(LoksetTmpDirTest, LeftoverOfAnEarlierRunIsRemovedFirst)
{
    CTempDir temp;
    const std::string folder = temp.Sub("Setup1");
    MakeBankData(folder);
    const std::string leftover = folder + "_mv";
    ASSERT_TRUE(testsupport::MakeDirs(leftover + "\\VurozUvez\\old"));
    ASSERT_TRUE(testsupport::WriteFileBytes(leftover + "\\VurozUvez\\old\\stale.dat", "old"));
    ASSERT_TRUE(testsupport::WriteFileBytes(leftover + "\\VurozUvez\\blz.dat", "87654321"));
    ASSERT_TRUE(testsupport::WriteFileBytes(leftover + "\\other.txt", "old"));
    SetFileAttributesA((leftover + "\\other.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    RunWithoutWindow("-tmpdir:" + folder);

    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(BankDataTree(), testsupport::ListTree(leftover));
    std::string content;
    ASSERT_TRUE(testsupport::ReadFileBytes(leftover + "\\VurozUvez\\blz.dat", content));
    EXPECT_EQ("12345678", content);
    std::string recorded;
    ASSERT_TRUE(testsupport::ReadHkcuString(kSettingsKey, kTmpValue, recorded));
    EXPECT_EQ(leftover, recorded);
}

// The forms an installation writes: the folder quoted, the whole argument
// quoted, a trailing separator. Each names the same folder, which is set aside.
TEST_F(LoksetTmpDirTest, QuotedFormsAndTrailingSeparatorNameTheFolder)
{
    CTempDir temp;
    const std::string folder = temp.Sub("Bank Daten");
    struct Case { std::string args; };
    const Case cases[] = {
        {"-tmpdir:" + folder + "\\"},
        {"-tmpdir:" + folder + "/"},
        {"-tmpdir:\"" + folder + "\""},
        {"-tmpdir:\"" + folder + "\\\""},
        {"\"-tmpdir:" + folder + "\""},
        {"  \"-tmpdir:" + folder + "\\\"  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ClearValues();
        testsupport::RemoveTree(folder + "_mv");
        MakeBankData(folder);

        EXPECT_EQ(0u, RunWithoutWindow(c.args));

        EXPECT_FALSE(Exists(folder));
        EXPECT_EQ(BankDataTree(), testsupport::ListTree(folder + "_mv"));
        std::string recorded;
        ASSERT_TRUE(testsupport::ReadHkcuString(kSettingsKey, kTmpValue, recorded));
        EXPECT_EQ(folder + "_mv", recorded);
    }
}

// A folder that cannot be set aside is refused: nothing recorded, nothing
// moved, no window, and an exit code the installation can read.
TEST_F(LoksetTmpDirTest, UnusableFolderIsRefusedWithAnExitCode)
{
    CTempDir temp;
    const std::string existing = temp.Sub("Setup1");
    MakeBankData(existing);
    ASSERT_TRUE(testsupport::WriteFileBytes(temp.Sub("eineDatei.txt"), "x"));
    struct Case { const char* label; std::string args; };
    const Case cases[] = {
        {"missing folder", "-tmpdir:" + temp.Sub("GibtEsNicht")},
        {"missing folder, quoted", "\"-tmpdir:" + temp.Sub("GibtEsNicht") + "\""},
        {"a file", "-tmpdir:" + temp.Sub("eineDatei.txt")},
        {"relative folder", "-tmpdir:Setup1"},
        {"relative to the drive", "-tmpdir:\\Setup1"},
        {"only blanks", "-tmpdir:   "},
        {"only quotes", "-tmpdir:\"\""},
        {"a drive's root", "-tmpdir:C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearValues();
        EXPECT_EQ(kExitFolderRefused, RunWithoutWindow(c.args));
        std::string value;
        EXPECT_FALSE(testsupport::ReadHkcuString(kSettingsKey, kTmpValue, value)) << value;
        EXPECT_FALSE(testsupport::ReadHkcuString(kBankKey, kBankValue, value)) << value;
        EXPECT_FALSE(Exists(temp.Sub("GibtEsNicht_mv")));
        EXPECT_EQ(BankDataTree(), testsupport::ListTree(existing));
    }
}

// A rename that cannot happen (a file holds the target name) is told by exit
// code 2; the name is recorded all the same and the folder stays.
TEST_F(LoksetTmpDirTest, FailedRenameIsToldByTheExitCode)
{
    CTempDir temp;
    const std::string folder = temp.Sub("Setup1");
    MakeBankData(folder);
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "_mv", "a file in the way"));
    SetFileAttributesA((folder + "_mv").c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(2u, RunWithoutWindow("-tmpdir:" + folder));

    SetFileAttributesA((folder + "_mv").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(BankDataTree(), testsupport::ListTree(folder));
    std::string recorded;
    ASSERT_TRUE(testsupport::ReadHkcuString(kSettingsKey, kTmpValue, recorded));
    EXPECT_EQ(folder + "_mv", recorded);
}

TEST_F(LoksetTmpDirTest, BareSwitchDoesNothing)
{
    EXPECT_EQ(kExitFolderRefused, RunWithoutWindow("-tmpdir:"));
    std::string value;
    EXPECT_FALSE(testsupport::ReadHkcuString(kSettingsKey, kTmpValue, value)) << value;
    EXPECT_FALSE(testsupport::ReadHkcuString(kBankKey, kBankValue, value)) << value;
}

TEST_F(LoksetTmpDirTest, SwitchMustBeExactAndFirst)
{
    // Anything but the exact switch at the first character opens the dialog
    // and leaves the folder alone.
    CTempDir temp;
    const std::string folder = temp.Sub("Setup1");
    MakeBankData(folder);
    const std::string variants[] = {"-TMPDIR:", "-Tmpdir:", "x-tmpdir:", "/tmpdir:"};
    for (const std::string& variant : variants) {
        SCOPED_TRACE(variant);
        ClearValues();
        CLoksetProcess lokset;
        ASSERT_TRUE(lokset.Start(variant + folder));
        ASSERT_NE(nullptr, lokset.WaitForDialog()) << "no dialog";
        EXPECT_EQ("", lokset.FieldText());
        lokset.Click(IDCANCEL);
        ASSERT_TRUE(lokset.WaitForExit());

        EXPECT_EQ(BankDataTree(), testsupport::ListTree(folder));
        EXPECT_FALSE(Exists(folder + "_mv"));
        std::string value;
        EXPECT_FALSE(testsupport::ReadHkcuString(kSettingsKey, kTmpValue, value)) << value;
        ASSERT_TRUE(testsupport::ReadHkcuString(kBankKey, kBankValue, value));
        EXPECT_EQ("none", value);
    }
}

}  // namespace
