#pragma once
// Comparing against the fixed ASCII names of the registry classes (root names, type
// names, element and attribute names): case is ignored for the letters A-Z only.
// Cheaper than the linguistic comparison and never takes a stranger name for one of them.
#include <string>
#include <vector>

#include "classlib/String.h"

// The name the snapshot gives the key's unnamed value.
constexpr char kDefaultName[] = "(Default)";

inline bool EqualsNoCaseAscii(const CString& text, const char* fixed)
{
    const std::string& s = text.str();
    size_t i = 0;
    for (; i < s.size(); ++i) {
        char a = s[i], b = fixed[i];
        if (b == '\0')
            return false;
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return fixed[i] == '\0';
}

// The levels of a key path, split at each backslash; empty levels vanish.
inline void AppendKeyPathLevels(const std::string& path, std::vector<std::string>& levels)
{
    std::string level;
    for (char c : path) {
        if (c == '\\') {
            if (!level.empty())
                levels.push_back(level);
            level.clear();
        } else {
            level += c;
        }
    }
    if (!level.empty())
        levels.push_back(level);
}
