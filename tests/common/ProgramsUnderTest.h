#pragma once
// The programs the end-to-end tests start: those of this build, or, when
// ORB_PROGRAMS_DIR names a folder (tests/run-tests.sh --programs), the files of
// the same names there. So the same 64-bit tests drive the 32-bit shipping build.
#include <string>

namespace testsupport {

// The Windows path of the program or library that stands for builtPath (a Unix
// path in this build).
std::string ProgramUnderTest(const std::string& builtPath);

// Whether the programs under test are another build's (ORB_PROGRAMS_DIR is set).
bool ProgramsFromElsewhere();

}  // namespace testsupport
