#pragma once
// CRegistryWriter: lokset's one registry operation, used by both of its paths
// (the bank code and the set-aside bank-data folder).
#include <windows.h>
#include <string>

class CRegistryWriter {
public:
    // Creates or opens root\subKey and stores text as a REG_SZ value under
    // valueName, with its terminating zero byte. True only if creating the
    // key, setting the value and closing the key all succeed. Shows nothing.
    static bool WriteString(HKEY root, std::string subKey, std::string valueName, std::string text);
};
