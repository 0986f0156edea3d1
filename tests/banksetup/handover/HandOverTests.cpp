// lokset -tmpdir: followed by the launcher's next host configuration: the bank
// data set aside on the host end up in the drive's "VurozUvez", and the
// folder and the hand-over value are gone afterwards.
#include "HostOpsSupport.h"
#include "common/ProgramsUnderTest.h"

namespace hostops {
namespace {

using testsupport::ListTree;
using testsupport::WriteFileBytes;

const char kHandOverValue[] = "VurozUvezTmp";

class LoksetHandOver : public CHostOpsTest {
protected:
    // What the banking application's setup has unpacked for lokset.
    std::string MakeSetupFolder(const std::string& name)
    {
        const std::string folder = Local(name);
        EXPECT_TRUE(testsupport::MakeDirs(folder + "\\VurozUvez\\Institut"));
        EXPECT_TRUE(WriteFileBytes(folder + "\\VurozUvez\\bank.dat", "bank data"));
        EXPECT_TRUE(WriteFileBytes(folder + "\\VurozUvez\\Institut\\blz.dat", "12345678"));
        EXPECT_TRUE(WriteFileBytes(folder + "\\setup.log", "setup"));
        return folder;
    }

    static void RunLokset(const std::string& args)
    {
        testsupport::ProcessResult run =
            testsupport::RunProgram(testsupport::ProgramUnderTest(LOKSET_EXE), args, std::string(), {}, 30000);
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.finished) << "lokset did not end on its own";
    }

    const std::vector<std::string> kImported = {"Institut\\", "Institut\\blz.dat", "bank.dat"};
};

TEST_F(LoksetHandOver, BankDataReachTheDriveAtTheNextHostConfiguration)
{
    struct Case { const char* args; bool u3; };
    for (const Case& c : {Case{"-usbhostconfig", false}, Case{"-u3hostconfig", true},
                          Case{"-midentityhostconfig", false}}) {
        SCOPED_TRACE(c.args);
        FillDrive();
        const std::string folder = MakeSetupFolder(std::string("Setup ") + c.args);

        RunLokset("-tmpdir:" + folder);
        ASSERT_FALSE(Exists(folder));
        ASSERT_EQ(folder + "_mv", ReadStringValues(kSettingsKey)[kHandOverValue]);

        c.u3 ? LaunchU3(c.args) : LaunchUsb(c.args);

        EXPECT_EQ(kImported, ListTree(Exec() + "\\VurozUvez"));
        EXPECT_TRUE(FileHolds(Exec() + "\\VurozUvez\\Institut\\blz.dat", "12345678"));
        EXPECT_FALSE(Exists(folder + "_mv"));
        EXPECT_EQ(0u, ReadStringValues(kSettingsKey).count(kHandOverValue));
        testsupport::RemoveTree(Exec() + "\\VurozUvez");
    }
}

TEST_F(LoksetHandOver, SecondSetupBeforeTheLauncherRunsReplacesTheFirst)
{
    FillDrive();
    const std::string folder = MakeSetupFolder("Setup1");
    RunLokset("-tmpdir:" + folder);
    // The setup runs again and unpacks newer data into the same folder.
    ASSERT_TRUE(testsupport::MakeDirs(folder + "\\VurozUvez"));
    ASSERT_TRUE(WriteFileBytes(folder + "\\VurozUvez\\bank.dat", "newer bank data"));
    RunLokset("-tmpdir:" + folder);

    LaunchUsb("-usbhostconfig");

    EXPECT_EQ(std::vector<std::string>{"bank.dat"}, ListTree(Exec() + "\\VurozUvez"));
    EXPECT_TRUE(FileHolds(Exec() + "\\VurozUvez\\bank.dat", "newer bank data"));
    EXPECT_FALSE(Exists(folder + "_mv"));
    EXPECT_EQ(0u, ReadStringValues(kSettingsKey).count(kHandOverValue));
}

}  // namespace
}  // namespace hostops
