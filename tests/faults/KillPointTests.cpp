// The launcher ended at many points of an application stop: the snapshot on
// the drive is always the complete old file or the complete new one, the
// kernel data a whole set, and the next stop writes everything. Every point
// must really cut the stop: a run that ends before its point fails the case.
// ORB_FAULT_KILL_POINTS sets the number of points (tests/faults/kill-sweep.sh
// runs many).
#include "FaultSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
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

// The launcher's own record of the session on the host.
const char kRecordKey[] = "Software\\Orbana_MV_Launcher";

// Makes HKCU\subKey hold exactly the tree (as ReadRegTree gives it).
void WriteRegTree(const std::string& subKey, const hostops::RegTree& tree)
{
    RegDeleteTreeA(HKEY_CURRENT_USER, subKey.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, subKey.c_str());
    for (const auto& entry : tree) {
        const size_t bar = entry.first.find('|');
        std::string path = entry.first.substr(0, bar);
        if (!path.empty() && path.back() == '\\')
            path.pop_back();
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (path.empty() ? subKey : subKey + "\\" + path).c_str(),
                                                 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        if (bar != std::string::npos)
            RegSetValueExA(key, entry.first.substr(bar + 1).c_str(), 0, entry.second.type,
                           reinterpret_cast<const BYTE*>(entry.second.bytes.data()),
                           static_cast<DWORD>(entry.second.bytes.size()));
        RegCloseKey(key);
    }
}

struct CKernelSession;

class KillPoints : public CFaultTest {
protected:
    // A drive filled and configured with a session's kernel data (see
    // KernelSession), and the host's sub-folders as the session left them.
    void ConfigureKernelSession(int nested, size_t large, CKernelSession& session);

