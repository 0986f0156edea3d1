// The drives tests/run-tests.sh maps are what the end-to-end tests take them
// for: removable, each with its own label and serial number; the two portable
// drives FAT32 or exFAT as customers' sticks are (no hard links, no directory links);
// the link drive able to hold a link. And a program that crashes there ends,
// held by no crash window that nobody would close.
#include "HostOpsSupport.h"

#include <set>

#include "common/PlantedLinks.h"

namespace hostops {
namespace {

using testsupport::CPlantedLink;
using testsupport::CTempDir;
using testsupport::WriteFileBytes;

TEST(TestDrives, RemovableWithTheirOwnLabelAndSerialNumber)
{
    struct Case { std::string drive; const char* label; };
    const Case cases[] = {{testsupport::TestDrive(), "ORBTEST"},
                          {testsupport::SecondTestDrive(), "ORBTEST2"},
                          {testsupport::LinkDrive(), "ORBLINKS"}};
    std::set<DWORD> serials;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.drive.empty()) << "run through tests/run-tests.sh";
        const std::string root = c.drive + "\\";
        EXPECT_EQ(static_cast<UINT>(DRIVE_REMOVABLE), GetDriveTypeA(root.c_str()));
        char label[MAX_PATH] = {0};
        DWORD serial = 0;
        ASSERT_TRUE(GetVolumeInformationA(root.c_str(), label, MAX_PATH, &serial, nullptr, nullptr, nullptr, 0));
        EXPECT_STREQ(c.label, label);
        EXPECT_TRUE(serials.insert(serial).second) << "serial number " << std::hex << serial << " taken twice";
    }
}

TEST(TestDrives, PortableDrivesAreFatWithoutLinks)
{
    CTempDir outside;
    for (const std::string& drive : {testsupport::TestDrive(), testsupport::SecondTestDrive()}) {
        SCOPED_TRACE(drive);
        ASSERT_FALSE(drive.empty()) << "run through tests/run-tests.sh";
        if (!testsupport::IsFatTestDrive(drive))
            GTEST_SKIP() << drive << " is a plain folder here (tests/run-tests.sh said why)";
        const std::string folder = drive + "\\drivecheck_" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(testsupport::MakeDirs(folder));
        ASSERT_TRUE(WriteFileBytes(folder + "\\a.txt", "a"));
        EXPECT_FALSE(CreateHardLinkA((folder + "\\b.txt").c_str(), (folder + "\\a.txt").c_str(), nullptr));
        EXPECT_FALSE(Exists(folder + "\\b.txt"));
        {
            CPlantedLink link(folder + "\\ext", outside.Path());
            EXPECT_FALSE(link.Planted());
        }
        // Names differ in case only: one file.
        ASSERT_TRUE(WriteFileBytes(folder + "\\A.TXT", "upper"));
        EXPECT_EQ((std::vector<std::string>{"a.txt"}), testsupport::ListTree(folder));
        std::string bytes;
        EXPECT_TRUE(testsupport::ReadFileBytes(folder + "\\a.txt", bytes));
        EXPECT_EQ("upper", bytes);
        EXPECT_TRUE(testsupport::RemoveTree(folder));
    }
}

TEST(TestDrives, LinkDriveHoldsALink)
{
    const std::string drive = testsupport::LinkDrive();
    ASSERT_FALSE(drive.empty()) << "run through tests/run-tests.sh";
    CTempDir outside;
    const std::string folder = drive + "\\drivecheck_" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(testsupport::MakeDirs(folder));
    {
        CPlantedLink link(folder + "\\ext", outside.Path());
        EXPECT_TRUE(link.Planted());
    }
    EXPECT_TRUE(testsupport::RemoveTree(folder));
}

// Wine's crash handler would show its window and hold the crashed program
// until someone closed it: whoever waits for it (a starter) would wait for ever.
TEST(TestWorld, CrashingProgramEndsHeldByNoCrashWindow)
{
    CTempDir folder;
    testsupport::CChildProcess program;
    ASSERT_TRUE(program.Start({testsupport::UnixToWinePath(CLEANUP_STANDIN_EXE),
                               "--record \"" + folder.Path() + "\\record.txt\" --timeout 0 --crash", std::string(),
                               {}}));
    const bool ended = program.Wait(60000);
    if (!ended)
        program.Terminate(1, 5000);
    ASSERT_TRUE(ended) << "the crashed program is held (the crash handler runs in this world)";
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), program.ExitCode()) << "it did not crash";
}

}  // namespace
}  // namespace hostops
