#pragma once

// Directory listing used by the walks of CFileAndPathUtilities: one owner of
// a find handle that opens on the first Next(), skips "." and "..", and
// closes itself. A listing that cannot be started simply has no entries.

#include <windows.h>
#include <string>

class CFindEntries {
public:
    explicit CFindEntries(std::string pattern) : m_pattern(std::move(pattern)) {}
    ~CFindEntries() { Close(); }
    CFindEntries(const CFindEntries&) = delete;
    CFindEntries& operator=(const CFindEntries&) = delete;

    // The next entry other than "." and "..", or null when there is none.
    const WIN32_FIND_DATAA* Next();

    static bool IsDirectory(const WIN32_FIND_DATAA& e) { return (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    static bool IsReadOnly(const WIN32_FIND_DATAA& e) { return (e.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0; }

private:
    void Close();

    std::string m_pattern;
    HANDLE m_find = INVALID_HANDLE_VALUE;
    bool m_started = false;
    WIN32_FIND_DATAA m_data = {};
};
