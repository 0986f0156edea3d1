#include "ProgramsUnderTest.h"

#include <windows.h>

#include <gtest/gtest.h>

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

// The labels the suite gave the running test (ORB_TEST_LABELS, set through
// tests/CMakeLists.txt); empty when the program runs outside the suite.
std::string TestLabels()
{
    char value[256] = {0};
    const DWORD length = GetEnvironmentVariableA("ORB_TEST_LABELS", value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

bool HasLabel(const std::string& labels, const char* label)
{
    const std::string wanted = std::string(",") + label + ",";
    return ("," + labels + ",").find(wanted) != std::string::npos;
}

}  // namespace

std::string ProgramUnderTest(const std::string& builtPath)
{
    // A test without the label would be missing from the pass against the
    // 32-bit programs, and an in-process run would start it beside others.
    const std::string labels = TestLabels();
    if (!labels.empty() && !HasLabel(labels, "programs"))
        ADD_FAILURE() << "this test starts or reads " << builtPath << " but is labelled \"" << labels
                      << "\", not \"programs\" (name its cases in the PROGRAMS filter of its program's "
                         "orb_add_gtest in tests/)";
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
