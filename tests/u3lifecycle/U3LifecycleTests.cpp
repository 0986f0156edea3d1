// The U3 platform's lifecycle, run as the platform runs it: the package
// installed onto the test drive, the manifest's actions started with the
// platform's variables, the test itself acting as the banking application
// (settings under HKCU\Software\Orbana_MV, kernel files in the host's
// hbkernel), then each kind of eject. After each: every change the application
// made is on the drive, or kept on the PC where a box said so and carried over
// at the next configuration; and the PC holds nothing of the customer's that no
// box announced, against a listing taken before the first action.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "HostOpsSupport.h"
#include "MsgBoxAnswerer.h"
#include "U3Platform.h"
#include "common/ProcessRun.h"
#include "common/ProgramsUnderTest.h"

namespace u3life {
namespace {

using hostops::FileHolds;
using hostops::kSettingsKey;
using hostops::RegTree;
using hostops::SeenBox;
using testsupport::EnvChange;
using testsupport::ListTree;

// One portable drive with the application installed, and the host folder the
// platform gives its application on this PC.
struct CDevice {
    std::string letter;   // "E:"
    std::string root;     // the drive's folder the test owns
    std::string host;     // U3_HOST_EXEC_PATH
    std::string serial;   // U3_DEVICE_SERIAL
    bool available = true;
    std::string Exec() const { return root + "\\Exec"; }
    std::string Data() const { return root + "\\Data"; }
    std::string Docs() const { return root + "\\Docs"; }
    std::string Away() const { return root + ".abgezogen"; }
};

// What the PC holds that a session may touch: the registry below
// HKCU\Software (Wine's own key aside: the prefix's, not the customer's) and
// the host and temporary folders.
struct CPcListing {
    RegTree registry;
    std::map<std::string, std::vector<std::string>> folders;
};

// One action's run, as the platform saw it.
struct CActionRun {
    std::string action;
    bool started = false;
    bool finished = false;
    bool killed = false;
    DWORD exitCode = 0;
    std::vector<SeenBox> boxes;
    std::vector<std::string> trace;
};

bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class U3Lifecycle : public hostops::CHostOpsTest {
protected:
    void SetUp() override
    {
        hostops::CHostOpsTest::SetUp();
        if (HasFatalFailure())
            return;
        m_package = UnpackedPackage();
        ASSERT_FALSE(m_package.empty()) << "no unpacked package: U3Package.BuildsAndReadsBack builds it";
        std::string error;
        ASSERT_TRUE(ReadManifest(m_package + "\\manifest\\manifest.u3i", m_manifest, error)) << error;
        m_drive = {testsupport::TestDrive(), DriveRoot(), Host(), "ORBTEST-0001"};
        InstallOnto(m_drive);
    }

    void TearDown() override
    {
        if (!m_other.root.empty()) {
            MoveFileA(m_other.Away().c_str(), m_other.root.c_str());
            testsupport::RemoveTree(m_other.root);
        }
        MoveFileA(m_drive.Away().c_str(), m_drive.root.c_str());
        hostops::CHostOpsTest::TearDown();
    }

    // The platform's installation: device\ to the drive's program folder,
    // data\ to its data folder; nothing to the host, which the configuration fills.
    void InstallOnto(const CDevice& device)
    {
        std::string error;
        ASSERT_TRUE(CopyTree(m_package + "\\device", device.Exec(), error)) << error;
        ASSERT_TRUE(CopyTree(m_package + "\\data", device.Data(), error)) << error;
        ASSERT_TRUE(testsupport::MakeDirs(device.Docs()));
        ASSERT_TRUE(testsupport::MakeDirs(device.host));
        // The stand-in application's files as every other test has them, its C
        // run-time a real one (programs in that folder load it), and the
        // program under test in place of the stand-in launcher.
        for (const std::string& name : ProgramFiles()) {
            if (name != "orbwusb.exe" && name != "msvcrt.dll") {
                EXPECT_TRUE(FileHolds(device.Exec() + "\\" + name, "program file " + name)) << name;
            }
        }
        std::string ours, packed;
        ASSERT_TRUE(testsupport::ReadFileBytes(testsupport::ProgramUnderTest(ORBWUSB_EXE), ours));
        ASSERT_TRUE(testsupport::ReadFileBytes(device.Exec() + "\\orbwusb.exe", packed));
        EXPECT_TRUE(ours == packed) << "the package's orbwusb.exe is not the program under test";
        EXPECT_TRUE(FileHolds(device.Data() + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));
    }

    // The variables the platform gives each action of this drive.
    std::map<std::string, std::string> Variables(const CDevice& device) const
    {
        const char* available = device.available ? "true" : "false";
        return {{"U3_DEVICE_PATH", device.letter},
                {"U3_DEVICE_SERIAL", device.serial},
                {"U3_DEVICE_VENDOR", "Orbana Test"},
                {"U3_DEVICE_PRODUCT", "Testlaufwerk"},
                {"U3_DEVICE_EXEC_PATH", device.Exec()},
                {"U3_DEVICE_DOCUMENT_PATH", device.Docs()},
                {"U3_APP_DATA_PATH", device.Data()},
                {"U3_HOST_EXEC_PATH", device.host},
                {"U3_ENV_VERSION", "1.0"},
                {"U3_ENV_LANGUAGE", "1031"},
                {"U3_IS_DEVICE_AVAILABLE", available},
                {"U3_IS_APP_DATA_AVAILABLE", available},
                {"U3_IS_UPGRADE", "false"},
                {"U3_IS_AUTOUPDATE", "false"}};
    }

    // Runs the manifest's action for the drive with the platform's variables,
    // every box answered with OK. cutWhen, with the trace so far: the launcher is
    // killed once it says so, as a platform (or a user) ends a hung action.
    using CutWhen = std::function<bool(const std::vector<std::string>& trace)>;
    CActionRun Run(const CDevice& device, const std::string& action, const CutWhen& cutWhen = nullptr)
    {
        CActionRun result;
        result.action = action;
        const std::map<std::string, std::string> values = Variables(device);
        std::string exe, args, error;
        const CManifestAction& entry = m_manifest[action];
        EXPECT_TRUE(ExpandVariables(entry.cmd, values, exe, error)) << error;
        EXPECT_TRUE(ExpandVariables(entry.args, values, args, error)) << error;
        if (action == "appStart") {
            // The configuration put the application on the host; the test does its work.
            result.started = hostops::Exists(exe);
            EXPECT_TRUE(result.started) << exe;
            result.finished = true;
            ApplicationWorks(device);
            return result;
        }
        std::vector<EnvChange> env = {{"TMP", Tmp()}, {"TEMP", Tmp()}};
        for (const auto& value : values)
            env.push_back({value.first, value.second});
        // Boxes are answered as hostops::RunAndAnswer answers them; the trace also
        // tells when to cut.
        const std::string trace = Local("trace.txt");
        DeleteFileA(trace.c_str());
        env.push_back({"ORBWUSB_TRACE", trace});
        testsupport::ProcessHooks hooks;
        hooks.onPoll = [&](const PROCESS_INFORMATION& process) {
            for (const testsupport::MessageBoxInfo& box : testsupport::FindMessageBoxes(process.dwProcessId)) {
                result.boxes.push_back({box.caption, box.text, false});
                testsupport::AnswerMessageBox(box, IDOK, 10000);
            }
            return cutWhen && cutWhen(testsupport::ReadLines(trace));
        };
        const testsupport::ProcessOutcome outcome = testsupport::RunProcess({exe, args, Local(""), env}, 120000, hooks);
        result.started = outcome.started;
        result.finished = outcome.finished;
        result.killed = outcome.killed;
        result.exitCode = outcome.exitCode;
        result.trace = testsupport::ReadLines(trace);
        std::string seen;
        for (const std::string& line : result.trace)
            seen += "  " + line + "\n";
        for (const SeenBox& box : result.boxes)
            seen += "  box: " + box.text + "\n";
        EXPECT_TRUE(result.started) << exe;
        EXPECT_TRUE(result.finished || result.killed) << action << " did not end; it got to:\n" << seen;
        // A whole configuration leaves the launcher's copy on the host for the stop and the clean-up.
        if (action == "hostConfigure" && result.finished && device.available) {
            EXPECT_TRUE(hostops::Exists(device.host + "\\orbwusb.exe"))
                << "the configuration (exit code " << result.exitCode << ") did:\n" << seen;
        }
        m_log.push_back(result);
        return result;
    }

    // The banking application at work: a setting changed, a setting of this
    // round added, the bank parameter data rewritten and a user parameter file
    // added, as the kernel does while it talks to the bank.
    void ApplicationWorks(const CDevice& device)
    {
        const std::string round = std::to_string(++m_round);
        const std::string marker = device.serial + " " + round;
        ASSERT_TRUE(hostops::SetSz(kSettingsKey, "Konto", "konto " + marker));
        ASSERT_TRUE(hostops::SetSz(std::string(kSettingsKey) + "\\Runde" + round, "Wert", "runde " + marker));
        m_settings[device.serial]["|Konto"] = "konto " + marker;
        m_settings[device.serial]["Runde" + round + "\\|Wert"] = "runde " + marker;
        const std::pair<std::string, std::string> files[] = {
            {"bpd\\customer.bpd", "customer bpd, round " + marker},
            {"upd\\round" + round + ".upd", "upd of round " + marker}};
        for (const auto& file : files) {
            ASSERT_TRUE(testsupport::WriteFileBytes(device.host + "\\hbkernel\\" + file.first, file.second));
            m_kernel[device.serial][file.first] = file.second;
        }
    }

    // Every setting and kernel file the application made for this drive is on it.
    void ExpectSessionOnDrive(const CDevice& device)
    {
        ExpectSettingsOnDrive(device);
        ExpectKernelOnDrive(device);
    }

    void ExpectKernelOnDrive(const CDevice& device)
    {
        for (const auto& file : m_kernel[device.serial]) {
            EXPECT_TRUE(FileHolds(device.Data() + "\\hbkernel\\" + file.first, file.second))
                << file.first << "; the drive's data folder holds:\n" << Lines(ListTree(device.Data()))
                << "the host's kernel folder:\n" << Lines(ListTree(device.host + "\\hbkernel"));
        }
    }

    void ExpectSettingsOnDrive(const CDevice& device)
    {
        std::string snapshot;
        ASSERT_TRUE(testsupport::ReadFileBytes(device.Data() + "\\reg.xml", snapshot)) << "no reg.xml on the drive";
        for (const auto& value : m_settings[device.serial]) {
            SCOPED_TRACE(value.first);
            const size_t bar = value.first.find('|');
            size_t from = 0;
            if (bar > 0)   // the key's element first, then the value inside it
                from = snapshot.find("name=\"" + value.first.substr(0, bar - 1) + "\"");
            ASSERT_NE(std::string::npos, from) << "key missing from reg.xml";
            EXPECT_NE(std::string::npos, snapshot.find("<v name=\"" + value.first.substr(bar + 1) + "\" value=\"" +
                                                           value.second + "\"/>",
                                                       from));
        }
    }

    // The settings key holds what the application last left (after a configuration).
    void ExpectSessionInSettingsKey(const CDevice& device)
    {
        RegTree tree;
        ASSERT_TRUE(hostops::ReadRegTree(kSettingsKey, tree));
        for (const auto& value : m_settings[device.serial]) {
            SCOPED_TRACE(value.first);
            EXPECT_TRUE(tree.count(value.first) && tree[value.first] == hostops::Sz(value.second));
        }
    }

    CPcListing ListPc() const
    {
        CPcListing listing;
        RegTree all;
        hostops::ReadRegTree("Software", all);
        for (const auto& entry : all) {
            if (entry.first.compare(0, 5, "Wine\\") != 0)
                listing.registry.insert(entry);
        }
        for (const std::string& folder : {Tmp(), m_drive.host, m_other.host}) {
            if (!folder.empty())
                listing.folders[folder] = ListTree(folder);
        }
        return listing;
    }

    // What the PC holds now that it did not hold before the first action (or
    // holds otherwise): "registry <path>" and "<folder>\<name>" lines.
    std::vector<std::string> PcChanges(const CPcListing& before) const
    {
        const CPcListing now = ListPc();
        std::vector<std::string> changes;
        for (const auto& entry : now.registry) {
            // The ODBC installer's own keys, empty, which every Windows PC has.
            if (entry.first == "ODBC\\" || entry.first == "ODBC\\ODBC.INI\\" ||
                entry.first == "ODBC\\ODBC.INI\\ODBC Data Sources\\")
                continue;
            const auto old = before.registry.find(entry.first);
            if (old == before.registry.end() || !(old->second == entry.second))
                changes.push_back("registry " + entry.first);
        }
        for (const auto& entry : before.registry) {
            if (!now.registry.count(entry.first))
                changes.push_back("registry gone " + entry.first);
        }
        for (const auto& folder : now.folders) {
            const auto& old = before.folders.at(folder.first);
            for (const std::string& name : folder.second) {
                // The clean-up runs from the host's orbwusb.exe, which cannot
                // delete its own running file; not the customer's, and checked
                // on its own (CleanupLeavesOnlyItsOwnRunningCopy).
                if (name == "orbwusb.exe" && !m_strictHostProgram)
                    continue;
                if (std::find(old.begin(), old.end(), name) == old.end())
                    changes.push_back(folder.first + "\\" + name);
            }
        }
        return changes;
    }

    static std::string Lines(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += "  " + line + "\n";
        return text;
    }

    std::string Boxes() const
    {
        std::string text;
        for (const CActionRun& run : m_log) {
            for (const SeenBox& box : run.boxes)
                text += "  " + run.action + ": " + box.text + "\n";
        }
        return text;
    }

    size_t BoxCount() const
    {
        size_t count = 0;
        for (const CActionRun& run : m_log)
            count += run.boxes.size();
        return count;
    }

    // The PC as before the first action, and no box on the way.
    void ExpectPcCleanAndNoBox(const CPcListing& before)
    {
        EXPECT_EQ("", Lines(PcChanges(before))) << "left on the PC";
        EXPECT_EQ(0u, BoxCount()) << Boxes();
    }

    void Pull(CDevice& device)
    {
        ASSERT_TRUE(MoveFileA(device.root.c_str(), device.Away().c_str())) << GetLastError();
        device.available = false;
    }

    void PlugBack(CDevice& device)
    {
        ASSERT_TRUE(MoveFileA(device.Away().c_str(), device.root.c_str())) << GetLastError();
        device.available = true;
    }

    // A second drive with the application, on the second test drive, with a
    // host folder of its own.
    void MakeOtherDrive()
    {
        const std::string letter = testsupport::SecondTestDrive();
        ASSERT_FALSE(letter.empty()) << "run through tests/run-tests.sh: the second drive is missing";
        m_other = {letter, letter + "\\u3life_" + std::to_string(GetCurrentProcessId()), Local("Host2"),
                   "ORBTEST-0002"};
        testsupport::RemoveTree(m_other.root);
        InstallOnto(m_other);
    }

    // What the clean-up leaves beyond the listing is the user's to hear of: the
    // launcher's record and the host's kernel data, with one box.
    void ExpectOnlyAnnouncedKeep(const CPcListing& before, const CActionRun& cleanup, const CDevice& device)
    {
        EXPECT_EQ(1u, cleanup.boxes.size()) << Boxes();
        for (const std::string& change : PcChanges(before)) {
            const bool record = change.find("registry Orbana_MV_Launcher\\") == 0;
            const bool kernel = change.find(device.host + "\\hbkernel\\") == 0;
            EXPECT_TRUE(record || kernel) << change;
        }
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, kSettingsKey));
    }

