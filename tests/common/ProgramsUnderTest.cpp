#include "ProgramsUnderTest.h"

#include <windows.h>

#include "TestSupport.h"

namespace testsupport {

namespace {

constexpr char kProgramsDir[] = "ORB_PROGRAMS_DIR";

std::string ProgramsDir()
{
    char value[MAX_PATH + 1] = {0};
    const DWORD length = GetEnvironmentVariableA(kProgramsDir, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

}  // namespace

std::string ProgramUnderTest(const std::string& builtPath)
{
    std::string folder = ProgramsDir();
    if (folder.empty())
        return UnixToWinePath(builtPath);
    if (folder.back() == '/')
        folder.pop_back();
    const size_t slash = builtPath.find_last_of('/');
    return UnixToWinePath(folder + "/" + builtPath.substr(slash == std::string::npos ? 0 : slash + 1));
}

bool ProgramsFromElsewhere()
{
    return !ProgramsDir().empty();
}

}  // namespace testsupport
