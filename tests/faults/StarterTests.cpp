// The plain stick's starter end to end: orbstart.exe on the drive runs the
// configuration, the application (the clean-up stand-in in its place, as
// Orbana.exe), the stop and the clean-up, for a whole session, an application
// that crashes, a mIDentity device, and a stick pulled before the end.
#include <windows.h>

#include <string>
#include <vector>

#include "FaultSupport.h"
#include "MsgBoxAnswerer.h"
#include "common/ProgramsUnderTest.h"

namespace {

using faults::FileBytes;

using faults::DriveRequest;
using faults::Missing;

const char kSessionValue[] = "Sitzungswert";
const char kDriveGoneText[] =
    "Das mobile Laufwerk ist nicht mehr erreichbar: Es wurde abgezogen, bevor Orbana Software Ihre Daten "
    "darauf sichern und diesen PC aufräumen konnte.\n"
    "Ihre Einstellungen bleiben auf diesem PC erhalten. Bitte stecken Sie das Laufwerk wieder an diesem PC an "
    "und starten Sie Orbana Software erneut: Die Einstellungen werden dann auf das Laufwerk übernommen.";

class Starter : public faults::CFaultTest {
protected:
    void SetUp() override
    {
        faults::CFaultTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FillDrive();
        // The programs run from the drive's folder: the run-time library the
        // stand-in files name would be loaded in place of the system's.
        DeleteFileA((Exec() + "\\msvcrt.dll").c_str());
        struct Program { std::string from; const char* name; };
        const Program programs[] = {
            {testsupport::ProgramUnderTest(ORBWUSB_EXE), "orbwusb.exe"},
            {testsupport::ProgramUnderTest(ORBSTART_EXE), "orbstart.exe"},
            // The stand-in is a test program: always this build's.
            {testsupport::UnixToWinePath(CLEANUP_STANDIN_EXE), "Orbana.exe"},
        };
        for (const Program& program : programs)
            ASSERT_TRUE(CopyFileA(program.from.c_str(), (Exec() + "\\" + program.name).c_str(), FALSE)) << program.from;
    }

    std::string Ready() const { return Local("ready.txt"); }
    std::string Stop() const { return Local("stop.txt"); }
    std::string Record() const { return Local("record.txt"); }

    // Starts the starter as Explorer would (its own folder is not the working
    // folder), the stand-in told what to do as the application.
    bool StartStarter(testsupport::CChildProcess& starter, const std::string& args, const std::string& application)
    {
        DeleteFileA(Ready().c_str());
        DeleteFileA(Stop().c_str());
        testsupport::ProcessLaunch launch;
        launch.exe = Exec() + "\\orbstart.exe";
        launch.args = args;
        launch.workDir = Local("");
        launch.env = BaseEnvironment();
        launch.env.push_back({"ORB_STANDIN_ARGS", "--record " + Record() + " --ready " + Ready() + " --stop " + Stop() +
                                                      " --timeout 120000 " + application});
        return starter.Start(launch);
    }

    // The application runs: the configuration before it has ended.
    bool WaitForApplication() const
    {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 120000; Sleep(20)) {
            if (!Missing(Ready()))
                return true;
        }
        return false;
    }

    void EndApplication() const { ASSERT_TRUE(testsupport::WriteFileBytes(Stop(), "stop")); }

    std::string SettingsValue(const std::string& name) const
    {
        const auto values = hostops::ReadStringValues(hostops::kSettingsKey);
        const auto it = values.find(name);
        return it == values.end() ? std::string("<none>") : it->second;
    }

    // What the whole session left: the session's value in reg.xml (in the
    // stick's folder, its data folder), nothing of it on the PC, no box.
    void ExpectSessionSavedAndHostClean()
    {
        const std::string snapshot = FileBytes(Exec() + "\\reg.xml");
        EXPECT_NE(std::string::npos, snapshot.find(kSessionValue)) << snapshot;
        EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, hostops::kSettingsKey));
        EXPECT_EQ(std::vector<bool>({false, false, false}), DataSourcesPresent());
        const std::string log = FileBytes(Exec() + "\\orb.log");
        EXPECT_EQ(std::string::npos, log.find("Meldung: ")) << log;
    }
};