    bool m_strictHostProgram = false;
    std::string m_package;
    CManifest m_manifest;
    CDevice m_drive;
    CDevice m_other;
    int m_round = 0;
    std::map<std::string, std::map<std::string, std::string>> m_settings;   // by serial: tree path -> text
    std::map<std::string, std::map<std::string, std::string>> m_kernel;     // by serial: hbkernel file -> bytes
    std::vector<CActionRun> m_log;
};

TEST_F(U3Lifecycle, ManifestNamesTheFourActionsWithTheLauncher)
{
    const std::map<std::string, std::string> values = Variables(m_drive);
    const struct { const char* action; std::string exe; const char* args; } expected[] = {
        {"hostConfigure", m_drive.Exec() + "\\orbwusb.exe", "-u3hostconfig"},
        {"appStart", m_drive.host + "\\Orbana.exe", ""},
        {"appStop", m_drive.host + "\\orbwusb.exe", "-u3appstop"},
        {"hostCleanUp", m_drive.host + "\\orbwusb.exe", "-u3hostcleanup"},
    };
    for (const auto& row : expected) {
        SCOPED_TRACE(row.action);
        std::string exe, error;
        ASSERT_TRUE(ExpandVariables(m_manifest[row.action].cmd, values, exe, error)) << error;
        EXPECT_EQ(row.exe, exe);
        EXPECT_EQ(row.args, m_manifest[row.action].args);
    }
    std::string out = "untouched", error;
    EXPECT_FALSE(ExpandVariables("%U3_NOT_SET%\\x", values, out, error));
    EXPECT_EQ("untouched", out);
    EXPECT_FALSE(ExpandVariables("%U3_HOST_EXEC_PATH", values, out, error));
    EXPECT_EQ("untouched", out);
}

