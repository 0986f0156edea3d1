#pragma once
// A report-style list view of another process read and selected as a person
// would see it: the messages that carry a pointer get memory in the window's
// process, laid out for it (a 32-bit program's too, when it shares memory with
// this one; under user-mode emulation it does not, and a caller reads such a
// window by its keys and counts instead).
#include <windows.h>

#include <string>
#include <vector>

namespace hostops {

// Each row as its cells joined by tabs (empty cells at the end left off).
std::vector<std::string> ListRows(HWND list);
// Selects the row (alone: every other row deselected first).
void SetRowSelected(HWND list, size_t row, bool alone);

}  // namespace hostops