    // Size of the image being written, or -1: the export staged in the host's
    // temporary folder, then its copy onto the drive (reg.xm-, committed as
    // reg.xm~); reg.old, the kept generation, is no leftover.
    long long TemporarySize() const
    {
        long long size = -1;
        const std::pair<std::string, std::string> places[] = {
            {Tmp(), "orb*.tm?"}, {Data(), "reg.xm-"}, {Data(), "reg.xm~"}, {Data(), "reg.xb~"}};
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
    // Each run starts from the same session: the host's record of it goes back
    // with the drive's files, or the keeper rightly takes the old reg.xml put
    // back for a snapshot changed since the session began, and keeps the
    // session beside it.
    hostops::RegTree record;
    ASSERT_TRUE(hostops::ReadRegTree(kRecordKey, record));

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
    // The kernel file that stop replaced, one generation back: every cut run
    // leaves it so, renewed with the same bytes or not touched.
    const std::string generation = Data() + "\\hbkerne-";
    const FileMap oldGeneration = ReadTree(generation);
    ASSERT_EQ(Describe(oldKernel.at("bpd\\customer.bpd")), Describe(FileBytes(generation + "\\bpd\\customer.bpd")));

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
            WriteRegTree(kRecordKey, record);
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
            EXPECT_EQ(Describe(oldGeneration), Describe(ReadTree(generation)));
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

// The kernel data of one session: the drive's set before it, and the host's
// after it. In each of bpd, upd and bpk files are kept, changed (one in each of
// many nested folders, so that the staging has many folders to remove), deleted
// (a nested folder too), added (in a new nested folder too), and a large one
// changed and one added; ptsec differs on the host and must stay as it is.
struct CKernelSession {
    FileMap drive;
    FileMap host;
};

CKernelSession KernelSession(int nested, size_t large)
{
    CKernelSession session;
    for (const std::string folder : {"bpd", "upd", "bpk"}) {
        const std::string in = folder + "\\", ext = "." + folder;
        auto both = [&](const std::string& name, const std::string& bytes) {
            session.drive[in + name] = bytes;
            session.host[in + name] = bytes;
        };
        both("", std::string());
        for (int i = 0; i < 20; ++i)
            both("bleibt" + std::to_string(i) + ext, Bytes(in + "bleibt" + std::to_string(i), 1000));
        for (int i = 0; i < nested; ++i) {
            const std::string sub = "n" + std::to_string(100 + i) + "\\";
            both(sub, std::string());
            session.drive[in + sub + "konto" + ext] = Bytes(in + sub + "alt", 1500);
            session.host[in + sub + "konto" + ext] = Bytes(in + sub + "neu", 1600);
            both(sub + "gleich" + ext, Bytes(in + sub + "gleich", 700));
        }
        for (int i = 0; i < nested; ++i)
            session.drive[in + "weg" + std::to_string(i) + ext] = Bytes(in + "weg" + std::to_string(i), 800);
        session.drive[in + "alt\\"] = std::string();
        session.drive[in + "alt\\tief\\"] = std::string();
        session.drive[in + "alt\\tief\\weg" + ext] = Bytes(in + "alt tief", 900);
        for (int i = 0; i < 20; ++i)
            session.host[in + "neu" + std::to_string(i) + ext] = Bytes(in + "neu" + std::to_string(i), 1200);
        session.host[in + "neu\\"] = std::string();
        session.host[in + "neu\\tief\\"] = std::string();
        session.host[in + "neu\\tief\\konto" + ext] = Bytes(in + "neu tief", 1100);
        session.drive[in + "gross" + ext] = Bytes(in + "gross alt", large);
        session.host[in + "gross" + ext] = Bytes(in + "gross neu", large);
        session.host[in + "riesig" + ext] = Bytes(in + "riesig", large);
    }
    session.drive["ptsec\\"] = session.host["ptsec\\"] = std::string();
    session.drive["ptsec\\geheim.sec"] = "auf dem Laufwerk";
    session.host["ptsec\\geheim.sec"] = "auf dem Rechner";
    return session;
}

// The host configuration gives the host the program folder's default kernel
// files under the drive's: the drive's bpk has held them since its first stop.
void AddDefaults(CKernelSession& session, const std::string& defaultKernel)
{
    for (const auto& entry : ReadTree(defaultKernel + "\\bpk"))
        session.drive["bpk\\" + entry.first] = session.host["bpk\\" + entry.first] = entry.second;
}

// The entries of one sub-folder ("bpd\\..."), the folder itself included.
FileMap Part(const FileMap& files, const std::string& folder)
{
    FileMap part;
    const std::string prefix = folder + "\\";
    for (const auto& entry : files)
        if (entry.first.compare(0, prefix.size(), prefix) == 0)
            part.insert(entry);
    return part;
}

// The same relative to the sub-folder, without the folder itself.
FileMap Within(const FileMap& files, const std::string& folder)
{
    FileMap within;
    for (const auto& entry : Part(files, folder)) {
        if (entry.first.size() > folder.size() + 1)
            within[entry.first.substr(folder.size() + 1)] = entry.second;
    }
    return within;
}

void KillPoints::ConfigureKernelSession(int nested, size_t large, CKernelSession& session)
{
    FillDrive();
    session = KernelSession(nested, large);
    AddDefaults(session, Exec() + "\\hbkernel");
    ASSERT_TRUE(WriteTree(Data() + "\\hbkernel", session.drive));
    ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
    for (const char* folder : {"bpd", "upd", "bpk", "ptsec"}) {
        ASSERT_TRUE(WriteTree(Host() + "\\hbkernel\\" + folder, Within(session.host, folder))) << folder;
    }
}

// What the full copy leaves on the drive: bpd and upd emptied and copied, bpk
// copied over the drive's, ptsec left alone.
FileMap FullCopy(const FileMap& drive, const FileMap& host)
{
    FileMap result = Part(drive, "bpk");
    for (const auto& entry : Part(host, "bpk"))
        result[entry.first] = entry.second;
    for (const char* folder : {"bpd", "upd"})
        for (const auto& entry : Part(host, folder))
            result.insert(entry);
    for (const auto& entry : Part(drive, "ptsec"))
        result.insert(entry);
    return result;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The files the replacement puts in place, in its order: sub-folder by
// sub-folder, by name regardless of case.
std::vector<std::string> Puts(const FileMap& drive, const FileMap& expected)
{
    std::vector<std::string> puts;
    for (const char* folder : {"bpd", "upd", "bpk"}) {
        std::map<std::string, std::string> byKey;
        for (const auto& entry : Part(expected, folder)) {
            const auto there = drive.find(entry.first);
            if (entry.first.back() != '\\' && (there == drive.end() || there->second != entry.second))
                byKey[Upper(entry.first)] = entry.first;
        }
        for (const auto& entry : byKey)
            puts.push_back(entry.second);
    }
    return puts;
}

// The files of a tree, its folders left out (a generation's folders stay
// where a file left them).
FileMap FilesOf(const FileMap& tree)
{
    FileMap files;
    for (const auto& entry : tree) {
        if (entry.first.back() != '\\')
            files.insert(entry);
    }
    return files;
}

// The generation a replacement from drive to expected leaves: the older one,
// and over it the drive's bytes of every file it replaced or deleted.
FileMap GenerationAfter(const FileMap& older, const FileMap& drive, const FileMap& expected)
{
    FileMap generation = FilesOf(older);
    for (const char* folder : {"bpd", "upd", "bpk"}) {
        for (const auto& entry : FilesOf(Part(drive, folder))) {
            const auto now = expected.find(entry.first);
            if (now == expected.end() || now->second != entry.second)
                generation[entry.first] = entry.second;
        }
    }
    return generation;
}

// Where a replacement stands, as seen on the drive from outside.
enum class CReplacementStep {
    None,              // no staging folder
    Staging,           // staging, no redo list, nothing in place
    Committed,         // redo list whole, no staged file in place yet
    KeptAside,         // redo list, the first put's file in the generation, its new one not yet in place
    Putting,           // redo list, the first staged file in place, not the last
    CarriedOut,        // redo list, the last staged file in place
    RemovingStaging,   // staging without a redo list, the last staged file in place
};

const char* StepName(CReplacementStep step)
{
    switch (step) {
    case CReplacementStep::None: return "no staging";
    case CReplacementStep::Staging: return "staging files";
    case CReplacementStep::Committed: return "redo list committed";
    case CReplacementStep::KeptAside: return "first replaced file in the generation, its successor not in place";
    case CReplacementStep::Putting: return "first staged file put in place";
    case CReplacementStep::CarriedOut: return "carried out";
    case CReplacementStep::RemovingStaging: return "removing staging";
    }
    return "?";
}

// The redo list, read with every sharing allowed: the launcher may delete it
// while the test reads.
bool ReadRedo(const std::string& staging, std::string& redo)
{
    return ReadFileBytes(staging + "\\redo", redo, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

// Where the replacement stands is read from the staging folder while the
// launcher puts files in place: a target the test held open for a look could
// not be replaced (a file that is open is never replaced), and that put would
// be left to the next run.
class CReplacementWatch {
public:
    CReplacementWatch(const std::string& kernel, const FileMap& expected, const std::vector<std::string>& puts)
        : m_kernel(kernel), m_staging(kernel.substr(0, kernel.size() - 1) + "~"),
          m_first(puts.front()), m_last(puts.back()), m_lastBytes(expected.at(puts.back()))
    {
    }

    CReplacementStep Now() const
    {
        if (Missing(m_staging))
            return CReplacementStep::None;
        std::string redo;
        // A list still being written counts as not there: the launcher writes it whole, then flushes.
        if (ReadRedo(m_staging, redo) && redo.find("\r\nend ") != std::string::npos) {
            if (Missing(m_staging + "\\" + m_last))
                return CReplacementStep::CarriedOut;
            if (Missing(m_staging + "\\" + m_first))
                return CReplacementStep::Putting;
            return Missing(m_kernel + "\\" + m_first) ? CReplacementStep::KeptAside : CReplacementStep::Committed;
        }
        // Without a whole list nothing is put in place, or everything is.
        return FileBytes(m_kernel + "\\" + m_last) == m_lastBytes ? CReplacementStep::RemovingStaging
                                                                  : CReplacementStep::Staging;
    }

    // The redo list names the puts in the order the test expects.
    std::string RedoPuts() const
    {
        std::string redo, puts;
        ReadRedo(m_staging, redo);
        size_t start = 0;
        while (start < redo.size()) {
            const size_t end = redo.find("\r\n", start);
            const std::string line = redo.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (line.compare(0, 2, "P ") == 0)
                puts += line.substr(2) + "\n";
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
        return puts;
    }

private:
    std::string m_kernel, m_staging;
    std::string m_first, m_last, m_lastBytes;
};

ULONGLONG WriteTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// The last-write time of every file below the folder.
std::map<std::string, ULONGLONG> WriteTimes(const std::string& folder)
{
    std::map<std::string, ULONGLONG> times;
    for (const std::string& name : testsupport::ListTree(folder)) {
        if (name.back() != '\\')
            times[name] = WriteTime(folder + "\\" + name);
    }
    return times;
}

// A file of the drive's old set that the replacement deletes (in an emptied
// sub-folder, not below a folder removed whole).
std::string FirstDeletion(const FileMap& drive, const FileMap& expected)
{
    for (const auto& entry : Part(drive, "bpd")) {
        const std::string& name = entry.first;
        if (name.back() != '\\' && name.find('\\', 4) == std::string::npos && expected.count(name) == 0)
            return name;
    }
    return std::string();
}

// The stop cut at each step of the kernel replacement that a look at the drive
// can tell apart. The launcher retries a file another program holds, so each
// step is made to last by a file held at the right moment: the last host file
// while staging, a file to delete once committed, the last staged file while
// putting, and a staging folder that cannot be removed after the last put. The
// launcher is held still while the test looks, so the step it is killed at is
// the step it was seen at.
// The host's record of a session is one value: a configuration, a stop and a
// clean-up, each killed at points through its run (by time, in steps of its
// measured duration), leave it whole, the one value of the form with every
// field, never a mix of values of two writes; and the sessions after the cuts
// still reach the drive.
TEST_F(KillPoints, HostRecordIsWholeAtEveryCut)
{
    const char* const fields[] = {"SessionDrive", "SessionState", "SessionSource", "SessionSnapshot",
                                  "SessionSnapshotNext", "SavedImage", "LastSave", "LastKernelSave",
                                  "KernelOnHost", "KernelBegan", "HostKernel", "HostKernelBegan", "DataFolder"};
    // Whole: no value of an older form, the one value's first line its form,
    // each field once, the drive the session's.
    const auto expectWhole = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::map<std::string, std::string> values = hostops::ReadStringValues(kRecordKey);
        for (const char* field : fields)
            EXPECT_EQ(0u, values.count(field)) << field << " stands as a value of its own";
        const auto found = values.find("Session");
        if (found == values.end())
            return;   // no record (a clean-up that got to its end)
        const std::string& text = found->second;
        EXPECT_EQ(0u, text.find("OrbwusbSession 2\n")) << text;
        const std::map<std::string, std::string> record = hostops::ReadSessionRecord(kRecordKey);
        for (const char* field : fields)
            EXPECT_EQ(1u, record.count(field)) << field << " missing in " << text;
        EXPECT_NE(std::string::npos, record.at("SessionDrive").find("\\DATA")) << text;
    };
    FillDrive();
    LaunchU3("-u3hostconfig");
    WriteApplicationSettings("vorher", 30, 30);
    LaunchU3("-u3appstop");
    const std::string startSnapshot = FileBytes(Snapshot());
    hostops::RegTree startRecord, startSettings;
    ASSERT_TRUE(hostops::ReadRegTree(kRecordKey, startRecord));
    ASSERT_TRUE(hostops::ReadRegTree(hostops::kSettingsKey, startSettings));
    expectWhole("after a whole stop");

    struct Action { const char* args; bool settingChanged; };
    const Action actions[] = {{"-u3hostconfig", false}, {"-u3appstop", true}, {"-u3hostcleanup", true}};
    int points = 4;
    if (const char* text = std::getenv("ORB_FAULT_KILL_POINTS"))
        points = std::max(2, std::atoi(text) / 2);
    for (const Action& action : actions) {
        SCOPED_TRACE(action.args);
        // Each run starts from the same session on the host and the drive.
        const auto startOver = [&]() {
            RecoverDrive();
            ASSERT_TRUE(testsupport::WriteFileBytes(Snapshot(), startSnapshot));
            WriteRegTree(hostops::kSettingsKey, startSettings);
            WriteRegTree(kRecordKey, startRecord);
            if (action.settingChanged) {
                ASSERT_TRUE(hostops::SetSz(hostops::kSettingsKey, "Schnitt", action.args));
            }
        };
        startOver();
        DWORD started = 0;
        RunHooks timing;
        timing.onTick = [&](const std::vector<std::string>&) {
            if (!started)
                started = GetTickCount();
            return false;
        };
        const FaultRun full = LaunchWith(action.args, U3Environment(), timing);
        ASSERT_TRUE(Finished(full.run.trace));
        DWORD duration = GetTickCount() - started;
        expectWhole("after the whole run");
        if (action.settingChanged) {
            EXPECT_NE(std::string::npos, FileBytes(Snapshot()).find(std::string("value=\"") + action.args + "\""));
        }
        for (int point = 0; point < points; ++point) {
            SCOPED_TRACE("at " + std::to_string(point) + "/" + std::to_string(points));
            bool cut = false;
            for (int attempt = 0; attempt < 3 && !cut; ++attempt) {
                startOver();
                const DWORD delay = static_cast<DWORD>(static_cast<long long>(point) * duration / points);
                DWORD began = 0;
                RunHooks hooks;
                hooks.onTick = [&](const std::vector<std::string>&) {
                    if (!began)
                        began = GetTickCount();
                    return GetTickCount() - began >= delay;
                };
                const FaultRun run = LaunchWith(action.args, U3Environment(), hooks);
                cut = run.killed && run.exitCode == kKillCode && !Finished(run.run.trace);
                if (!cut && began)
                    duration = std::min(duration, GetTickCount() - began);
                expectWhole(cut ? "after the cut" : "after a run the kill missed");
            }
            EXPECT_TRUE(cut) << "the run ended before the point in three runs (it took " << duration << " ms)";
            // The session after the cut: whatever the cut left, a whole stop and
            // clean-up put the changed setting on the drive.
            if (action.settingChanged && cut) {
                LaunchU3("-u3appstop");
                LaunchU3("-u3hostcleanup");
                expectWhole("after the next stop and clean-up");
                const std::string value = std::string("value=\"") + action.args + "\"";
                bool onDrive = FileBytes(Snapshot()).find(value) != std::string::npos;
                for (const char* kept : {"reg.new", "reg.lft"})
                    onDrive = onDrive || FileBytes(Data() + "\\" + kept).find(value) != std::string::npos;
                EXPECT_TRUE(onDrive) << "the setting is nowhere on the drive";
                for (const char* kept : {"reg.new", "reg.lft", "reg.old"})
                    DeleteFileA((Data() + "\\" + kept).c_str());
            }
        }
    }
}

TEST_F(KillPoints, KernelReplacementIsWholeAtEveryStep)
{
    const std::string kernel = Data() + "\\hbkernel";
    const std::string staging = Data() + "\\hbkerne~";
    const std::string generation = Data() + "\\hbkerne-";
    const std::string hostKernel = Host() + "\\hbkernel";
    CKernelSession session;
    ASSERT_NO_FATAL_FAILURE(ConfigureKernelSession(40, 300000, session));
    const FileMap expected = FullCopy(session.drive, session.host);
    const std::vector<std::string> puts = Puts(session.drive, expected);
    ASSERT_GE(puts.size(), 2u);
    // The first put replaces a drive file, whose bytes go to the generation.
    ASSERT_EQ(1u, session.drive.count(puts.front()));
    // An older generation: of a file this stop replaces (renewed) and of one it
    // leaves alone (kept).
    const FileMap olderGeneration = {{"bpd\\", ""}, {puts.front(), "eine aeltere Generation"},
                                     {"upd\\", ""}, {"upd\\frueher.upd", "seit einer frueheren Sitzung"}};
    const FileMap newGeneration = GenerationAfter(olderGeneration, session.drive, expected);
    ASSERT_NE(Describe(FilesOf(olderGeneration)), Describe(newGeneration));
    const std::string deletion = FirstDeletion(session.drive, expected);
    ASSERT_FALSE(deletion.empty());
    std::printf("drive: %zu entries, host: %zu, put in place: %zu\n", session.drive.size(), session.host.size(),
                puts.size());
    std::string expectedPuts;
    for (const std::string& put : puts)
        expectedPuts += put + "\n";
    const CReplacementWatch watch(kernel, expected, puts);
    const std::string stagedLast = staging + "\\" + puts.back();
    const std::string stagedFolder = stagedLast.substr(0, stagedLast.rfind('\\'));

    struct KillCase {
        CReplacementStep step;
        bool committed;   // after the next run, the new set (else the old one)
    };
    const KillCase cases[] = {
        {CReplacementStep::Staging, false},
        {CReplacementStep::Committed, true},
        {CReplacementStep::KeptAside, true},
        {CReplacementStep::Putting, true},
        {CReplacementStep::RemovingStaging, true},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(StepName(c.step));
        ASSERT_TRUE(WriteTree(kernel, session.drive));
        ASSERT_TRUE(WriteTree(generation, olderGeneration));
        // The drive's set written anew is not the one the host copy was made
        // from (its files' times): without the record, the stop carries the
        // host's set over it, step by step, as on a host that knows nothing.
        ForgetSessionRecord();
        ASSERT_TRUE(Missing(staging));
        // Staging waits on the last host file; every later step first on the deletion.
        auto first = std::make_unique<CLockedFile>(c.step == CReplacementStep::Staging ? hostKernel + "\\" + puts.back()
                                                                                        : kernel + "\\" + deletion);
        ASSERT_TRUE(first->Held());
        std::unique_ptr<CLockedFile> staged, folder;
        CReplacementStep atKill = CReplacementStep::None;
        std::string redoPuts;
        const DWORD began = GetTickCount();
        DWORD killedAfter = 0;
        // Held still, the launcher takes no further step while the test looks again.
        auto killIfAt = [&](CLauncherProcess& launcher) {
            if (watch.Now() != c.step || !launcher.Hold())
                return false;
            Sleep(5);
            const CReplacementStep held = watch.Now();
            if (held != c.step)
                return false;
            atKill = held;
            if (held != CReplacementStep::Staging && held != CReplacementStep::RemovingStaging)
                redoPuts = watch.RedoPuts();
            killedAfter = GetTickCount() - began;
            return true;
        };
        RunHooks hooks;
        hooks.onTickWithLauncher = [&](const std::vector<std::string>&, CLauncherProcess& launcher) {
            if (atKill != CReplacementStep::None)
                return false;
            if (killIfAt(launcher))
                return true;
            launcher.Release();
            const CReplacementStep now = watch.Now();
            // Committed and waiting on the deletion: the puts go on up to the last
            // (or, to be seen between its two renames, the first).
            if (c.step > CReplacementStep::Committed && now == CReplacementStep::Committed && !staged &&
                launcher.Hold()) {
                staged = std::make_unique<CLockedFile>(c.step == CReplacementStep::KeptAside
                                                           ? staging + "\\" + puts.front()
                                                           : stagedLast);
                EXPECT_TRUE(staged->Held());
                first->Release();
                return false;
            }
            // Waiting on the last put: it goes on with a staging folder it cannot
            // remove and retries it; the redo list gone with the last file in
            // place is the sign that it has got there, whatever the machine's speed.
            if (c.step == CReplacementStep::RemovingStaging && now == CReplacementStep::Putting && staged &&
                !folder && launcher.Hold()) {
                folder = std::make_unique<CLockedFile>(stagedFolder, CLockedFile::Folder);
                EXPECT_TRUE(folder->Held());
                staged->Release();
                launcher.Release();
                while (launcher.Running()) {
                    if (killIfAt(launcher))
                        return true;
                    launcher.Release();
                    Sleep(1);
                }
            }
            return false;
        };
        const FaultRun run = LaunchWith("-u3appstop", U3Environment(), hooks);
        ASSERT_EQ(c.step, atKill) << "the step was never seen before the stop ended (" << StepName(watch.Now())
                                  << " afterwards, finished: " << Finished(run.run.trace) << ")";
        EXPECT_TRUE(run.killed);
        EXPECT_EQ(kKillCode, run.exitCode);
        EXPECT_FALSE(Finished(run.run.trace));
        // Ended, the launcher left the drive at the step it was seen at.
        EXPECT_EQ(StepName(c.step), std::string(StepName(watch.Now())));
        if (c.step >= CReplacementStep::Putting) {
            EXPECT_EQ(Describe(expected.at(puts.front())), Describe(FileBytes(kernel + "\\" + puts.front())));
        }
        if (c.step == CReplacementStep::KeptAside) {
            // Cut between the two renames: the old bytes only in the generation, the new only staged.
            EXPECT_TRUE(Missing(kernel + "\\" + puts.front()));
            EXPECT_EQ(Describe(session.drive.at(puts.front())), Describe(FileBytes(generation + "\\" + puts.front())));
        }
        if (!redoPuts.empty()) {
            EXPECT_EQ(expectedPuts, redoPuts);
        }
        std::printf("killed at \"%s\" after %lu ms\n", StepName(c.step), static_cast<unsigned long>(killedAfter));
        first.reset();
        staged.reset();
        folder.reset();
        if (c.step == CReplacementStep::KeptAside) {
            EXPECT_EQ(Describe(expected.at(puts.front())), Describe(FileBytes(staging + "\\" + puts.front())));
        }

        RecoverDrive();
        const FileMap now = ReadTree(kernel);
        for (const char* sub : {"bpd", "upd", "bpk"}) {
            SCOPED_TRACE(sub);
            const FileMap& whole = c.committed ? expected : session.drive;
            EXPECT_EQ(Describe(Part(whole, sub)), Describe(Part(now, sub)));
        }
        EXPECT_EQ(Describe(Part(session.drive, "ptsec")), Describe(Part(now, "ptsec")));
        EXPECT_TRUE(Missing(staging));
        // Both generations whole: the previous bytes of every file the stop
        // replaced or deleted, or, uncommitted, the older generation untouched.
        EXPECT_EQ(Describe(c.committed ? newGeneration : FilesOf(olderGeneration)),
                  Describe(FilesOf(ReadTree(generation))));
    }

    // A stop from the old set, timed, and a configuration that reads it back.
    ASSERT_TRUE(WriteTree(kernel, session.drive));
    ASSERT_TRUE(WriteTree(generation, olderGeneration));
    const DWORD began = GetTickCount();
    ASSERT_TRUE(LaunchU3("-u3appstop").finished);
    std::printf("whole stop: %lu ms (%zu files put in place)\n", static_cast<unsigned long>(GetTickCount() - began),
                puts.size());
    EXPECT_EQ(Describe(expected), Describe(ReadTree(kernel)));
    EXPECT_EQ(Describe(newGeneration), Describe(FilesOf(ReadTree(generation))));
    EXPECT_TRUE(Missing(staging));
    const hostops::RegTree settings = Settings();
    ASSERT_TRUE(LaunchU3("-u3hostcleanup").finished);
    ASSERT_TRUE(Missing(hostKernel + "\\bpd"));
    ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
    EXPECT_EQ(settings, Settings());
    const FileMap back = ReadTree(hostKernel);
    for (const char* folder : {"bpd", "upd", "bpk"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(Describe(Part(expected, folder)), Describe(Part(back, folder)));
    }
}

// A kernel file on the drive that another program holds open during the stop
// cannot be replaced (an open file never is): its put stays in the redo list
// beside its staged copy, and the next run puts it in place.
TEST_F(KillPoints, HeldDriveKernelFileIsPutInPlaceByTheNextRun)
{
    const std::string kernel = Data() + "\\hbkernel";
    const std::string staging = Data() + "\\hbkerne~";
    CKernelSession session;
    ASSERT_NO_FATAL_FAILURE(ConfigureKernelSession(5, 20000, session));
    const FileMap expected = FullCopy(session.drive, session.host);
    std::string held;   // a file of the drive that the stop replaces
    for (const std::string& put : Puts(session.drive, expected)) {
        if (session.drive.count(put) != 0) {
            held = put;
            break;
        }
    }
    ASSERT_FALSE(held.empty());
    {
        CLockedFile locked(kernel + "\\" + held);
        ASSERT_TRUE(locked.Held());
        const LauncherRun stop = LaunchU3("-u3appstop");
        EXPECT_TRUE(stop.finished);
        EXPECT_TRUE(stop.boxes.empty());
    }
    // The fault happened: the file kept its bytes; its staged copy and the list wait.
    EXPECT_EQ(Describe(session.drive.at(held)), Describe(FileBytes(kernel + "\\" + held)));
    EXPECT_FALSE(Missing(staging + "\\" + held));
    EXPECT_FALSE(Missing(staging + "\\redo"));

    RecoverDrive();
    EXPECT_EQ(Describe(expected), Describe(ReadTree(kernel)));
    EXPECT_EQ(Describe(session.drive.at(held)), Describe(FileBytes(Data() + "\\hbkerne-\\" + held)));
    EXPECT_TRUE(Missing(staging));
}

// The stop that writes only what changed leaves what the full copy leaves,
// file by file; after a session that changed nothing it writes nothing.
TEST_F(KillPoints, KernelReplacementEqualsTheFullCopyAndLeavesAnUnchangedDriveAlone)
{
    const std::string kernel = Data() + "\\hbkernel";
    const std::string hostKernel = Host() + "\\hbkernel";
    CKernelSession session;
    ASSERT_NO_FATAL_FAILURE(ConfigureKernelSession(5, 20000, session));
    const LauncherRun stop = LaunchU3("-u3appstop");
    ASSERT_TRUE(stop.finished);
    EXPECT_TRUE(stop.boxes.empty());
    const FileMap expected = FullCopy(session.drive, session.host);
    EXPECT_EQ(Describe(expected), Describe(ReadTree(kernel)));
    EXPECT_TRUE(Missing(Data() + "\\hbkerne~"));

    // A new session that changes nothing: its stop leaves every file as it was.
    ASSERT_TRUE(LaunchU3("-u3hostcleanup").finished);
    ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
    const std::string snapshot = FileBytes(Snapshot());
    const auto kernelTimes = WriteTimes(kernel);
    const std::string generation = Data() + "\\hbkerne-";
    const FileMap previous = ReadTree(generation);
    EXPECT_EQ(Describe(GenerationAfter(FileMap(), session.drive, expected)), Describe(FilesOf(previous)));
    const auto generationTimes = WriteTimes(generation);
    const ULONGLONG snapshotTime = WriteTime(Snapshot());
    ASSERT_NE(0u, snapshotTime);
    Sleep(2100);   // past the coarsest time stamp a stick's file system keeps
    ASSERT_TRUE(LaunchU3("-u3appstop").finished);
    EXPECT_EQ(Describe(expected), Describe(ReadTree(kernel)));
    EXPECT_EQ(kernelTimes, WriteTimes(kernel));
    EXPECT_EQ(Describe(previous), Describe(ReadTree(generation)));
    EXPECT_EQ(generationTimes, WriteTimes(generation));
    EXPECT_EQ(Describe(snapshot), Describe(FileBytes(Snapshot())));
    EXPECT_EQ(snapshotTime, WriteTime(Snapshot()));
    EXPECT_TRUE(Missing(Data() + "\\hbkerne~"));
}

}  // namespace
}  // namespace faults
