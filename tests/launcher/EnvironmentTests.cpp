// The U3 environment from its four variables, the working-directory environment.
#include <gtest/gtest.h>

#include <memory>

#include "EnvTestSupport.h"
#include "common/TestSupport.h"
#include "launcher/AppEnvironment.h"

using launchertest::ApplyU3Paths;
using launchertest::CScopedEnvironment;
using launchertest::CScopedWorkingDirectory;
using launchertest::U3Paths;

namespace {

struct Paths { std::string appData, hostExec, deviceExec, deviceDocument; };

Paths PathsOf(const CAppEnvironment& environment)
{
    return {environment.GetAppDataPath(), environment.GetHostExecPath(), environment.GetDeviceExecPath(),
            environment.GetDeviceDocumentPath()};
}

void ExpectPaths(const Paths& expected, const CAppEnvironment& environment)
{
    const Paths actual = PathsOf(environment);
    EXPECT_EQ(expected.appData, actual.appData);
    EXPECT_EQ(expected.hostExec, actual.hostExec);
    EXPECT_EQ(expected.deviceExec, actual.deviceExec);
    EXPECT_EQ(expected.deviceDocument, actual.deviceDocument);
}

TEST(U3Environment, VariablesSetAndUnset)
{
    const std::string longPath = "E:\\" + std::string(400, 'x');
    struct Case { const char* name; U3Paths variables; Paths expected; };
    const Case cases[] = {
        {"all four", {"E:\\Data", "C:\\Host", "E:\\Exec", "E:\\Docs"}, {"E:\\Data", "C:\\Host", "E:\\Exec", "E:\\Docs"}},
        {"only host", {nullptr, "C:\\Host", nullptr, nullptr}, {"", "C:\\Host", "", ""}},
        {"none", {nullptr, nullptr, nullptr, nullptr}, {"", "", "", ""}},
        {"only documents", {nullptr, nullptr, nullptr, "E:\\Docs"}, {"", "", "", "E:\\Docs"}},
        // copied unchanged: separators, blanks and quotes stay
        {"unchanged", {"E:\\Data\\", " C:\\Host ", "\"E:\\Exec\"", "E:/Docs/"},
         {"E:\\Data\\", " C:\\Host ", "\"E:\\Exec\"", "E:/Docs/"}},
        {"longer than MAX_PATH", {longPath.c_str(), nullptr, nullptr, nullptr}, {longPath, "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScopedEnvironment environment;
        ApplyU3Paths(environment, c.variables);
        CU3Environment u3;
        ExpectPaths(c.expected, u3);
    }
}

TEST(U3Environment, SetterChangesOnlyItsPath)
{
    CScopedEnvironment variables;
    ApplyU3Paths(variables, {"E:\\Data", "C:\\Host", "E:\\Exec", "E:\\Docs"});
    std::unique_ptr<CAppEnvironment> environment(new CU3Environment);
    environment->SetHostExecPath("D:\\Other");
    ExpectPaths({"E:\\Data", "D:\\Other", "E:\\Exec", "E:\\Docs"}, *environment);
}

TEST(U3Environment, ReadsTheVariablesOnlyWhenMade)
{
    CScopedEnvironment variables;
    ApplyU3Paths(variables, {"E:\\Data", "C:\\Host", "E:\\Exec", "E:\\Docs"});
    CU3Environment u3;
    variables.Set("U3_APP_DATA_PATH", "E:\\Changed");
    EXPECT_EQ("E:\\Data", u3.GetAppDataPath());
}

// A folder of this process on the mapped removable drive, removed again at the end.
class CDriveFolder {
public:
    explicit CDriveFolder(const char* name)
        : m_path(testsupport::TestDrive().empty()
                     ? std::string()
                     : testsupport::TestDrive() + "\\" + name + "_" + std::to_string(GetCurrentProcessId()))
    {
        if (!m_path.empty())
            testsupport::MakeDirs(m_path);
    }
    ~CDriveFolder()
    {
        if (!m_path.empty())
            testsupport::RemoveTree(m_path);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

TEST(UsbEnvironment, WorkingDirectoryInAllFourPaths)
{
    CDriveFolder folder("Usb");
    if (folder.Path().empty())
        GTEST_SKIP() << "no test drive mapped";
    CScopedWorkingDirectory cwd(folder.Path());
    ASSERT_TRUE(cwd.Changed());
    CUsbEnvironment usb;
    ExpectPaths({folder.Path(), folder.Path(), folder.Path(), folder.Path()}, usb);
    EXPECT_EQ("", usb.GetForeignFolder());
}

// The customer's settings go to the drive only: a working directory on the
// host (the system drive, its root, a folder of it) gives no paths at all.
TEST(UsbEnvironment, WorkingDirectoryOffTheDriveGivesNoPaths)
{
    testsupport::CTempDir folder;
    for (const std::string& path : {folder.Path(), std::string("C:\\")}) {
        SCOPED_TRACE(path);
        CScopedWorkingDirectory cwd(path);
        ASSERT_TRUE(cwd.Changed());
        CUsbEnvironment usb;
        ExpectPaths({"", "", "", ""}, usb);
        EXPECT_EQ(path, usb.GetForeignFolder());
    }
}

TEST(UsbEnvironment, WorkingDirectoryOnTheMappedDrive)
{
    const std::string drive = testsupport::TestDrive();
    if (drive.empty())
        GTEST_SKIP() << "no test drive mapped";
    const std::string folder = drive + "\\App_" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(testsupport::MakeDirs(folder));
    {
        CScopedWorkingDirectory cwd(folder);
        ASSERT_TRUE(cwd.Changed());
        CUsbEnvironment usb;
        ExpectPaths({folder, folder, folder, folder}, usb);
    }
    {
        // The drive's root keeps its separator: that is the working directory's text.
        CScopedWorkingDirectory cwd(drive + "\\");
        ASSERT_TRUE(cwd.Changed());
        CUsbEnvironment usb;
        const std::string root = drive + "\\";
        ExpectPaths({root, root, root, root}, usb);
    }
    testsupport::RemoveTree(folder);
}

TEST(UsbEnvironment, IgnoresTheU3Variables)
{
    CDriveFolder folder("UsbU3");
    if (folder.Path().empty())
        GTEST_SKIP() << "no test drive mapped";
    CScopedEnvironment variables;
    ApplyU3Paths(variables, {"E:\\Data", "C:\\Host", "E:\\Exec", "E:\\Docs"});
    CScopedWorkingDirectory cwd(folder.Path());
    ASSERT_TRUE(cwd.Changed());
    CUsbEnvironment usb;
    ExpectPaths({folder.Path(), folder.Path(), folder.Path(), folder.Path()}, usb);
}

}  // namespace
