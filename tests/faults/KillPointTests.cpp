// The launcher ended at many points of an application stop: the snapshot on
// the drive is always the complete old file or the complete new one, the
// kernel data a whole set, and the next stop writes everything.
// ORB_FAULT_KILL_POINTS sets the number of points (tests/faults/kill-sweep.sh
// runs many).
#include "FaultSupport.h"

#include <cstdlib>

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
    // Size of the file the export writes before reg.xml is replaced, or -1.
    long long TemporarySize() const
    {
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((Data() + "\\reg*").c_str(), &entry);
        long long size = -1;
        if (find == INVALID_HANDLE_VALUE)
            return size;
        do {
            // The export's temporary file; reg.old, the kept generation, is no leftover.
            if (lstrcmpiA(entry.cFileName, "reg.xm~") == 0)
                size = (static_cast<long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        } while (FindNextFileA(find, &entry));
        FindClose(find);
        return size;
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
    const DWORD saveTime = saveBegan ? GetTickCount() - saveBegan : 500;
    const std::string newSnapshot = FileBytes(Snapshot());
    const FileMap newKernel = ReadTree(kernel);
    ASSERT_NE(oldSnapshot, newSnapshot);

    int points = 8;
    if (const char* text = std::getenv("ORB_FAULT_KILL_POINTS"))
        points = std::max(2, std::atoi(text));
    int keptOld = 0, tookNew = 0, killed = 0;
    for (int point = 0; point < points; ++point) {
        // Even points: once the temporary file holds so many bytes; odd points:
        // so long after the save began (up to the end of the kernel data copy).
        const bool bySize = point % 2 == 0;
        const long long bytes = 1 + static_cast<long long>(point / 2) * static_cast<long long>(newSnapshot.size()) /
                                        std::max(1, points / 2);
        // Spread over the whole stop, the rename and the kernel data copy included.
        const DWORD delay =
            static_cast<DWORD>(static_cast<long long>(point / 2) * saveTime * 5 / 4 / std::max(1, points / 2 - 1));
        SCOPED_TRACE(bySize ? "after " + std::to_string(bytes) + " bytes" : "after " + std::to_string(delay) + " ms");
        ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), oldSnapshot));
        ASSERT_TRUE(WriteTree(kernel, oldKernel));

        DWORD began = 0;
        RunHooks hooks;
        hooks.onTick = [&](const std::vector<std::string>& trace) {
            if (bySize)
                return TemporarySize() >= bytes;
            if (!began && SaveBegan(trace))
                began = GetTickCount();
            return began != 0 && GetTickCount() - began >= delay;
        };
        const FaultRun run = LaunchWith("-u3appstop", U3Environment(), hooks);
        killed += run.killed ? 1 : 0;

        const std::string snapshot = FileBytes(Snapshot());
        EXPECT_TRUE(snapshot == oldSnapshot || snapshot == newSnapshot) << Describe(snapshot);
        keptOld += snapshot == oldSnapshot ? 1 : 0;
        tookNew += snapshot == newSnapshot ? 1 : 0;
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
    }
    std::printf("kill points: %d (stop takes %lu ms), killed mid-stop: %d, old snapshot kept: %d, new snapshot "
                "complete: %d\n", points, static_cast<unsigned long>(saveTime), killed, keptOld, tookNew);
    EXPECT_GT(killed, 0);

    // The next stop writes everything and leaves nothing of the cut runs.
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
