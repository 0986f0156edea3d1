// The launcher ended at many points of an application stop: the snapshot on
// the drive is always the complete old file or the complete new one, the
// kernel data a whole set, and the next stop writes everything. Every point
// must really cut the stop: a run that ends before its point fails the case.
// ORB_FAULT_KILL_POINTS sets the number of points (tests/faults/kill-sweep.sh
// runs many).
#include "FaultSupport.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace faults {
namespace {

using testsupport::ReadFileBytes;

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    return ReadFileBytes(path, bytes) ? bytes : std::string("<missing>");
}

const char* const kKernelFolders[] = {"bpd", "upd", "bpk", "ptsec"};

class KillPoints : public CFaultTest {
protected:
    // Size of the image being written, or -1: the export staged in the host's
    // temporary folder, then its copy onto the drive (reg.xm-, committed as
    // reg.xm~); reg.old, the kept generation, is no leftover.
    long long TemporarySize() const
    {
        long long size = -1;
        const std::pair<std::string, std::string> places[] = {{Tmp(), "orb*.tmp"}, {Data(), "reg.xm*"}};
        for (const auto& place : places) {
            WIN32_FIND_DATAA entry;
            HANDLE find = FindFirstFileA((place.first + "\\" + place.second).c_str(), &entry);
            if (find == INVALID_HANDLE_VALUE)
                continue;
            do {
                size = std::max(size, (static_cast<long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow);
            } while (FindNextFileA(find, &entry));
            FindClose(find);
        }
        return size;
    }

    // A run that writes nothing on the drive: like every run, it first finishes
    // or undoes what a cut run left (here an update into a host folder).
    void RecoverDrive()
    {
        CreateDirectoryA(Local("update").c_str(), nullptr);
        const LauncherRun run = LaunchU3("-update:" + Local("update") + "\\");
        EXPECT_TRUE(run.finished);
        EXPECT_TRUE(run.boxes.empty());
    }

    static bool SaveBegan(const std::vector<std::string>& trace)
    {
        for (const std::string& line : trace) {
            if (line.find("op SaveRegistryToDevice") == 0)
                return true;
        }
        return false;
    }
};

TEST_F(KillPoints, SnapshotIsAlwaysTheOldOrTheNewFile)
{
    FillDrive();
    LaunchU3("-u3hostconfig");
    WriteApplicationSettings("alt", 2, 10);
    LaunchU3("-u3appstop");
    const std::string oldSnapshot = FileBytes(Snapshot());
    const std::string kernel = Data() + "\\hbkernel";
    const FileMap oldKernel = ReadTree(kernel);
    // Where a swap of kernel folders keeps the replaced ones, and builds the new ones.
    const std::string retiredKernel = Data() + "\\hbkerne_";
    const std::string stagingKernel = Data() + "\\hbkerne~";

    // A big settings key, so that the export takes a while, and new kernel data.
    WriteApplicationSettings("neu", 60, 40);
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\bpd\\customer.bpd", Bytes("bpd", 300000)));
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\upd\\neu.upd", Bytes("upd", 300000)));
    ASSERT_TRUE(testsupport::WriteFileBytes(Host() + "\\hbkernel\\bpk\\neu.bpk", Bytes("bpk", 300000)));
    const hostops::RegTree settings = Settings();

    // The new state, and how long its save takes.
    DWORD saveBegan = 0;
    RunHooks timing;
    timing.onTick = [&](const std::vector<std::string>& trace) {
        if (!saveBegan && SaveBegan(trace))
            saveBegan = GetTickCount();
        return false;
    };
    const FaultRun full = LaunchWith("-u3appstop", U3Environment(), timing);
    ASSERT_TRUE(full.run.finished);
    ASSERT_TRUE(Finished(full.run.trace));
    ASSERT_NE(0u, saveBegan) << "the save was never seen under way";
    DWORD saveTime = GetTickCount() - saveBegan;
    const std::string newSnapshot = FileBytes(Snapshot());
    const FileMap newKernel = ReadTree(kernel);
    ASSERT_NE(oldSnapshot, newSnapshot);

    int points = 8;
    if (const char* text = std::getenv("ORB_FAULT_KILL_POINTS"))
        points = std::max(2, std::atoi(text));
    const int perKind = std::max(1, points / 2);
    int keptOld = 0, tookNew = 0, killed = 0;
    for (int point = 0; point < points; ++point) {
        // Even points: once the temporary file holds so many bytes (1, then
        // steps of the new file's size); odd points: so long after the save
        // began, in steps of the whole stop (snapshot, rename, kernel data).
        const bool bySize = point % 2 == 0;
        const int step = point / 2;
        const long long bytes = 1 + static_cast<long long>(step) * static_cast<long long>(newSnapshot.size()) / perKind;
        SCOPED_TRACE(bySize ? "after " + std::to_string(bytes) + " bytes"
                            : "after " + std::to_string(step) + "/" + std::to_string(perKind) + " of the stop");
        // A point can be missed: a run quicker than the measured one ends before
        // its time, a poll comes after the temporary file was renamed. Each run
        // is checked all the same; the point is aimed at again (at the time the
        // quicker run took) three times at most.
        bool cut = false;
        for (int attempt = 0; attempt < 3 && !cut; ++attempt) {
            ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), oldSnapshot));
            ASSERT_TRUE(WriteTree(kernel, oldKernel));
            ForgetSessionRecord();
            const DWORD delay = static_cast<DWORD>(static_cast<long long>(step) * saveTime / perKind);
            DWORD began = 0;
            long long sizeAtKill = -1;
            RunHooks hooks;
            hooks.onTick = [&](const std::vector<std::string>& trace) {
                if (!began && SaveBegan(trace))
                    began = GetTickCount();
                if (bySize) {
                    sizeAtKill = TemporarySize();
                    return sizeAtKill >= bytes;
                }
                return began != 0 && GetTickCount() - began >= delay;
            };
            const FaultRun run = LaunchWith("-u3appstop", U3Environment(), hooks);
            // The stop was cut: ended from outside before its last step. Ended
            // after it, or not at all, the point was missed.
            cut = run.killed && run.exitCode == kKillCode && !Finished(run.run.trace);
            if (bySize && cut) {
                EXPECT_GE(sizeAtKill, bytes);
            }
            if (!cut && began)
                saveTime = std::min(saveTime, GetTickCount() - began);
            // What the next run finds, whatever it is to do.
            RecoverDrive();

