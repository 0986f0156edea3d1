// The switch table, its substring and order rules, and the "-update:" text rule.
#include <gtest/gtest.h>

#include <set>

#include "launcher/OrbwusbApp.h"

namespace {

struct SwitchCase {
    const char* commandLine;
    int action;
    int deviceType;
    const char* updatePath;
};

TEST(CommandLine, SwitchTable)
{
    const SwitchCase cases[] = {
        // every row of the table
        {"-u3hostconfig", 1, 1, ""},
        {"-u3hostcleanup", 2, 1, ""},
        {"-u3appstop", 3, 1, ""},
        {"-usbhostconfig", 1, 2, ""},
        {"-usbhostcleanup", 2, 2, ""},
        {"-usbappstop", 3, 2, ""},
        {"-midentityhostconfig", 1, 3, ""},
        {"-midentityhostcleanup", 2, 3, ""},
        {"-update:C:\\Host\\Exec\\", 4, 1, "C:\\Host\\Exec"},
        // nothing recognised
        {"", 0, 0, ""},
        {"-help", 0, 0, ""},
        {"-midentityappstop", 0, 0, ""},          // no stop switch for mIDentity
        {"u3hostconfig", 0, 0, ""},               // the dash belongs to the switch
        {"-u3host", 0, 0, ""},
        // case-sensitive
        {"-U3HOSTCONFIG", 0, 0, ""},
        {"-Usbhostconfig", 0, 0, ""},
        {"-UPDATE:C:\\A\\", 0, 0, ""},
        // substring search: anything may stand around the switch
        {"x-u3hostconfigy", 1, 1, ""},
        {"  -usbappstop  ", 3, 2, ""},
        {"\"-midentityhostcleanup\"", 2, 3, ""},
        {"/x -usbhostcleanup/y", 2, 2, ""},
        // the table's order decides, not the order on the line
        {"-usbhostcleanup -u3hostconfig", 1, 1, ""},
        {"-midentityhostconfig -usbappstop", 3, 2, ""},
        {"-usbhostconfig -u3appstop", 3, 1, ""},
        {"-u3appstop -update:C:\\A\\", 3, 1, ""},
        {"-update:C:\\A\\ -usbhostcleanup", 2, 2, ""},
        // the update text: the folder after the switch, as the user named it, without
        // quotes, surrounding blanks and trailing separators
        {"-update:", 4, 0, ""},
        {"-update:\\", 4, 0, ""},
        {"-update:\"\"", 4, 0, ""},
        {"-update:  ", 4, 0, ""},
        {"-update:X", 4, 1, "X"},
        {"-update:C:\\A", 4, 1, "C:\\A"},
        {"-update:C:\\Ziel", 4, 1, "C:\\Ziel"},
        {"-update:C:\\A//", 4, 1, "C:\\A"},
        {"a:b -update:C:\\A\\", 4, 1, "C:\\A"},
        {"-update:\"C:\\Program Files\\Orbana\\\"", 4, 1, "C:\\Program Files\\Orbana"},
        {"\"-update:C:\\Program Files\\Orbana\"", 4, 1, "C:\\Program Files\\Orbana"},
        {"-update: C:\\A\\ ", 4, 1, "C:\\A"},
        {"x -update:D:\\Update\\Folder\\", 4, 1, "D:\\Update\\Folder"},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(std::string("command line: [") + c.commandLine + "]");
        COrbwusbApp app;
        app.ParseCommandLine(c.commandLine);
        EXPECT_EQ(c.action, app.GetAction());
        EXPECT_EQ(c.deviceType, app.GetDeviceType());
        EXPECT_EQ(c.updatePath, app.UpdatePath);
    }
}

TEST(CommandLine, NumbersOfActionsAndDeviceTypes)
{
    EXPECT_EQ(0, static_cast<int>(DeviceType::DeviceNone));
    EXPECT_EQ(1, static_cast<int>(DeviceType::DeviceU3));
    EXPECT_EQ(2, static_cast<int>(DeviceType::DeviceUsb));
    EXPECT_EQ(3, static_cast<int>(DeviceType::DeviceMIdentity));
    EXPECT_EQ(0, static_cast<int>(RunAction::ActionNone));
    EXPECT_EQ(1, static_cast<int>(RunAction::ActionHostConfig));
    EXPECT_EQ(2, static_cast<int>(RunAction::ActionHostCleanup));
    EXPECT_EQ(3, static_cast<int>(RunAction::ActionAppStop));
    EXPECT_EQ(4, static_cast<int>(RunAction::ActionUpdate));
}

// The accessors store and load the numbers above.
TEST(CommandLine, InitialValuesAndAccessors)
{
    COrbwusbApp app;
    EXPECT_EQ(0, app.GetAction());       // none
    EXPECT_EQ(0, app.GetDeviceType());   // none
    EXPECT_EQ("", app.UpdatePath);
    EXPECT_EQ(0, app.GetProgressPos());

    app.SetAction(3);       // application stop
    app.SetDeviceType(3);   // mIDentity
    EXPECT_EQ(3, app.GetAction());
    EXPECT_EQ(3, app.GetDeviceType());

    // An unrecognised line sets nothing, so earlier values stay.
    app.ParseCommandLine("-nothing");
    EXPECT_EQ(3, app.GetAction());
    EXPECT_EQ(3, app.GetDeviceType());
}

TEST(CommandLine, ShortUpdateTextKeepsTheDeviceType)
{
    // "-update:" without a folder changes only the action.
    COrbwusbApp app;
    app.SetDeviceType(2);   // USB stick
    app.ParseCommandLine("-update:\\");
    EXPECT_EQ(4, app.GetAction());   // update
    EXPECT_EQ(2, app.GetDeviceType());
    EXPECT_EQ("", app.UpdatePath);
}

TEST(ProgramFiles, KindsCountsAndOrder)
{
    COrbwusbApp app;
    const std::vector<std::string>& files = app.ProgramFiles;
    ASSERT_EQ(71u, files.size());

    const char* fixedTail[] = {"orbwusb.exe", "msvcr100.dll", "msvcp100.dll", "mfc100deu.dll", "mfc100.dll",
                               "mfc42.dll", "msvcirt.dll", "msvcp60.dll", "msvcrt.dll"};
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i + 63);
        EXPECT_EQ(fixedTail[i], files[62 + i]);
    }

    auto endsWith = [](const std::string& name, const char* extension) {
        const std::string ext = extension;
        return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    };
    struct Kind { size_t first, last; const char* extension; };   // 1-based positions
    const Kind kinds[] = {{1, 2, ".exe"}, {3, 3, ".chm"}, {4, 43, ".dll"}, {44, 58, ".INF"}, {59, 62, ".WVD"}};
    for (const Kind& kind : kinds) {
        for (size_t position = kind.first; position <= kind.last; ++position) {
            SCOPED_TRACE(position);
            EXPECT_TRUE(endsWith(files[position - 1], kind.extension)) << files[position - 1];
        }
    }

    std::set<std::string> seen;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::string::npos, name.find_first_of("\\/:")) << "bare file names only";
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(seen.insert(lower).second) << "listed twice";
    }
}

}  // namespace
