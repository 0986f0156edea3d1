#include "ZelUtilities/FindEntries.h"

#include <cstring>

namespace {
bool IsDotEntry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}
}  // namespace

const WIN32_FIND_DATAA* CFindEntries::Next()
{
    for (;;) {
        if (!m_started) {
            m_started = true;
            // The basic level spares the short (8.3) names, which no walk uses.
            m_find.Reset(FindFirstFileExA(m_pattern.c_str(), FindExInfoBasic, &m_data,
                                          FindExSearchNameMatch, nullptr, 0));
            if (!m_find) {
                Stop(GetLastError());
                return nullptr;
            }
        } else {
            if (!m_find)
                return nullptr;
            if (!FindNextFileA(m_find.Get(), &m_data)) {
                Stop(GetLastError());
                return nullptr;
            }
        }
        if (!IsDotEntry(m_data.cFileName))
            return &m_data;
    }
}

bool CFindEntries::IsLinkPath(const std::string& path)
{
    std::string name = path;
    while (name.size() > 3 && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    return IsLinkAttributes(GetFileAttributesA(name.c_str()));
}

void CFindEntries::Stop(DWORD error)
{
    // The end of the listing, a missing folder and no match are not failures.
    if (error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        m_error = error;
    Close();
}

void CFindEntries::Close()
{
    m_find.Reset();
}
