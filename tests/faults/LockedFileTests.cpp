// A file on the host or the drive held open by another program without
// sharing: a program file gives its own message box, a kernel data file or the
// snapshot is left as it was, nothing is lost, and once it is free the next
// normal run puts everything right.
#include "FaultSupport.h"

namespace faults {
namespace {

using faults::FileBytes;

using hostops::FileHolds;
using hostops::kBoxCaption;
using hostops::kCopyFailedText;

class LockedFiles : public CFaultTest {};

TEST_F(LockedFiles, ProgramFileOnHostOrDrive)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    struct Case { const char* name; bool onHost; };
    for (const Case& c : {Case{"on the host", true}, Case{"on the drive", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::WriteFileBytes(Exec() + "\\orbgui.dll", std::string("new orbgui.dll ") + c.name));
        {
            CLockedFile locked((c.onHost ? Host() : Exec()) + "\\orbgui.dll");
            ASSERT_TRUE(locked.Held());
            const LauncherRun run = LaunchU3("-u3hostconfig");
            // Not missing on the drive: held, and said so in Windows' words.
            ASSERT_EQ(1u, run.boxes.size());
            EXPECT_EQ(0u, run.boxes[0].text.find(hostops::CopyFailedText(
                              "Diese Programmdateien konnten nicht auf diesen PC kopiert werden:\n  orbgui.dll (")))
                << run.boxes[0].text;
            EXPECT_NE(std::string::npos, run.boxes[0].text.find("\nBitte beenden Sie Orbana Software auf diesem PC"));
            EXPECT_EQ(kBoxCaption, run.boxes[0].caption);
            EXPECT_TRUE(FileHolds(Host() + "\\orbkernel.dll", "program file orbkernel.dll"));
        }
        // The host's copy is the earlier one, whole; the drive's is untouched.
        const std::string host = FileBytes(Host() + "\\orbgui.dll");
        EXPECT_TRUE(host == "program file orbgui.dll" || host.compare(0, 15, "new orbgui.dll ") == 0) << host;
        EXPECT_TRUE(FileHolds(Exec() + "\\orbgui.dll", std::string("new orbgui.dll ") + c.name));
        const LauncherRun next = LaunchU3("-u3hostconfig");
        EXPECT_TRUE(next.boxes.empty());
        EXPECT_TRUE(FileHolds(Host() + "\\orbgui.dll", std::string("new orbgui.dll ") + c.name));
    }
}

TEST_F(LockedFiles, KernelDataAndSnapshotDuringTheStop)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    WriteApplicationSettings("alt", 2, 5);
    LaunchU3("-u3appstop");
    const std::string oldSnapshot = FileBytes(Snapshot());
    const FileMap oldKernel = ReadTree(Data() + "\\hbkernel");
    WriteApplicationSettings("neu", 4, 10);
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\bpd\\neu.bpd", "new bpd"));
    const hostops::RegTree settings = Settings();

    struct Case { const char* name; std::string file; bool snapshotKept; bool kernelKept; };
    const Case cases[] = {
        {"kernel file on the host", Host() + "\\hbkernel\\bpd\\customer.bpd", false, true},
        // Its bytes are the same in both sets; held, its put waits for the next run.
        {"kernel file on the drive", Data() + "\\hbkernel\\bpd\\customer.bpd", false, false},
        {"snapshot on the drive", Snapshot(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), oldSnapshot));
        ASSERT_TRUE(WriteTree(Data() + "\\hbkernel", oldKernel));
        ForgetSessionRecord();
        {
            CLockedFile locked(c.file);
            ASSERT_TRUE(locked.Held());
            const LauncherRun run = LaunchU3("-u3appstop");
            // Only a host file held past every retry keeps the kernel data from
            // being saved, and that is said; a held drive file is replaced by the
            // next run (the redo list), a held snapshot kept beside (reg.new).
            if (c.kernelKept) {
                ASSERT_EQ(1u, run.boxes.size());
                EXPECT_NE(std::string::npos, run.boxes[0].text.find("HBCI-Daten konnten nicht")) << run.boxes[0].text;
            } else {
                EXPECT_TRUE(run.boxes.empty());
            }
        }
        if (c.snapshotKept)
            EXPECT_EQ(Describe(oldSnapshot), Describe(FileBytes(Snapshot())));
        else
            EXPECT_NE(Describe(oldSnapshot), Describe(FileBytes(Snapshot())));
        const FileMap kernel = ReadTree(Data() + "\\hbkernel");
        // The drive's kernel data are whole: the old set, or the new one.
        if (c.kernelKept)
            EXPECT_EQ(Describe(oldKernel), Describe(kernel));
        else
            EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\neu.bpd", "new bpd") &&
                        FileHolds(Data() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd") &&
                        FileHolds(Data() + "\\hbkernel\\upd\\customer.upd", "customer upd"))
                << Describe(kernel);
        FileMap data = ReadTree(Data());
        for (const auto& entry : data)
            EXPECT_EQ(std::string::npos, entry.first.find("reg.xm~")) << entry.first;
    }

    // Free again: the next stop saves everything, and it reads back.
    ForgetSessionRecord();
    LaunchU3("-u3appstop");
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\neu.bpd", "new bpd"));
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));
    LaunchU3("-u3hostcleanup");
    LaunchU3("-u3hostconfig");
    EXPECT_EQ(settings, Settings());
}

TEST_F(LockedFiles, SnapshotDuringTheHostConfiguration)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    WriteApplicationSettings("konto", 2, 5);
    const hostops::RegTree settings = Settings();
    LaunchU3("-u3appstop");
    LaunchU3("-u3hostcleanup");
    const std::string snapshot = FileBytes(Snapshot());
    {
        CLockedFile locked(Snapshot());
        ASSERT_TRUE(locked.Held());
        const LauncherRun run = LaunchU3("-u3hostconfig");
        // The customer hears why the settings are missing, which file, and what to do.
        ASSERT_EQ(1u, run.boxes.size());
        EXPECT_EQ(0u, run.boxes[0].text.find("Ihre gespeicherten Einstellungen konnten nicht gelesen werden, weil ein "
                                             "anderes Programm die Datei geöffnet hält:\n" + Snapshot() + "\n"))
            << run.boxes[0].text;
        EXPECT_NE(std::string::npos, run.boxes[0].text.find("Es ist nichts verloren")) << run.boxes[0].text;
        // Unreadable: the key holds the launcher's own values only.
        EXPECT_EQ("1", hostops::ReadStringValues(hostops::kSettingsKey)["IsMobileVersion"]);
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, std::string(hostops::kSettingsKey) + "\\Konten"));
    }
    EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));
    LaunchU3("-u3hostconfig");
    EXPECT_EQ(settings, Settings());
}

}  // namespace
}  // namespace faults
