// Folders with blanks and umlauts, folders at the platform's path limit, and a
// drive whose volume has no label: a whole cycle carries everything.
#include "FaultSupport.h"

namespace faults {
namespace {

using hostops::FileHolds;

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    return testsupport::ReadFileBytes(path, bytes) ? bytes : std::string("<missing>");
}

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
    // reg.xml and the longest program file name end exactly at the limit
    // (259 characters, the last one the ANSI functions take).
    const std::string data = PadPath(DriveRoot() + "\\Daten", "Ordner mit Ä", 259 - std::string("\\reg.xml").size());
    const std::string host = PadPath(Local("Host lang"), "Programme Ö", 259 - std::string("\\orbkategorie.dll").size());
    ASSERT_TRUE(testsupport::MakeDirs(data)) << data;
    ASSERT_TRUE(testsupport::MakeDirs(host)) << host;
    FillDrive();
    std::vector<EnvChange> env = U3Environment();
    env.push_back({"U3_APP_DATA_PATH", data});
    env.push_back({"U3_HOST_EXEC_PATH", host});

    const FaultRun config = LaunchWith("-u3hostconfig", env, RunHooks());
    EXPECT_TRUE(config.run.boxes.empty());
    for (const std::string& name : ProgramFiles())
        EXPECT_TRUE(FileHolds(host + "\\" + name, "program file " + name)) << name;
    WriteApplicationSettings("lang");
    const hostops::RegTree settings = Settings();

    LaunchWith("-u3appstop", env, RunHooks());
    EXPECT_EQ(259u, (data + "\\reg.xml").size());
    EXPECT_NE("<missing>", FileBytes(data + "\\reg.xml"));
    LaunchWith("-u3hostcleanup", env, RunHooks());
    LaunchWith("-u3hostconfig", env, RunHooks());
    EXPECT_EQ(settings, Settings());
    testsupport::RemoveTree(Local("Host lang"));
}

}  // namespace
}  // namespace faults
