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
            m_find = FindFirstFileExA(m_pattern.c_str(), FindExInfoBasic, &m_data,
                                      FindExSearchNameMatch, nullptr, 0);
            if (m_find == INVALID_HANDLE_VALUE)
                return nullptr;
        } else {
            if (m_find == INVALID_HANDLE_VALUE)
                return nullptr;
            if (!FindNextFileA(m_find, &m_data)) {
                Close();
                return nullptr;
            }
        }
        if (!IsDotEntry(m_data.cFileName))
            return &m_data;
    }
}

void CFindEntries::Close()
{
    if (m_find != INVALID_HANDLE_VALUE) {
        FindClose(m_find);
        m_find = INVALID_HANDLE_VALUE;
    }
}