// The two ordinary ejects: the platform stops an application that still runs
// first; one that has ended gets the clean-up only. A window of the banking
// application's stand-in stays open while the application "runs" and hears the
// clean-up's broadcast; one that ended hears nothing.
TEST_F(U3Lifecycle, EjectWithTheApplicationRunningOrEnded)
{
    const struct { const char* says; bool running; } ejects[] = {
        {"application still running: appStop, then hostCleanUp", true},
        {"application already ended: hostCleanUp only", false},
    };
    const CPcListing before = ListPc();
    for (const auto& eject : ejects) {
        SCOPED_TRACE(eject.says);
        m_log.clear();
        Run(m_drive, "hostConfigure");
        hostops::CCleanupStandin window(Local(""));
        ASSERT_TRUE(window.Start());
        Run(m_drive, "appStart");
        std::vector<std::string> heard;
        if (eject.running) {
            Run(m_drive, "appStop");
        } else {
            heard = window.Stop();
        }
        Run(m_drive, "hostCleanUp");
        if (eject.running) {
            heard = window.Stop();
            ASSERT_EQ(1u, heard.size()) << "the running application did not hear the clean-up once";
            EXPECT_EQ(0u, heard[0].find("1\t")) << heard[0];
        } else {
            EXPECT_TRUE(heard.empty()) << heard[0];
        }
        ExpectSessionOnDrive(m_drive);
        ExpectPcCleanAndNoBox(before);
    }
    // And the next configuration brings the last session back.
    Run(m_drive, "hostConfigure");
    ExpectSessionInSettingsKey(m_drive);
    EXPECT_TRUE(FileHolds(m_drive.host + "\\hbkernel\\upd\\round2.upd", "upd of round ORBTEST-0001 2"));
}

