// The drive letter goes away while the launcher works: the run ends without a
// crash or a hang, the host stays cleanable, and once the drive is back the
// next normal run puts everything right. Each case shows that the letter was
// gone while the launcher was at the intended step and that it went on from
// there without the drive.
#include "FaultSupport.h"

#include <algorithm>

#include "common/ProcessRun.h"

namespace faults {
namespace {

using faults::FileBytes;

using hostops::FileHolds;
using hostops::kCopyFailedText;

bool Holds(const std::vector<std::string>& trace, const std::string& line)
{
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

class PulledDrive : public CFaultTest {
protected:
    // The drive's letter as this process sees it.
    bool DriveGone() const { return Missing(Drive() + "\\"); }

    // After a clean-up the host holds nothing of the launcher's but the kernel
    // data it was told to keep.
    void ExpectHostClean(bool kernelGone)
    {
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, hostops::kSettingsKey));
        EXPECT_EQ(std::vector<bool>({false, false, false}), DataSourcesPresent());
        for (const std::string& name : ProgramFiles())
            EXPECT_TRUE(Missing(Host() + "\\" + name)) << name;
        EXPECT_EQ(kernelGone, Missing(Host() + "\\hbkernel"));
        for (const char* folder : {"\\temp", "\\database"})
            EXPECT_TRUE(Missing(Host() + folder)) << folder;
        EXPECT_TRUE(Missing(Tmp() + "\\CatClient"));
    }
};

TEST_F(PulledDrive, DuringTheHostConfiguration)
{
    // A missing program file holds the run at the box that names it, after the
    // program files, while the drive goes.
    FillDrive({"mfc42.dll"});
    bool goneInBox = false;
    RunHooks hooks;
    hooks.onBox = [&](int index, const SeenBox&) {
        if (index == 0) {
            EXPECT_TRUE(DriveRequest("pull"));
            goneInBox = DriveGone();
        }
    };
    const FaultRun pulled = LaunchWith("-u3hostconfig", U3Environment(), hooks);
    EXPECT_TRUE(pulled.run.finished);
    EXPECT_FALSE(IsCrashCode(pulled.exitCode)) << std::hex << pulled.exitCode;
    // The letter went while the launcher waited in its box after the program
    // files, and stayed away for the steps after them.
    EXPECT_TRUE(goneInBox) << "the drive letter was still there";
    EXPECT_TRUE(DriveGone());
    for (const char* step : {"op CopyHbciKernelToHost", "op SetupDataSources", "op CopyDocuments"})
        EXPECT_TRUE(Holds(pulled.run.trace, step)) << step;
    // mfc42.dll, named in the one box; the files after it were copied.
    ASSERT_LE(1u, pulled.run.boxes.size());
    EXPECT_EQ(0u, pulled.run.boxes[0].text.find(
                      hostops::CopyFailedText("Diese Programmdateien fehlen auf dem mobilen Laufwerk:\n  mfc42.dll\n")))
        << pulled.run.boxes[0].text;
    EXPECT_TRUE(FileHolds(Host() + "\\mfc100.dll", "program file mfc100.dll"));
    EXPECT_TRUE(FileHolds(Host() + "\\msvcrt.dll", "program file msvcrt.dll"));
    EXPECT_TRUE(Missing(Host() + "\\mfc42.dll"));

    // Clean-up with the drive still gone: what the drive may lack (the settings
    // key, the host's kernel data) stays on the PC, with one box; everything
    // else goes.
    const FaultRun cleanup = LaunchWith("-u3hostcleanup", U3Environment(), RunHooks());
    EXPECT_TRUE(cleanup.run.finished);
    ASSERT_EQ(1u, cleanup.run.boxes.size());
    EXPECT_NE(std::string::npos, cleanup.run.boxes[0].text.find("nicht mehr erreichbar")) << cleanup.run.boxes[0].text;
    ExpectHostClean(false);

    // Back again, the next configuration is whole.
    ASSERT_TRUE(DriveRequest("plug"));
    ASSERT_TRUE(testsupport::WriteFileBytes(Exec() + "\\mfc42.dll", "program file mfc42.dll"));
    // The kept key and kernel data held nothing the drive lacks: dropped without a word.
    const LauncherRun next = LaunchU3("-u3hostconfig");
    EXPECT_TRUE(next.boxes.empty());
    EXPECT_TRUE(Missing(Data() + "\\hbkept1"));
    for (const std::string& name : ProgramFiles())
        EXPECT_TRUE(FileHolds(Host() + "\\" + name, "program file " + name)) << name;
    EXPECT_EQ(std::vector<bool>({true, true, true}), DataSourcesPresent());
}

TEST_F(PulledDrive, DuringTheApplicationStop)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    WriteApplicationSettings("alt", 2, 10);
    const hostops::RegTree oldSettings = Settings();
    LaunchU3("-u3appstop");
    const std::string oldSnapshot = FileBytes(Snapshot());
    const FileMap oldKernel = ReadTree(Data() + "\\hbkernel");
    WriteApplicationSettings("neu", 40, 40);
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\bpd\\customer.bpd", Bytes("bpd", 300000)));
    LaunchU3("-u3appstop");
    const std::string newSnapshot = FileBytes(Snapshot());
    const FileMap newKernel = ReadTree(Data() + "\\hbkernel");
    ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), oldSnapshot));
    ASSERT_TRUE(WriteTree(Data() + "\\hbkernel", oldKernel));
    // Put back by hand, the drive's files are not what the session saved last:
    // without the record, each stop saves the session again, as on a host that
    // knows nothing of it.
    ForgetSessionRecord();

    // The drive goes when the snapshot is being written, and when the kernel
    // data are being copied: the launcher is held still once its trace shows
    // the step begun and not yet ended, the letter is taken away, and it goes on.
    // A file the step must read is held open until then, so that the step
    // waits (the launcher retries a file in use) however fast it would be.
    struct Step { const char* begins; const char* ends; std::string held; };
    const Step steps[] = {{"op SaveRegistryToDevice", "progress 30", Snapshot()},
                          {"op CopyHbciKernelToDevice", "progress 80", Host() + "\\hbkernel\\bpd\\customer.bpd"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.begins);
        bool pulledOut = false, inStep = false;
        size_t linesAtPull = 0;
        CLockedFile held(step.held);
        ASSERT_TRUE(held.Held()) << step.held;
        RunHooks hooks;
        hooks.onTickWithLauncher = [&](const std::vector<std::string>& trace, CLauncherProcess& launcher) {
            if (pulledOut || !Holds(trace, step.begins))
                return false;
            pulledOut = true;
            EXPECT_TRUE(launcher.Hold());
            // Free again before the drive goes (an open file keeps it mounted);
            // the held launcher cannot read it before it goes on.
            held.Release();
            EXPECT_TRUE(DriveRequest("pull"));
            // Read again with the launcher held: the step had not ended when the
            // letter went, and the launcher still ran.
            const std::vector<std::string> held = testsupport::ReadLines(Local("trace.txt"));
            inStep = DriveGone() && launcher.Running() && !Holds(held, step.ends);
            linesAtPull = held.size();
            return false;
        };
        const FaultRun run = LaunchWith("-u3appstop", U3Environment(), hooks);
        EXPECT_TRUE(run.run.finished);
        EXPECT_TRUE(pulledOut) << "the step never showed in the trace";
        EXPECT_TRUE(inStep) << "the drive letter did not go while the launcher was at the step";
        // The launcher went on with the drive gone, to its end.
        EXPECT_GT(run.run.trace.size(), linesAtPull);
        EXPECT_TRUE(Finished(run.run.trace));
        EXPECT_TRUE(DriveGone());
        EXPECT_FALSE(IsCrashCode(run.exitCode)) << std::hex << run.exitCode;
        // What could not be saved with the drive gone is said, nothing else.
        EXPECT_FALSE(run.run.boxes.empty());
        for (const SeenBox& box : run.run.boxes)
            EXPECT_NE(std::string::npos, box.text.find("konnten nicht auf dem mobilen Laufwerk gesichert werden"))
                << box.text;
        ASSERT_TRUE(DriveRequest("plug"));
        const std::string snapshot = FileBytes(Snapshot());
        EXPECT_TRUE(snapshot == oldSnapshot || snapshot == newSnapshot) << Describe(snapshot);
        const FileMap kernel = ReadTree(Data() + "\\hbkernel");
        EXPECT_TRUE(kernel == oldKernel || kernel == newKernel) << Describe(kernel);
        ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), oldSnapshot));
        ASSERT_TRUE(WriteTree(Data() + "\\hbkernel", oldKernel));
        ForgetSessionRecord();
    }

    // A session on the drive's own record whose drive goes before the stop: the
    // stop says so and records it, the clean-up keeps the session on the host
    // (the settings key parked, the kernel data where they are; one box), and
    // everything else goes.
    LaunchU3("-u3hostconfig");
    WriteApplicationSettings("neu", 40, 40);
    const hostops::RegTree newSettings = Settings();
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\bpd\\customer.bpd", Bytes("bpd", 300000)));
    ASSERT_TRUE(DriveRequest("pull"));
    const FaultRun failed = LaunchWith("-u3appstop", U3Environment(), RunHooks());
    EXPECT_FALSE(failed.run.boxes.empty());
    const FaultRun cleanup = LaunchWith("-u3hostcleanup", U3Environment(), RunHooks());
    EXPECT_TRUE(cleanup.run.finished);
    EXPECT_EQ(1u, cleanup.run.boxes.size());
    EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, hostops::kSettingsKey));
    EXPECT_EQ(std::vector<bool>({false, false, false}), DataSourcesPresent());
    EXPECT_TRUE(FileHolds(Host() + "\\hbkernel\\bpd\\customer.bpd", Bytes("bpd", 300000)));
    for (const char* folder : {"\\temp", "\\database"})
        EXPECT_TRUE(Missing(Host() + folder)) << folder;
    ASSERT_TRUE(DriveRequest("plug"));

    // Back again: the next configuration carries the kept kernel data onto the
    // drive (its set is the one they came from) before it copies anything, and
    // the parked session, which began on the reg.xml still there, becomes reg.xml.
    LaunchU3("-u3hostconfig");
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\bpd\\customer.bpd", Bytes("bpd", 300000)));
    EXPECT_TRUE(FileHolds(Host() + "\\hbkernel\\bpd\\customer.bpd", Bytes("bpd", 300000)));
    EXPECT_EQ(newSettings, Settings());
    EXPECT_EQ(Describe(oldSnapshot), Describe(FileBytes(Data() + "\\reg.old")));
}

}  // namespace
}  // namespace faults
