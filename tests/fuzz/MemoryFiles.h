#pragma once
// Serves one file name from memory instead of the disk, for this program only:
// the program's own imports of CreateFileA, ReadFile and CloseHandle are
// redirected, and every other file passes through unchanged. Under Wine each
// file operation is a round trip to the server; with the input in memory a
// fuzz case costs only the parsing itself.
#include <string>

namespace fuzz {

// Redirects the imports once; false when they could not be found.
bool InstallMemoryFiles();
// From now on, opening exactly this path for reading gives these bytes (the string must
// live until the file is closed); nullptr stops serving it.
void ServeFromMemory(const std::string& path, const std::string* content);

}  // namespace fuzz
