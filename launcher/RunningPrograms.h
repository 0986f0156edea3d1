#pragma once
// Whether the banking application (or any program) still runs from a folder:
// the clean-up waits for it to end, and a configuration never takes the
// settings key of a session whose application runs.
#include <string>

// A process other than this one and the one that started it runs a program
// placed directly in the folder (no trailing separator). False for an empty
// folder, or when the processes cannot be listed.
bool ProgramRunsFrom(const std::string& folder);