// A whole session from one start, the application ending by itself or crashing,
// on a USB stick (stop, then clean-up) and a mIDentity device (its clean-up saves).
TEST_F(Starter, RunsAWholeSessionFromOneStart)
{
    struct Case { const char* name; const char* args; bool crash; const char* deviceType; };
    const Case cases[] = {
        {"USB stick", "", false, "2"},
        {"USB stick, the application crashes", "", true, "2"},
        {"mIDentity", "-midentity", false, "3"},
        {"mIDentity, the application crashes", "-midentity", true, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA((Exec() + "\\reg.xml").c_str());
        testsupport::CChildProcess starter;
        ASSERT_TRUE(StartStarter(starter, c.args, std::string("--set-value ") + kSessionValue + (c.crash ? " --crash" : "")));
        ASSERT_TRUE(WaitForApplication()) << "the application was never started";
        // The configuration ran before the application, in the stick's folder.
        EXPECT_EQ(c.deviceType, SettingsValue("MVDeviceType"));
        EXPECT_EQ(Exec(), SettingsValue("AppDeviceExecPath"));
        EXPECT_EQ(std::vector<bool>({true, true, true}), DataSourcesPresent());
        EXPECT_FALSE(starter.Wait(0)) << "the starter waits for the application";
        EndApplication();
        ASSERT_TRUE(starter.Wait(120000)) << "the starter did not end";
        EXPECT_EQ(0u, starter.ExitCode());
        // The application really crashed, or really ended by itself.
        EXPECT_EQ(c.crash ? "ready\n" : "ready\nended\n", FileBytes(Ready()));
        ExpectSessionSavedAndHostClean();
    }
}

// The stick pulled while the application runs: neither the stop nor the
// clean-up can start, which the starter says in one box; the settings stay on
// the PC, and the next start from the stick on this PC takes them onto it.
TEST_F(Starter, StickPulledBeforeTheEndKeepsTheSessionOnThePc)
{
    testsupport::CChildProcess starter;
    ASSERT_TRUE(StartStarter(starter, "", std::string("--set-value ") + kSessionValue));
    ASSERT_TRUE(WaitForApplication());
    ASSERT_TRUE(DriveRequest("pull"));
    EXPECT_TRUE(Missing(Exec())) << "the stick is still there";
    EndApplication();
    testsupport::MessageBoxInfo box;
    ASSERT_TRUE(testsupport::WaitForMessageBox(starter.Id(), 60000, box)) << "no box";
    EXPECT_EQ(kDriveGoneText, box.text);
    EXPECT_EQ("Achtung!", box.caption);
    ASSERT_TRUE(testsupport::AnswerMessageBox(box, IDOK, 5000));
    ASSERT_TRUE(starter.Wait(60000));
    EXPECT_EQ(2u, starter.ExitCode());
    EXPECT_EQ("in der Sitzung", SettingsValue(kSessionValue)) << "the session is not on the PC any more";

    ASSERT_TRUE(DriveRequest("plug"));
    testsupport::CChildProcess again;
    ASSERT_TRUE(StartStarter(again, "", ""));
    ASSERT_TRUE(WaitForApplication());
    EXPECT_EQ("in der Sitzung", SettingsValue(kSessionValue)) << "the next configuration lost the session";
    EndApplication();
    ASSERT_TRUE(again.Wait(120000));
    EXPECT_EQ(0u, again.ExitCode());
    ExpectSessionSavedAndHostClean();
}

// Without the application on the stick the starter says so, and the session
// still ends as it should.
TEST_F(Starter, MissingApplicationIsToldAndTheSessionStillEnds)
{
    ASSERT_TRUE(DeleteFileA((Exec() + "\\Orbana.exe").c_str()));
    testsupport::CChildProcess starter;
    ASSERT_TRUE(StartStarter(starter, "", ""));
    testsupport::MessageBoxInfo box;
    ASSERT_TRUE(testsupport::WaitForMessageBox(starter.Id(), 60000, box)) << "no box";
    EXPECT_EQ(0u, box.text.find("Orbana Software kann nicht gestartet werden, weil diese Datei auf dem mobilen "
                                "Laufwerk fehlt oder sich nicht starten lässt:\n" + Exec() + "\\Orbana.exe\n"))
        << box.text;
    EXPECT_EQ(box.text.size() - std::string("Das Programm auf dem mobilen Laufwerk ist unvollständig. Bitte wenden Sie "
                                            "sich an den Support Ihrer Bank.").size(),
              box.text.rfind("\nDas Programm auf dem mobilen Laufwerk ist unvollständig.") + 1)
        << box.text;
    EXPECT_EQ("Achtung!", box.caption);
    ASSERT_TRUE(testsupport::AnswerMessageBox(box, IDOK, 5000));
    ASSERT_TRUE(starter.Wait(120000));
    EXPECT_EQ(1u, starter.ExitCode());
    EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, hostops::kSettingsKey));
    EXPECT_EQ(std::vector<bool>({false, false, false}), DataSourcesPresent());
}

}  // namespace