// The drive pulled before the eject finished: the platform runs the clean-up
// alone with U3_IS_DEVICE_AVAILABLE=false. The session stays on the PC with
// one box, and the next configuration of the drive on this PC carries it on.
TEST_F(U3Lifecycle, DrivePulledThenBackOnTheSamePc)
{
    const CPcListing before = ListPc();
    Run(m_drive, "hostConfigure");
    Run(m_drive, "appStart");
    Pull(m_drive);
    ASSERT_FALSE(hostops::Exists(m_drive.Data())) << "the drive's data folder is still there";
    const CActionRun cleanup = Run(m_drive, "hostCleanUp");
    ExpectOnlyAnnouncedKeep(before, cleanup, m_drive);
    EXPECT_TRUE(FileHolds(m_drive.host + "\\hbkernel\\upd\\round1.upd", "upd of round ORBTEST-0001 1"));

    PlugBack(m_drive);
    Run(m_drive, "hostConfigure");
    ExpectSessionInSettingsKey(m_drive);
    ExpectKernelOnDrive(m_drive);   // carried over before anything was copied
    Run(m_drive, "appStart");
    Run(m_drive, "appStop");
    Run(m_drive, "hostCleanUp");
    ExpectSessionOnDrive(m_drive);
    EXPECT_EQ("", Lines(PcChanges(before))) << "left on the PC";
}

