// Folders with blanks and umlauts, folders at the platform's path limit, and a
// drive whose volume has no label: a whole cycle carries everything.
#include "FaultSupport.h"

#include <cstring>

namespace faults {
namespace {

using faults::FileBytes;

using hostops::FileHolds;

// folder + "\" + segments of the given name until the result is length long.
std::string PadPath(const std::string& folder, const std::string& segment, size_t length)
{
    std::string path = folder;
    while (path.size() + 1 + segment.size() < length)
        path += "\\" + segment;
    const size_t rest = length - path.size() - 1;
    return rest == 0 ? path : path + "\\" + std::string(rest, 'x');
}

class PathLimits : public CFaultTest {};

TEST_F(PathLimits, DriveWithoutLabelAndFoldersWithBlanksAndUmlauts)
{
    char label[MAX_PATH] = "sentinel";
    ASSERT_TRUE(GetVolumeInformationA((Drive() + "\\").c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ("", label);

    // The drive's folders and the host folder named the way a German user names them.
    m_driveRoot += "\\Mein Stick äöü ß";
    const std::string host = Local("Programme Ä Ö Ü\\Orbana Software ß");
    ASSERT_TRUE(testsupport::MakeDirs(host));
    for (const std::string& folder : {Exec(), Data(), Docs()})
        ASSERT_TRUE(testsupport::MakeDirs(folder)) << folder;
    FillDrive();
    std::vector<EnvChange> env = U3Environment();
    env.push_back({"U3_HOST_EXEC_PATH", host});

    EXPECT_TRUE(LaunchWith("-u3hostconfig", env, RunHooks()).run.boxes.empty());
    std::map<std::string, std::string> values = hostops::ReadStringValues(hostops::kSettingsKey);
    EXPECT_EQ(Data(), values["LocalDataPath"]);
    EXPECT_EQ(host, values["AppHostExecPath"]);
    EXPECT_TRUE(FileHolds(host + "\\Orbana.exe", "program file Orbana.exe"));
    WriteApplicationSettings("Grüße");
    ASSERT_TRUE(testsupport::WriteFileBytes(host + "\\hbkernel\\upd\\Überweisung.upd", "neue upd"));
    const hostops::RegTree settings = Settings();

    LaunchWith("-u3appstop", env, RunHooks());
    EXPECT_TRUE(FileHolds(Data() + "\\hbkernel\\upd\\Überweisung.upd", "neue upd"));
    LaunchWith("-u3hostcleanup", env, RunHooks());
    EXPECT_TRUE(Missing(host + "\\Orbana.exe"));
    EXPECT_FALSE(hostops::KeyExists(HKEY_CURRENT_USER, hostops::kSettingsKey));
    LaunchWith("-u3hostconfig", env, RunHooks());
    EXPECT_EQ(settings, Settings());
    EXPECT_TRUE(FileHolds(host + "\\hbkernel\\upd\\Überweisung.upd", "neue upd"));
    testsupport::RemoveTree(Local("Programme Ä Ö Ü"));
}

TEST_F(PathLimits, FoldersAtThePathLimit)
{
    // The longest name below each folder ends exactly at the limit (259
    // characters, the last one the ANSI functions take).
    // (With the snapshot at the limit the kernel data cannot be there too.)
    struct Case { const char* name; const char* dataTail; const char* hostTail; bool kernel; };
    const Case cases[] = {
        {"snapshot at the limit", "\\reg.xml", "\\orbkategorie.dll", false},
        {"kernel data at the limit", "\\hbkernel\\ptsec\\customer.sec", "\\hbkernel\\ptsec\\customer.sec", true},
    };
    FillDrive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(&c - cases);
        const std::string data = PadPath(DriveRoot() + "\\Daten" + tag, "Ordner mit Ä", 259 - strlen(c.dataTail));
        const std::string host = PadPath(Local("Host" + tag), "Programme Ö", 259 - strlen(c.hostTail));
        ASSERT_TRUE(testsupport::MakeDirs(data)) << data;
        ASSERT_TRUE(testsupport::MakeDirs(host)) << host;
        if (c.kernel) {
            ASSERT_TRUE(WriteTree(data + "\\hbkernel", ReadTree(Data() + "\\hbkernel")));
        }
        testsupport::DeleteHkcuTree(hostops::kSettingsKey);
        std::vector<EnvChange> env = U3Environment();
        env.push_back({"U3_APP_DATA_PATH", data});
        env.push_back({"U3_HOST_EXEC_PATH", host});

        const FaultRun config = LaunchWith("-u3hostconfig", env, RunHooks());
        EXPECT_TRUE(config.run.boxes.empty());
        for (const std::string& name : ProgramFiles())
            EXPECT_TRUE(FileHolds(host + "\\" + name, "program file " + name)) << name;
        WriteApplicationSettings("lang");
        if (c.kernel) {
            ASSERT_TRUE(testsupport::WriteFileBytes(host + "\\hbkernel\\bpd\\neuer.bpd", "neu"));
        }
        const hostops::RegTree settings = Settings();

        LaunchWith("-u3appstop", env, RunHooks());
        EXPECT_NE("<missing>", FileBytes(data + "\\reg.xml"));
        EXPECT_EQ(c.kernel, FileHolds(data + "\\hbkernel\\bpd\\neuer.bpd", "neu"));
        LaunchWith("-u3hostcleanup", env, RunHooks());
        LaunchWith("-u3hostconfig", env, RunHooks());
        EXPECT_EQ(settings, Settings());
        if (c.kernel) {
            EXPECT_TRUE(FileHolds(host + "\\hbkernel\\bpd\\neuer.bpd", "neu"));
            EXPECT_TRUE(FileHolds(host + "\\hbkernel\\bpd\\customer.bpd", "customer bpd"));
        }
        testsupport::RemoveTree(Local("Host" + tag));
    }
}

}  // namespace
}  // namespace faults
