#pragma once

// Directory listing used by the walks of CFileAndPathUtilities and the
// launcher: one owner of a find handle that opens on the first Next(), skips
// "." and "..", and closes itself. A listing that cannot be started simply has
// no entries; Failed() tells a missing folder from one that could not be read.
//
// It is also the one place that decides what a walk may enter: a directory
// carrying FILE_ATTRIBUTE_REPARSE_POINT (a junction or a directory symbolic
// link) is a link, never a folder to walk into.

#include <windows.h>
#include <string>

#include "classlib/Scoped.h"

class CFindEntries {
public:
    explicit CFindEntries(std::string pattern) : m_pattern(std::move(pattern)) {}
    ~CFindEntries() { Close(); }
    CFindEntries(const CFindEntries&) = delete;
    CFindEntries& operator=(const CFindEntries&) = delete;

    // The next entry other than "." and "..", or null when there is none.
    const WIN32_FIND_DATAA* Next();

    // After Next() gave null: true when the listing stopped for another reason
    // than its end, a missing folder or no match (a path beyond the length
    // limit, a read error part way, no access).
    bool Failed() const { return m_error != ERROR_SUCCESS; }

    static bool IsDirectory(const WIN32_FIND_DATAA& e) { return (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    static bool IsReadOnly(const WIN32_FIND_DATAA& e) { return (e.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0; }
    static bool IsLink(const WIN32_FIND_DATAA& e) { return IsLinkAttributes(e.dwFileAttributes); }
    // A directory that can be walked into: a directory and not a link.
    static bool IsFolder(const WIN32_FIND_DATAA& e) { return IsDirectory(e) && !IsLink(e); }
    // The same decision for a path given by name (a trailing separator is
    // ignored); false when the path does not exist.
    static bool IsLinkPath(const std::string& path);

private:
    static bool IsLinkAttributes(DWORD attributes)
    {
        const DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & link) == link;
    }
    void Close();
    void Stop(DWORD error);

    std::string m_pattern;
    CScopedFind m_find;
    bool m_started = false;
    DWORD m_error = ERROR_SUCCESS;
    WIN32_FIND_DATAA m_data = {};
};