            const std::string snapshot = FileBytes(Snapshot());
            EXPECT_TRUE(snapshot == oldSnapshot || snapshot == newSnapshot) << Describe(snapshot);
            // Each kernel folder is whole: old or new, or the old one set aside by a
            // swap that the next stop takes back.
            for (const char* folder : kKernelFolders) {
                SCOPED_TRACE(folder);
                FileMap now, before, after, retired;
                const std::string prefix = std::string(folder) + "\\";
                if (!Missing(kernel + "\\" + folder))
                    now[prefix] = std::string();
                for (const auto& entry : ReadTree(kernel + "\\" + folder))
                    now[prefix + entry.first] = entry.second;
                if (!Missing(retiredKernel + "\\" + folder))
                    retired[prefix] = std::string();
                for (const auto& entry : ReadTree(retiredKernel + "\\" + folder))
                    retired[prefix + entry.first] = entry.second;
                for (const auto& entry : oldKernel)
                    if (entry.first.compare(0, prefix.size(), prefix) == 0)
                        before[entry.first] = entry.second;
                for (const auto& entry : newKernel)
                    if (entry.first.compare(0, prefix.size(), prefix) == 0)
                        after[entry.first] = entry.second;
                const bool whole = now == before || now == after ||
                                   (Missing(kernel + "\\" + folder) && retired == before);
                EXPECT_TRUE(whole) << Describe(now);
            }
            if (!cut)
                continue;
            ++killed;
            keptOld += snapshot == oldSnapshot ? 1 : 0;
            tookNew += snapshot == newSnapshot ? 1 : 0;
        }
        if (bySize) {
            EXPECT_TRUE(cut) << "the temporary snapshot never held " << bytes << " bytes while the stop ran, "
                             << "in three runs";
        } else {
            EXPECT_TRUE(cut) << "the stop ended before the point in three runs (it took " << saveTime << " ms)";
        }
    }
    std::printf("kill points: %d (stop takes %lu ms), killed mid-stop: %d, old snapshot kept: %d, new snapshot "
                "complete: %d\n", points, static_cast<unsigned long>(saveTime), killed, keptOld, tookNew);
    EXPECT_EQ(points, killed);

    // The next stop writes everything and leaves nothing of the cut runs.
    ForgetSessionRecord();
    LaunchU3("-u3appstop");
    EXPECT_EQ(Describe(newSnapshot), Describe(FileBytes(Snapshot())));
    EXPECT_EQ(Describe(newKernel), Describe(ReadTree(kernel)));
    EXPECT_TRUE(Missing(retiredKernel));
    EXPECT_TRUE(Missing(stagingKernel));
    EXPECT_EQ(-1, TemporarySize());
    // And it reads back.
    LaunchU3("-u3hostcleanup");
    LaunchU3("-u3hostconfig");
    EXPECT_EQ(settings, Settings());
}

}  // namespace
}  // namespace faults
