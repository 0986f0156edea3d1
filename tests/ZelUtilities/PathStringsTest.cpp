// Splitting and joining paths, the temporary folder, volume labels and the
// removable-drive test. Built for both program variants.
#include <gtest/gtest.h>

#include "ZelTestSupport.h"
#include "ZelUtilities/FileAndPathUtilities.h"

using U = CFileAndPathUtilities;
using namespace zeltest;

namespace {

struct SplitCase {
    const char* path;
    const char* drive;
    const char* dir;
    const char* pathPart;
    const char* file;
    const char* name;
    const char* ext;
};

const SplitCase kSplitCases[] = {
    {"C:\\Daten\\Bank\\app.exe", "C:", "\\Daten\\Bank\\", "C:\\Daten\\Bank\\", "app.exe", "app", ".exe"},
    {"C:\\Daten\\Bank\\", "C:", "\\Daten\\Bank\\", "C:\\Daten\\Bank\\", "", "", ""},
    {"C:\\Daten\\Bank", "C:", "\\Daten\\", "C:\\Daten\\", "Bank", "Bank", ""},
    {"E:", "E:", "", "E:", "", "", ""},
    {"archiv.tar.gz", "", "", "", "archiv.tar.gz", "archiv.tar", ".gz"},
    {"D:/daten/stand.2/liesmich", "D:", "/daten/stand.2/", "D:/daten/stand.2/", "liesmich", "liesmich", ""},
    {"\\\\server\\freigabe\\a.txt", "", "\\\\server\\freigabe\\", "\\\\server\\freigabe\\", "a.txt", "a", ".txt"},
    {".profil", "", "", "", ".profil", "", ".profil"},
    {"", "", "", "", "", "", ""},
};

TEST(PathStrings, SplittingTable)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.drive, U::GetDriveFromPath(c.path));
        EXPECT_EQ(c.dir, U::GetDirectoryFromPath(c.path));
        EXPECT_EQ(c.pathPart, U::GetPathFromPath(c.path));
        EXPECT_EQ(c.file, U::GetFileFromPath(c.path));
        EXPECT_EQ(c.name, U::GetFilenameFromPath(c.path));
        EXPECT_EQ(c.ext, U::GetExtensionFromPath(c.path));
    }
}

// A part beyond the platform's 255 characters must neither overflow a
// buffer nor crash; the full set returns the parts whole, the older set's
// split gives up and returns empty parts.
TEST(PathStrings, SplittingPartsLongerThanPlatformLimits)
{
    const std::string longName(300, 'n');
    const std::string path = "C:\\d\\" + longName + ".txt";
#ifndef ZEL_LOKSET_VARIANT
    EXPECT_EQ("C:\\d\\", U::GetPathFromPath(path));
    EXPECT_EQ(longName, U::GetFilenameFromPath(path));
    EXPECT_EQ(".txt", U::GetExtensionFromPath(path));
#else
    EXPECT_EQ("", U::GetPathFromPath(path));
    EXPECT_EQ("", U::GetFileFromPath(path));
#endif
}

