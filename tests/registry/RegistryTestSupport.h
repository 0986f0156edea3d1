#pragma once
// Shared pieces of the registry tests: a recorder for the message boxes the
// import shows, and reading a whole key tree for comparison.
#include <windows.h>
#include <map>
#include <string>
#include <vector>

namespace regtest {

// Answers every message box with IDOK and records its text while it lives.
class CMessageRecorder {
public:
    CMessageRecorder();
    ~CMessageRecorder();
    CMessageRecorder(const CMessageRecorder&) = delete;
    CMessageRecorder& operator=(const CMessageRecorder&) = delete;
    const std::vector<std::string>& Messages() const;
};

struct RawValue {
    DWORD type = 0;
    std::string data;    // the bytes as stored
    bool operator==(const RawValue& other) const { return type == other.type && data == other.data; }
};

// One key: its values by name ("" for the unnamed one) and its subkeys by name.
struct KeyTree {
    std::map<std::string, RawValue> values;
    std::map<std::string, KeyTree> subkeys;
    bool operator==(const KeyTree& other) const { return values == other.values && subkeys == other.subkeys; }
};

// Reads HKCU\subKey with everything below it; false when the key cannot be opened.
bool ReadTree(const std::string& subKey, KeyTree& tree);
// Writes a tree below HKCU\subKey (created where missing).
bool WriteTree(const std::string& subKey, const KeyTree& tree);
// Counts keys of a tree, itself included.
size_t CountKeys(const KeyTree& tree);

bool SetRaw(const std::string& subKey, const char* name, DWORD type, const std::string& data);
bool GetRaw(const std::string& subKey, const char* name, RawValue& value);

std::string FileText(const std::string& path);   // "" when missing
bool FileExists(const std::string& path);

}  // namespace regtest
