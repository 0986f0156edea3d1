#include "launcher/SavedPaths.h"

#include <cstring>

#include "classlib/Scoped.h"

namespace savedpaths {

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The folder in one spelling: its backslashes as they are, as forward slashes,
// or doubled.
std::wstring Spelled(const std::wstring& folder, int spelling)
{
    if (spelling == 0)
        return folder;
    std::wstring out;
    out.reserve(folder.size() * 2);
    for (wchar_t c : folder) {
        if (c != L'\\')
            out += c;
        else if (spelling == 1)
            out += L'/';
        else
            out += L"\\\\";
    }
    return out;
}

bool BeginsWith(const std::wstring& text, const std::wstring& prefix)
{
    if (prefix.empty() || text.size() < prefix.size())
        return false;
    const size_t n = prefix.size();
    if (n != text.size() && !IsSeparator(text[n]))
        return false;   // "E:\Orbana" is no folder of "E:\OrbanaX"
    return CompareStringOrdinal(text.c_str(), static_cast<int>(n), prefix.c_str(), static_cast<int>(n), TRUE) ==
           CSTR_EQUAL;
}

// Moves one string of a value; [begin, end) of units.
bool MoveRange(std::vector<wchar_t>& units, size_t begin, size_t end, const std::vector<CFolderMove>& moves,
               std::vector<wchar_t>& out)
{
    std::wstring text(units.begin() + static_cast<std::ptrdiff_t>(begin),
                      units.begin() + static_cast<std::ptrdiff_t>(end));
    const bool moved = MoveLeadingFolder(text, moves);
    out.insert(out.end(), text.begin(), text.end());
    return moved;
}

}  // namespace

std::wstring NormalFolder(const std::wstring& folder)
{
    std::wstring out = folder;
    while (!out.empty() && IsSeparator(out.back()))
        out.pop_back();
    const bool drive = out.size() >= 2 && IsLetter(out[0]) && out[1] == L':' && (out.size() == 2 || IsSeparator(out[2]));
    const bool share = out.size() > 2 && IsSeparator(out[0]) && IsSeparator(out[1]) && !IsSeparator(out[2]);
    return drive || share ? out : std::wstring();
}

std::wstring DriveRoot(const std::wstring& folder)
{
    const std::wstring normal = NormalFolder(folder);
    return normal.size() >= 2 && normal[1] == L':' ? normal.substr(0, 2) : std::wstring();
}

bool SameName(const std::wstring& first, const std::wstring& second)
{
    return first.size() == second.size() &&
           (first.empty() || CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                                  static_cast<int>(second.size()), TRUE) == CSTR_EQUAL);
}

bool MoveLeadingFolder(std::wstring& text, const std::vector<CFolderMove>& moves)
{
    const CFolderMove* best = nullptr;
    int bestSpelling = 0;
    size_t bestLength = 0;
    for (const CFolderMove& move : moves) {
        for (int spelling = 0; spelling < 3; ++spelling) {
            const std::wstring from = Spelled(move.from, spelling);
            if (from.size() > bestLength && BeginsWith(text, from)) {
                best = &move;
                bestSpelling = spelling;
                bestLength = from.size();
            }
        }
    }
    if (!best || SameName(best->from, best->to))
        return false;
    const std::wstring to = Spelled(best->to, bestSpelling);
    if (text.compare(0, bestLength, to) == 0)
        return false;
    text = to + text.substr(bestLength);
    return true;
}

bool MoveFoldersInData(DWORD type, const std::vector<BYTE>& data, const std::vector<CFolderMove>& moves,
                       std::vector<BYTE>& moved)
{
    moved.clear();
    if ((type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) || data.size() % 2 != 0 || moves.empty())
        return false;
    std::vector<wchar_t> units(data.size() / 2);
    if (!units.empty())
        std::memcpy(units.data(), data.data(), data.size());
    std::vector<wchar_t> out;
    out.reserve(units.size() + 64);
    bool changed = false;
    size_t position = 0;
    // A REG_SZ holds one string; a REG_MULTI_SZ one per zero, up to the empty one
    // that ends the list. Whatever lies past the last string is kept as it is.
    for (;;) {
        size_t end = position;
        while (end < units.size() && units[end] != L'\0')
            ++end;
        if (end > position)
            changed = MoveRange(units, position, end, moves, out) || changed;
        if (type != REG_MULTI_SZ || end >= units.size() || end == position) {
            out.insert(out.end(), units.begin() + static_cast<std::ptrdiff_t>(end), units.end());
            break;
        }
        out.push_back(L'\0');
        position = end + 1;
    }
    if (!changed)
        return false;
    moved.resize(out.size() * 2);
    std::memcpy(moved.data(), out.data(), moved.size());
    return true;
}

long MoveFoldersInTree(HKEY key, const std::vector<CFolderMove>& moves, const std::vector<std::wstring>& skipInRoot,
                       bool& failed)
{
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
        failed = true;
        return 0;
    }
    long count = 0;
    // The names first: rewriting a value while enumerating may reorder the list.
    struct Found { std::wstring name; DWORD type; std::vector<BYTE> data; };
    std::vector<Found> changedValues;
    std::vector<wchar_t> name(longestName + 2);
    std::vector<BYTE> data(longestData + 2);
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        LONG result = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (result == ERROR_MORE_DATA) {   // a value that grew since the count
            name.resize(name.size() * 2 + 256);
            data.resize(size > data.size() ? size + 2 : data.size() * 2);
            --i;
            continue;
        }
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS) {
            failed = true;
            break;
        }
        const std::wstring valueName(name.data(), nameLength);
        bool skip = false;
        for (const std::wstring& skipped : skipInRoot)
            skip = skip || SameName(skipped, valueName);
        if (skip)
            continue;
        std::vector<BYTE> moved;
        if (MoveFoldersInData(type, std::vector<BYTE>(data.begin(), data.begin() + size), moves, moved))
            changedValues.push_back({valueName, type, moved});
    }
    for (const Found& value : changedValues) {
        if (RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(),
                           static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS)
            ++count;
        else
            failed = true;
    }
    std::vector<wchar_t> subName(longestSubkey + 2);
    std::vector<std::wstring> names;
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(subName.size());
        const LONG result = RegEnumKeyExW(key, i, subName.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_MORE_DATA) {
            subName.resize(subName.size() * 2 + 256);
            --i;
            continue;
        }
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS) {
            failed = true;
            break;
        }
        names.emplace_back(subName.data(), length);
    }
    for (const std::wstring& sub : names) {
        CScopedKey child;
        if (RegOpenKeyExW(key, sub.c_str(), 0, KEY_READ | KEY_SET_VALUE, child.Out()) != ERROR_SUCCESS) {
            failed = true;
            continue;
        }
        count += MoveFoldersInTree(child.Get(), moves, std::vector<std::wstring>(), failed);
    }
    return count;
}

}  // namespace savedpaths