// The manifest runs the clean-up from the launcher's copy on the host (the
// drive may be gone). A running program cannot delete its own file, and the
// platform removes its host folder after the clean-up action: that copy is the
// one thing the clean-up leaves, and nothing else of the launcher's or the
// customer's stays.
TEST_F(U3Lifecycle, CleanupLeavesOnlyItsOwnRunningCopy)
{
    m_strictHostProgram = true;
    const CPcListing before = ListPc();
    Run(m_drive, "hostConfigure");
    Run(m_drive, "appStart");
    Run(m_drive, "appStop");
    Run(m_drive, "hostCleanUp");
    ExpectSessionOnDrive(m_drive);
    EXPECT_EQ(Lines({m_drive.host + "\\orbwusb.exe"}), Lines(PcChanges(before))) << "left on the PC";
    EXPECT_EQ(0u, BoxCount()) << Boxes();
}

// The platform runs the configuration once per PC session; a second run (the
// platform restarted, the user started it by hand) loses nothing the
// application did in between.
TEST_F(U3Lifecycle, HostConfigureRunTwiceKeepsTheKernelChangesInBetween)
{
    const CPcListing before = ListPc();
    Run(m_drive, "hostConfigure");
    Run(m_drive, "appStart");
    Run(m_drive, "hostConfigure");
    ExpectSessionInSettingsKey(m_drive);
    // The first round's kernel files outlive the second configuration: on the
    // drive, or still on the host for the stop to carry.
    for (const auto& file : m_kernel[m_drive.serial]) {
        EXPECT_TRUE(FileHolds(m_drive.Data() + "\\hbkernel\\" + file.first, file.second) ||
                    FileHolds(m_drive.host + "\\hbkernel\\" + file.first, file.second))
            << file.first << " is gone after the second configuration; the drive's kernel folder holds:\n"
            << Lines(ListTree(m_drive.Data() + "\\hbkernel")) << "the host's:\n"
            << Lines(ListTree(m_drive.host + "\\hbkernel"));
    }
    Run(m_drive, "appStart");
    Run(m_drive, "appStop");
    Run(m_drive, "hostCleanUp");
    ExpectSessionOnDrive(m_drive);
    ExpectPcCleanAndNoBox(before);
}

