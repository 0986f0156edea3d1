// Directory links (planted with "ln -s") in the host's and the drive's kernel
// folders: the launcher never deletes, empties or copies through one. FAT holds
// no links, so the portable drive here is the link drive (H:), a removable
// drive on a file system that does.
#include "HostOpsSupport.h"

#include "common/PlantedLinks.h"

namespace hostops {
namespace {

using Names = std::vector<std::string>;
using testsupport::CPlantedLink;
using testsupport::ListTreeStoppingAtLinks;
using testsupport::WriteFileBytes;

class LinkedFolders : public CHostOpsTest {
protected:
    std::string PortableDrive() const override { return testsupport::LinkDrive(); }
    std::string Outside() const { return Local("outside"); }
    void MakeOutside()
    {
        ASSERT_TRUE(testsupport::MakeDirs(Outside() + "\\deep"));
        ASSERT_TRUE(WriteFileBytes(Outside() + "\\o1.txt", "outside one"));
        ASSERT_TRUE(WriteFileBytes(Outside() + "\\deep\\o2.txt", "outside two"));
    }
    void ExpectOutsideUntouched()
    {
        EXPECT_EQ((Names{"deep\\", "deep\\o2.txt", "o1.txt"}), testsupport::ListTree(Outside()));
        EXPECT_TRUE(FileHolds(Outside() + "\\o1.txt", "outside one"));
        EXPECT_TRUE(FileHolds(Outside() + "\\deep\\o2.txt", "outside two"));
    }
    // "rm -rf" takes links away without following them.
    static void RemoveWithoutFollowing(const std::string& folder)
    {
        const std::string unixName = testsupport::UnixNameOf(folder);
        ASSERT_FALSE(unixName.empty());
        ASSERT_TRUE(testsupport::RunUnix({"/bin/rm", "-rf", unixName}));
    }
};

TEST_F(LinkedFolders, HostCleanupLeavesTheFolderALinkPointsTo)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    ASSERT_TRUE(Exists(Host() + "\\hbkernel\\bpd\\customer.bpd"));
    MakeOutside();
    CPlantedLink link(Host() + "\\hbkernel\\bpd\\ext", Outside());
    ASSERT_TRUE(link.Planted());

    const LauncherRun run = LaunchU3("-u3hostcleanup");
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.boxes.empty());
    ExpectOutsideUntouched();
    // Everything else is gone; the platform here does not let a program remove
    // the link itself, so it stays with the folders that hold it.
    EXPECT_EQ((Names{"hbkernel\\", "hbkernel\\bpd\\", "hbkernel\\bpd\\ext@"}), ListTreeStoppingAtLinks(Host()));
}

// A U3 data folder that a link leads off the drive: the session would live in
// the link's target, and the drive would hold nothing of it on the next PC.
// Every U3 action refuses it in one box naming both folders and touches
// nothing; a link that stays on the drive is followed as before.
TEST_F(LinkedFolders, U3DataFolderLinkedOffTheDriveIsRefused)
{
    FillDrive();
    const std::string elsewhere = Local("elsewhere");
    ASSERT_TRUE(testsupport::MakeDirs(elsewhere + "\\hbkernel\\bpd"));
    ASSERT_TRUE(WriteFileBytes(elsewhere + "\\hbkernel\\bpd\\kunde.bpd", "customer bpd"));
    RemoveWithoutFollowing(Data());
    {
        CPlantedLink link(Data(), elsewhere);
        ASSERT_TRUE(link.Planted());
        const Names before = testsupport::ListTree(elsewhere);
        for (const char* action : {"-u3hostconfig", "-u3appstop", "-u3hostcleanup"}) {
            SCOPED_TRACE(action);
            const LauncherRun run = LaunchU3(action);
            ASSERT_EQ(1u, run.boxes.size());
            const std::string& text = run.boxes[0].text;
            EXPECT_EQ(0u, text.find("Der Datenordner von Orbana Software liegt nicht auf dem mobilen Laufwerk:\n" +
                                    Data() + "\n")) << text;
            EXPECT_NE(std::string::npos, text.find("Verknüpfung")) << text;
            EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
            EXPECT_TRUE(testsupport::ListTree(Host()).empty());
            EXPECT_EQ(before, testsupport::ListTree(elsewhere));
        }
    }
    // A link to a folder on the same drive is the drive's own.
    const std::string real = DriveRoot() + "\\RealData";
    ASSERT_TRUE(testsupport::MakeDirs(real + "\\hbkernel\\bpd"));
    CPlantedLink link(Data(), real);
    ASSERT_TRUE(link.Planted());
    EXPECT_TRUE(LaunchU3("-u3hostconfig").boxes.empty());
    ASSERT_TRUE(SetSz(kSettingsKey, "Sitzung", "auf dem Laufwerk"));
    EXPECT_TRUE(LaunchU3("-u3appstop").boxes.empty());
    EXPECT_TRUE(LaunchU3("-u3hostcleanup").boxes.empty());
    EXPECT_TRUE(Exists(real + "\\reg.xml"));
}

TEST_F(LinkedFolders, AppStopLeavesTheFolderALinkOnTheDrivePointsTo)
{
    for (const char* folder : {"bpd", "upd"}) {
        SCOPED_TRACE(folder);
        FillDrive();
        MakeOutside();
        {
            CPlantedLink link(Data() + "\\hbkernel\\" + folder + "\\ext", Outside());
            ASSERT_TRUE(link.Planted());
            LaunchU3("-u3hostconfig");
            // Not copied through the link (and not recreated on the host).
            EXPECT_FALSE(Exists(Host() + "\\hbkernel\\" + folder + "\\ext"));
            EXPECT_TRUE(FileHolds(Host() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));

            ASSERT_TRUE(WriteFileBytes(Host() + "\\hbkernel\\bpd\\new.bpd", "new bpd"));
            const LauncherRun run = LaunchU3("-u3appstop");
            EXPECT_TRUE(run.boxes.empty());
            ExpectOutsideUntouched();
            EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\new.bpd", "new bpd"));
            EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\upd\\customer.upd", "customer upd"));

            // What the link left behind does not stop the next stop from saving.
            ASSERT_TRUE(WriteFileBytes(Host() + "\\hbkernel\\upd\\second.upd", "second upd"));
            LaunchU3("-u3appstop");
            ExpectOutsideUntouched();
            EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\upd\\second.upd", "second upd"));
            EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\new.bpd", "new bpd"));
        }
        RemoveWithoutFollowing(Data());
        RemoveWithoutFollowing(Host());
        RemoveWithoutFollowing(Outside());
        ASSERT_TRUE(testsupport::MakeDirs(Data()));
        ASSERT_TRUE(testsupport::MakeDirs(Host()));
    }
}

TEST_F(LinkedFolders, HostConfigurationDoesNotGoRoundALinkToItsOwnParent)
{
    FillDrive();
    CPlantedLink loop(Exec() + "\\hbkernel\\loop", Exec() + "\\hbkernel");
    ASSERT_TRUE(loop.Planted());

    const LauncherRun run = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.boxes.empty());
    // The default folder without the link, overlaid with the customer's data.
    EXPECT_EQ((Names{"bpd\\", "bpd\\customer.bpd", "bpk\\", "bpk\\customer.bpk", "bpk\\default.bpk", "kernel.ini",
                     "ptsec\\", "ptsec\\default.sec", "upd\\", "upd\\customer.upd"}),
              ListTreeStoppingAtLinks(Host() + "\\hbkernel"));
    EXPECT_TRUE(Exists(Host() + "\\orbwusb.exe"));
}

}  // namespace
}  // namespace hostops
