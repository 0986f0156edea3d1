#include "registry/KeyTimes.h"

#include <cstdio>
#include <vector>

#include "classlib/Scoped.h"

namespace keytimes {

namespace {

struct CTimesHash {
    unsigned long long hash = 1469598103934665603ULL;   // FNV-1a
    unsigned long long keys = 0;
    void Add(const void* bytes, size_t size)
    {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i) {
            hash ^= p[i];
            hash *= 1099511628211ULL;
        }
    }
    void AddKey(unsigned depth, const wchar_t* name, size_t length, const FILETIME& time, DWORD values, DWORD subkeys)
    {
        ++keys;
        Add(&depth, sizeof(depth));
        const DWORD units = static_cast<DWORD>(length);
        Add(&units, sizeof(units));
        Add(name, length * sizeof(wchar_t));
        Add(&time, sizeof(time));
        Add(&values, sizeof(values));
        Add(&subkeys, sizeof(subkeys));
    }
};

bool Walk(HKEY key, unsigned depth, const std::wstring& name, CTimesHash& hash)
{
    DWORD subkeys = 0, longest = 0, values = 0;
    FILETIME time = {0, 0};
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longest, nullptr, &values, nullptr, nullptr,
                         nullptr, &time) != ERROR_SUCCESS)
        return false;
    hash.AddKey(depth, name.c_str(), name.size(), time, values, subkeys);
    std::vector<wchar_t> buffer(longest + 2);
    std::vector<std::wstring> names;
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(buffer.size());
        const LONG result = RegEnumKeyExW(key, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result == ERROR_MORE_DATA) {   // a subkey added since the count
            buffer.resize(buffer.size() * 2 + 256);
            --i;
            continue;
        }
        if (result != ERROR_SUCCESS)
            return false;
        names.emplace_back(buffer.data(), length);
    }
    // A subkey added or removed while listing leaves the count unlike the list.
    if (names.size() != subkeys)
        return false;
    for (const std::wstring& sub : names) {
        CScopedKey child;
        if (RegOpenKeyExW(key, sub.c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, child.Out()) != ERROR_SUCCESS)
            return false;
        if (!Walk(child.Get(), depth + 1, sub, hash))
            return false;
    }
    return true;
}

}  // namespace

std::string OfTree(HKEY root, const wchar_t* subKey)
{
    CScopedKey key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, key.Out()) != ERROR_SUCCESS)
        return std::string();
    CTimesHash hash;
    if (!Walk(key.Get(), 0, std::wstring(), hash))
        return std::string();
    char text[48];
    std::snprintf(text, sizeof(text), "t%llx:%016llx", hash.keys, hash.hash);
    return text;
}

}  // namespace keytimes