// A configuration killed during its copies onto the host, then the clean-up:
// the drive keeps the last saved session whole and the PC is left as it was.
TEST_F(U3Lifecycle, CleanupAfterACutConfiguration)
{
    const CPcListing before = ListPc();
    Run(m_drive, "hostConfigure");
    Run(m_drive, "appStart");
    Run(m_drive, "appStop");
    Run(m_drive, "hostCleanUp");
    ExpectSessionOnDrive(m_drive);

    // Two cuts of the kernel copy onto the host: while it waits for a drive
    // file another program holds (the launcher retries such a file, so the cut
    // lands in the copy however fast the machine is), and in the middle of a
    // large file (a copy cut there once left a short file under its name, which
    // the next configuration took for data the drive lacked).
    const std::string kernel = m_drive.Data() + "\\hbkernel";
    const std::string large = "upd\\gross.upd";
    const std::string stage = m_drive.host + "\\hbkernel~";
    struct Cut { const char* says; bool midFile; };
    const Cut cuts[] = {{"while the copy waits for a held drive file", false},
                        {"in the middle of a large file", true}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.says);
        std::string saved;
        ASSERT_TRUE(testsupport::ReadFileBytes(m_drive.Data() + "\\reg.xml", saved));
        std::string largeBytes;
        if (c.midFile) {
            largeBytes.assign(64u << 20, 'u');
            ASSERT_TRUE(testsupport::WriteFileBytes(kernel + "\\" + large, largeBytes));
            m_kernel[m_drive.serial][large] = largeBytes;
        }
        std::optional<testsupport::CHeldFile> held;
        if (!c.midFile) {
            held.emplace(kernel + "\\bpd\\customer.bpd");
            ASSERT_TRUE(held->Held());
        }
        // Mid-file: the large file is on its way, short, under its own name or in
        // the stage (past any size the other kernel files have).
        const auto partlyCopied = [&](const std::string& path) {
            WIN32_FILE_ATTRIBUTE_DATA data = {};
            return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow >= (1u << 20) &&
                   data.nFileSizeLow < largeBytes.size();
        };
        bool cutInLargeFile = false;
        const CActionRun cut = Run(m_drive, "hostConfigure", [&](const std::vector<std::string>& trace) {
            if (!Holds(trace, "op CopyHbciKernelToHost"))
                return false;
            if (!c.midFile)
                return true;
            cutInLargeFile = partlyCopied(stage) || partlyCopied(m_drive.host + "\\hbkernel\\" + large);
            return cutInLargeFile;
        });
        held.reset();
        ASSERT_TRUE(cut.killed) << "the configuration ended before its kernel copy";
        EXPECT_TRUE(Holds(cut.trace, "op ConfigureRegistry"));
        EXPECT_FALSE(Holds(cut.trace, "op SetupDataSources")) << "the configuration was not cut";
        if (c.midFile) {
            EXPECT_TRUE(cutInLargeFile) << "the cut did not land in the large file";
        }
        // Each kernel file on the host is the drive's whole, or not there yet.
        for (const std::string& name : ListTree(kernel)) {
            std::string onDrive, onHost;
            if (name.back() == '\\' || !testsupport::ReadFileBytes(m_drive.host + "\\hbkernel\\" + name, onHost))
                continue;
            ASSERT_TRUE(testsupport::ReadFileBytes(kernel + "\\" + name, onDrive)) << name;
            EXPECT_TRUE(onHost == onDrive) << name << ": " << onHost.size() << " of " << onDrive.size() << " bytes";
        }

        const CActionRun cleanup = Run(m_drive, "hostCleanUp");
        EXPECT_TRUE(FileHolds(m_drive.Data() + "\\reg.xml", saved)) << "the drive's snapshot changed";
        ExpectSessionOnDrive(m_drive);
        // The cut copy holds nothing the drive lacks: it goes without a word.
        EXPECT_TRUE(cleanup.boxes.empty()) << Boxes();
        EXPECT_EQ("", Lines(PcChanges(before))) << "left on the PC";

        m_log.clear();
        Run(m_drive, "hostConfigure");
        ExpectSessionInSettingsKey(m_drive);
        Run(m_drive, "appStart");
        Run(m_drive, "appStop");
        Run(m_drive, "hostCleanUp");
        ExpectSessionOnDrive(m_drive);
        ExpectPcCleanAndNoBox(before);
        m_log.clear();
    }
}

