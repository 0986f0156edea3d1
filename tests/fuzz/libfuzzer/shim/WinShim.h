#pragma once
// What the libFuzzer harness sees of the in-memory Windows stand-ins.
#include <map>
#include <string>
#include <vector>

namespace shim {

// Files: opening this name for reading gives these bytes.
void SetMemoryFile(const std::string& name, const std::string& bytes);

// The registry: every key by its full path in lower case ("hkcu\software\x"), with
// the number of values it holds.
std::map<std::string, size_t> RegistryKeys();
// Drops every key except the roots and the given paths (lower case, with their parents).
void ResetRegistry(const std::vector<std::string>& keep);
// Key handles opened and not yet closed.
size_t OpenKeyHandles();

}  // namespace shim
