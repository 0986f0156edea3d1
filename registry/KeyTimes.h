#pragma once
// The write times of a key tree, read without reading a value: each key's
// last-write time (RegQueryInfoKey for the key itself, RegEnumKeyEx for each
// subkey), its name and its numbers of values and subkeys. Setting or deleting a
// value gives its key a new time, adding or removing a subkey gives the
// parent one; so the text changes with every change of the tree. Compared for
// equality only: a clock set back still gives a time unlike the recorded one.
#include <windows.h>

#include <string>

namespace keytimes {

// "" when the key does not exist or any key of the tree cannot be opened or
// listed: the tree's state is then unknown, never taken for unchanged.
std::string OfTree(HKEY root, const wchar_t* subKey);

}  // namespace keytimes