#ifndef ZEL_LOKSET_VARIANT
TEST(PathStrings, Append2PathTable)
{
    struct Case { const char* path; const char* part; const char* result; };
    const Case cases[] = {
        {"C:\\Daten", "", "C:\\Daten\\"},
        {"C:\\Daten\\", "", "C:\\Daten\\"},
        {"C:/Daten/", "", "C:/Daten/"},
        {"C:\\Daten", "datei.txt", "C:\\Daten\\datei.txt"},
        {"C:\\Daten\\", "\\unter\\", "C:\\Daten\\unter"},
        {"C:\\Daten", " unter\\x.txt\t", "C:\\Daten\\unter\\x.txt"},
        {"C:\\Daten", "..\\x", "C:\\Daten\\x"},
        {"C:\\Daten", ".name", "C:\\Daten\\name"},
        {"C:\\Daten", "*", "C:\\Daten\\*"},
        {"", "\\unter\\datei.txt", "unter\\datei.txt"},
        {"C:\\Daten", ".\\", "C:\\Daten"},
        {"C:\\Daten", "a/../b", "C:\\Daten\\a/../b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " + [" + c.part + "]");
        EXPECT_EQ(c.result, U::Append2Path(c.path, c.part));
    }
}
#endif

// The environment of every GetTmpFromEnv test is put back afterwards; the
// guard is declared after the temporary folder so that it is restored first.
class TmpFromEnv : public ::testing::Test {
protected:
    testsupport::CTempDir m_dir;
    CEnvGuard m_env{{"TMP", "TEMP"}};
};

#ifndef ZEL_LOKSET_VARIANT
TEST_F(TmpFromEnv, PlatformFolderComesFirst)
{
    // The platform takes its folder from TMP; "temp" names another existing
    // folder that the later step would have returned as it stands.
    const std::string platform = m_dir.Sub("platform");
    const std::string other = m_dir.Sub("other");
    ASSERT_TRUE(testsupport::MakeDirs(platform));
    ASSERT_TRUE(testsupport::MakeDirs(other));
    CEnvGuard::Set("TMP", platform);
    CEnvGuard::Set("TEMP", other);
    EXPECT_EQ(platform + "\\", U::GetTmpFromEnv());
}

TEST_F(TmpFromEnv, PlatformFormEndsWithBackslash)
{
    const std::string result = U::GetTmpFromEnv();
    ASSERT_FALSE(result.empty());
    EXPECT_EQ('\\', result.back());
    EXPECT_TRUE(IsDir(result));
}
#else
// The older variant has no platform step, so the environment steps show
// directly (the platform's query cannot be made to fail under Wine).
TEST_F(TmpFromEnv, EnvironmentStepsInOrder)
{
    const std::string a = m_dir.Sub("a");
    const std::string b = m_dir.Sub("b") + "\\";
    ASSERT_TRUE(testsupport::MakeDirs(a));
    ASSERT_TRUE(testsupport::MakeDirs(b));
    const std::string missing = m_dir.Sub("missing");
    struct Case { const char* label; const char* temp; const char* tmp; std::string expected; };
    // nullptr: variable unset.
    const std::string aS = a, bS = b, mS = missing;
    const Case cases[] = {
        {"temp exists", aS.c_str(), bS.c_str(), a},
        {"temp missing, tmp exists", mS.c_str(), bS.c_str(), b},
        {"temp empty, tmp exists", "", bS.c_str(), b},
        {"temp unset, tmp exists", nullptr, bS.c_str(), b},
        {"temp missing, tmp unset", mS.c_str(), nullptr, ""},
        {"temp missing, tmp missing", mS.c_str(), mS.c_str(), ""},
        {"both unset", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.temp) CEnvGuard::Set("TEMP", c.temp); else CEnvGuard::Unset("TEMP");
        if (c.tmp) CEnvGuard::Set("TMP", c.tmp); else CEnvGuard::Unset("TMP");
        EXPECT_EQ(c.expected, U::GetTmpFromEnv());
    }
}
#endif

TEST(PathStrings, VolumeLabelOfTestDrive)
{
    const std::string drive = testsupport::TestDrive();
    if (drive.empty())
        GTEST_SKIP() << "no test drive mapped";
    EXPECT_EQ("ORBTEST", U::GetVolumeLabel(drive + "\\"));
    EXPECT_EQ("", U::GetVolumeLabel("Q:\\"));  // no such drive
}

TEST(PathStrings, IsPathOnRemovableDrive)
{
    const std::string drive = testsupport::TestDrive();
    if (drive.empty())
        GTEST_SKIP() << "no test drive mapped";
    struct Case { std::string path; bool expected; };
    const Case cases[] = {
        {drive + "\\", true},
        {drive + "\\Daten\\x.txt", true},
        {drive, false},                // no backslash
        {drive + "/Daten", false},     // forward slashes are not recognised
        {"", false},
        {"C:\\windows", false},
        {"Q:\\", false},               // no such drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, U::IsPathOnRemovableDrive(c.path));
    }
}

}  // namespace