// The PC already holds another drive's session (that drive was pulled and its
// session kept here): this drive's whole lifecycle neither takes nor drops it,
// and it goes onto its own drive when that comes back.
TEST_F(U3Lifecycle, PcAlreadyHoldingAnotherDrivesSession)
{
    MakeOtherDrive();
    const CPcListing before = ListPc();
    Run(m_other, "hostConfigure");
    Run(m_other, "appStart");
    Pull(m_other);
    const CActionRun otherCleanup = Run(m_other, "hostCleanUp");
    ExpectOnlyAnnouncedKeep(before, otherCleanup, m_other);
    const CPcListing withOther = ListPc();
    m_log.clear();

    Run(m_drive, "hostConfigure");
    Run(m_drive, "appStart");
    Run(m_drive, "appStop");
    Run(m_drive, "hostCleanUp");
    ExpectSessionOnDrive(m_drive);
    std::string snapshot;
    ASSERT_TRUE(testsupport::ReadFileBytes(m_drive.Data() + "\\reg.xml", snapshot));
    EXPECT_EQ(std::string::npos, snapshot.find("ORBTEST-0002")) << "the other drive's session went onto this one";
    ExpectPcCleanAndNoBox(withOther);

    PlugBack(m_other);
    Run(m_other, "hostConfigure");
    ExpectSessionInSettingsKey(m_other);
    ExpectKernelOnDrive(m_other);
    Run(m_other, "appStop");
    Run(m_other, "hostCleanUp");
    ExpectSessionOnDrive(m_other);
    EXPECT_EQ("", Lines(PcChanges(before))) << "left on the PC";
}

}  // namespace
}  // namespace u3life
