// In-memory stand-ins for the Windows functions the snapshot reader and the
// import call, for the Linux libFuzzer build. The registry keeps the limits
// that matter to the import: key names of at most 255 UTF-16 units, value names
// of at most 16,383, 512 levels. It holds names as UTF-8 (any UTF-16 text, lone
// surrogates included, has a form there) and the data of the string types as
// UTF-16, as the system does: the wide functions take both as they are, the ANSI
// ones convert from and to code page 1252.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "WinShim.h"
#include "classlib/MessageBox.h"

namespace {

struct Value {
    DWORD type;
    std::string data;
};
struct Key {
    std::map<std::string, std::pair<std::string, Value>> values;   // lower-case name -> (name, value)
};
struct KeyHandle {
    std::string path;
};

std::map<std::string, Key> g_keys;
std::set<KeyHandle*> g_handles;

std::u16string ToWide(const std::string& utf8);

const char* RootName(HKEY key)
{
    switch (reinterpret_cast<uintptr_t>(key)) {
    case 0x80000000u: return "hkcr";
    case 0x80000001u: return "hkcu";
    case 0x80000002u: return "hklm";
    case 0x80000003u: return "hku";
    case 0x80000005u: return "hkcc";
    default: return nullptr;
    }
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool BasePath(HKEY key, std::string& path)
{
    if (const char* root = RootName(key)) {
        path = root;
        g_keys[path];
        return true;
    }
    KeyHandle* handle = reinterpret_cast<KeyHandle*>(key);
    if (!g_handles.count(handle))
        return false;
    path = handle->path;
    return true;
}

// The levels of base\subKey; false for a name the registry refuses.
bool Levels(const std::string& base, const char* subKey, std::vector<std::string>& levels)
{
    levels.clear();
    std::string current;
    size_t depth = static_cast<size_t>(std::count(base.begin(), base.end(), '\\'));
    for (const char* p = subKey ? subKey : "";; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!current.empty()) {
                if (ToWide(current).size() > 255 || ++depth > 512)
                    return false;
                levels.push_back(current);
            }
            current.clear();
            if (*p == '\0')
                return true;
        } else {
            current += *p;
        }
    }
}

LONG Open(HKEY key, const char* subKey, PHKEY result, bool create)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string path;
    if (!BasePath(key, path))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string> levels;
    if (!Levels(path, subKey, levels))
        return ERROR_INVALID_PARAMETER;
    for (const std::string& level : levels) {
        path += "\\" + Lower(level);
        if (!g_keys.count(path)) {
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            g_keys[path];
        }
    }
    KeyHandle* handle = new KeyHandle{path};
    g_handles.insert(handle);
    *result = reinterpret_cast<HKEY>(handle);
    return ERROR_SUCCESS;
}

Key* Find(HKEY key)
{
    std::string path;
    if (!BasePath(key, path))
        return nullptr;
    auto found = g_keys.find(path);
    return found == g_keys.end() ? nullptr : &found->second;
}

std::vector<std::string> Children(const std::string& path)
{
    std::vector<std::string> children;
    const std::string prefix = path + "\\";
    for (auto it = g_keys.lower_bound(prefix); it != g_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        if (it->first.find('\\', prefix.size()) == std::string::npos)
            children.push_back(it->first.substr(prefix.size()));
    }
    return children;
}

// Code page 1252 at 0x80..0x9F; the five unassigned bytes map to the same code point.
const wchar_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::vector<wchar_t> DecodeUtf8(const unsigned char* s, size_t n)
{
    std::vector<wchar_t> out;
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        size_t length = 0;
        uint32_t code = 0, minimum = 0;
        if (c < 0x80) { out.push_back(c); ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { length = 2; code = c & 0x1F; minimum = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { length = 3; code = c & 0x0F; minimum = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { length = 4; code = c & 0x07; minimum = 0x10000; }
        size_t k = 1;
        for (; length && k < length && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k)
            code = (code << 6) | (s[i + k] & 0x3F);
        if (!length || k < length || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(0xFFFD);
            i += std::max<size_t>(1, k);
            continue;
        }
        out.push_back(static_cast<wchar_t>(code));
        i += length;
    }
    return out;
}

std::string EncodeUtf8(const wchar_t* w, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = static_cast<uint32_t>(w[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-16 -> the stored UTF-8; a lone surrogate keeps the three-byte form of its number.
std::string FromWide(const WCHAR* w, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = w[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += EncodeUtf8(reinterpret_cast<const wchar_t*>(&c), 1);
        }
    }
    return out;
}

std::string FromWide(const WCHAR* w)
{
    size_t n = 0;
    while (w && w[n])
        ++n;
    return FromWide(w, n);
}

// The stored UTF-8 -> UTF-16 (the stored form is always what FromWide or FromAnsi made).
std::u16string ToWide(const std::string& utf8)
{
    std::u16string out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        uint32_t c = s[i];
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (length > 1)
            c &= 0x3F >> (length - 1);
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (s[i + k] & 0x3F);
        i += length;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

char16_t FromCp1252(unsigned char c)
{
    return c >= 0x80 && c < 0xA0 ? static_cast<char16_t>(kCp1252High[c - 0x80]) : static_cast<char16_t>(c);
}

char ToCp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int k = 0; k < 32; ++k) {
        if (kCp1252High[k] == static_cast<wchar_t>(c))
            return static_cast<char>(0x80 + k);
    }
    return '?';
}

std::string FromAnsi(const char* text)
{
    std::u16string wide;
    for (const char* p = text ? text : ""; *p; ++p)
        wide += FromCp1252(static_cast<unsigned char>(*p));
    return FromWide(wide.data(), wide.size());
}

std::string ToAnsi(const std::string& stored)
{
    std::string out;
    for (char16_t c : ToWide(stored))
        out += ToCp1252(c);
    return out;
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Data of the string types is held as UTF-16; the ANSI functions convert it byte by unit.
std::string AnsiDataToStored(DWORD type, const BYTE* data, DWORD size)
{
    if (!IsStringType(type))
        return std::string(reinterpret_cast<const char*>(data), size);
    std::string out;
    for (DWORD i = 0; i < size; ++i) {
        const char16_t unit = FromCp1252(data[i]);
        out += static_cast<char>(unit & 0xff);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

std::string StoredToAnsiData(DWORD type, const std::string& stored)
{
    if (!IsStringType(type))
        return stored;
    std::string out;
    for (size_t i = 0; i + 1 < stored.size(); i += 2)
        out += ToCp1252(static_cast<char16_t>(static_cast<unsigned char>(stored[i]) |
                                              (static_cast<unsigned char>(stored[i + 1]) << 8)));
    return out;
}

std::map<std::string, std::string> g_files;
struct FileHandle {
    std::string name;
    size_t offset;
    bool write;
};
std::set<FileHandle*> g_fileHandles;

MessageBoxHook g_hook = nullptr;

}  // namespace

namespace shim {

void SetMemoryFile(const std::string& name, const std::string& bytes)
{
    g_files[name] = bytes;
}

std::map<std::string, size_t> RegistryKeys()
{
    std::map<std::string, size_t> keys;
    for (const auto& key : g_keys)
        keys[key.first] = key.second.values.size();
    return keys;
}

void ResetRegistry(const std::vector<std::string>& keep)
{
    g_keys.clear();
    for (const std::string& path : keep) {
        std::string prefix;
        for (const std::string& level : [&path]() {
                 std::vector<std::string> parts;
                 size_t start = 0;
                 for (;;) {
                     const size_t slash = path.find('\\', start);
                     parts.push_back(path.substr(start, slash - start));
                     if (slash == std::string::npos)
                         return parts;
                     start = slash + 1;
                 }
             }()) {
            prefix += (prefix.empty() ? "" : "\\") + level;
            g_keys[prefix];
        }
    }
}

size_t OpenKeyHandles()
{
    return g_handles.size();
}

}  // namespace shim

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) { return Open(key, FromAnsi(subKey).c_str(), result, false); }
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result)
{
    return Open(key, FromAnsi(subKey).c_str(), result, false);
}
LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) { return Open(key, FromAnsi(subKey).c_str(), result, true); }
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD)
{
    return Open(key, FromAnsi(subKey).c_str(), result, true);
}
LONG RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) { return Open(key, FromWide(subKey).c_str(), result, false); }
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result)
{
    return Open(key, FromWide(subKey).c_str(), result, false);
}
LONG RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) { return Open(key, FromWide(subKey).c_str(), result, true); }

LONG RegCloseKey(HKEY key)
{
    if (RootName(key))
        return ERROR_SUCCESS;
    KeyHandle* handle = reinterpret_cast<KeyHandle*>(key);
    if (!g_handles.erase(handle))
        return ERROR_INVALID_HANDLE;
    delete handle;
    return ERROR_SUCCESS;
}

namespace {

LONG SetValue(HKEY key, const std::string& valueName, DWORD type, std::string data)
{
    Key* k = Find(key);
    if (!k)
        return ERROR_INVALID_HANDLE;
    if (ToWide(valueName).size() > 16383)
        return ERROR_INVALID_PARAMETER;
    k->values[Lower(valueName)] = {valueName, Value{type, std::move(data)}};
    return ERROR_SUCCESS;
}

// Hands out data (converted by the caller's form) as the registry functions do.
LONG GiveData(const std::string& bytes, LPBYTE data, LPDWORD size)
{
    if (!size)
        return ERROR_SUCCESS;
    const DWORD room = *size;
    *size = static_cast<DWORD>(bytes.size());
    if (data) {
        if (room < bytes.size())
            return ERROR_MORE_DATA;
        memcpy(data, bytes.data(), bytes.size());
    }
    return ERROR_SUCCESS;
}

// Copies a name with its terminating zero; the size counts characters without it.
template <typename Char>
LONG GiveName(const std::basic_string<Char>& text, Char* name, LPDWORD nameSize)
{
    if (!nameSize || *nameSize <= text.size())
        return ERROR_MORE_DATA;
    std::copy(text.begin(), text.end(), name);
    name[text.size()] = 0;
    *nameSize = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

const std::pair<const std::string, std::pair<std::string, Value>>* ValueAt(HKEY key, DWORD index, LONG& status)
{
    Key* k = Find(key);
    status = !k ? ERROR_INVALID_HANDLE : index >= k->values.size() ? ERROR_NO_MORE_ITEMS : ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return nullptr;
    auto it = k->values.begin();
    std::advance(it, index);
    return &*it;
}

LONG ChildAt(HKEY key, DWORD index, std::string& child)
{
    std::string path;
    if (!BasePath(key, path))
        return ERROR_INVALID_HANDLE;
    const std::vector<std::string> children = Children(path);
    if (index >= children.size())
        return ERROR_NO_MORE_ITEMS;
    child = children[index];
    return ERROR_SUCCESS;
}

// Lengths in characters of the caller's form (ANSI bytes or UTF-16 units).
LONG QueryInfo(HKEY key, bool wide, LPDWORD subKeys, LPDWORD maxSubKey, LPDWORD values, LPDWORD maxValueName,
               LPDWORD maxValue)
{
    std::string path;
    if (!BasePath(key, path) || !g_keys.count(path))
        return ERROR_INVALID_HANDLE;
    const Key& k = g_keys[path];
    const std::vector<std::string> children = Children(path);
    auto length = [wide](const std::string& stored) {
        return static_cast<DWORD>(wide ? ToWide(stored).size() : ToAnsi(stored).size());
    };
    DWORD longestChild = 0, longestName = 0, longestData = 0;
    for (const std::string& child : children)
        longestChild = std::max<DWORD>(longestChild, length(child));
    for (const auto& value : k.values) {
        const Value& v = value.second.second;
        longestName = std::max<DWORD>(longestName, length(value.second.first));
        longestData = std::max<DWORD>(longestData, static_cast<DWORD>(wide ? v.data.size()
                                                                            : StoredToAnsiData(v.type, v.data).size()));
    }
    if (subKeys) *subKeys = static_cast<DWORD>(children.size());
    if (maxSubKey) *maxSubKey = longestChild;
    if (values) *values = static_cast<DWORD>(k.values.size());
    if (maxValueName) *maxValueName = longestName;
    if (maxValue) *maxValue = longestData;
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return SetValue(key, FromAnsi(name), type, AnsiDataToStored(type, data, size));
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return SetValue(key, FromWide(name), type, std::string(reinterpret_cast<const char*>(data), size));
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    Key* k = Find(key);
    if (!k)
        return ERROR_INVALID_HANDLE;
    auto found = k->values.find(Lower(FromAnsi(name)));
    if (found == k->values.end())
        return ERROR_FILE_NOT_FOUND;
    const Value& value = found->second.second;
    if (type)
        *type = value.type;
    return GiveData(StoredToAnsiData(value.type, value.data), data, size);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize)
{
    LONG status = ERROR_SUCCESS;
    const auto* entry = ValueAt(key, index, status);
    if (!entry)
        return status;
    const Value& value = entry->second.second;
    status = GiveName(ToAnsi(entry->second.first), name, nameSize);
    if (status != ERROR_SUCCESS)
        return status;
    if (type)
        *type = value.type;
    return GiveData(StoredToAnsiData(value.type, value.data), data, dataSize);
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize)
{
    LONG status = ERROR_SUCCESS;
    const auto* entry = ValueAt(key, index, status);
    if (!entry)
        return status;
    const Value& value = entry->second.second;
    status = GiveName(ToWide(entry->second.first), name, nameSize);
    if (status != ERROR_SUCCESS)
        return status;
    if (type)
        *type = value.type;
    return GiveData(value.data, data, dataSize);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR, LPDWORD, PFILETIME)
{
    std::string child;
    const LONG status = ChildAt(key, index, child);
    return status != ERROR_SUCCESS ? status : GiveName(ToAnsi(child), name, nameSize);
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPWSTR, LPDWORD, PFILETIME)
{
    std::string child;
    const LONG status = ChildAt(key, index, child);
    return status != ERROR_SUCCESS ? status : GiveName(ToWide(child), name, nameSize);
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR, LPDWORD, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKey, LPDWORD,
                      LPDWORD values, LPDWORD maxValueName, LPDWORD maxValue, LPDWORD, PFILETIME)
{
    return QueryInfo(key, false, subKeys, maxSubKey, values, maxValueName, maxValue);
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR, LPDWORD, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKey, LPDWORD,
                      LPDWORD values, LPDWORD maxValueName, LPDWORD maxValue, LPDWORD, PFILETIME)
{
    return QueryInfo(key, true, subKeys, maxSubKey, values, maxValueName, maxValue);
}

LONG RegDeleteValueA(HKEY key, LPCSTR name)
{
    Key* k = Find(key);
    if (!k)
        return ERROR_INVALID_HANDLE;
    return k->values.erase(Lower(FromAnsi(name))) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

namespace {

LONG DeleteKey(HKEY key, const std::string& subKey)
{
    std::string path;
    if (!BasePath(key, path))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string> levels;
    if (!Levels(path, subKey.c_str(), levels) || levels.empty())
        return ERROR_INVALID_PARAMETER;
    for (const std::string& level : levels)
        path += "\\" + Lower(level);
    if (!g_keys.count(path))
        return ERROR_FILE_NOT_FOUND;
    if (!Children(path).empty())
        return 5;   // access denied, as for a key with subkeys
    g_keys.erase(path);
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) { return DeleteKey(key, FromAnsi(subKey)); }
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return DeleteKey(key, FromWide(subKey)); }

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, wchar_t* wide, int wideLength)
{
    const size_t n = length < 0 ? strlen(text) + 1 : static_cast<size_t>(length);
    std::vector<wchar_t> out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    if (codePage == CP_UTF8) {
        out = DecodeUtf8(s, n);
    } else {
        for (size_t i = 0; i < n; ++i)
            out.push_back(s[i] >= 0x80 && s[i] < 0xA0 ? kCp1252High[s[i] - 0x80] : static_cast<wchar_t>(s[i]));
    }
    if (!wide || wideLength == 0)
        return static_cast<int>(out.size());
    if (static_cast<size_t>(wideLength) < out.size())
        return 0;
    std::copy(out.begin(), out.end(), wide);
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, const wchar_t* wide, int wideLength, LPSTR text, int length,
                        LPCSTR defaultChar, BOOL* usedDefault)
{
    size_t n = 0;
    if (wideLength < 0) {
        while (wide[n])
            ++n;
        ++n;
    } else {
        n = static_cast<size_t>(wideLength);
    }
    std::string out;
    if (codePage == CP_UTF8) {
        out = EncodeUtf8(wide, n);
    } else {
        for (size_t i = 0; i < n; ++i) {
            const wchar_t c = wide[i];
            char mapped = 0;
            bool found = false;
            if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
                mapped = static_cast<char>(c);
                found = true;
            } else {
                for (int k = 0; k < 32 && !found; ++k) {
                    if (kCp1252High[k] == c) {
                        mapped = static_cast<char>(0x80 + k);
                        found = true;
                    }
                }
            }
            if (!found) {
                mapped = defaultChar ? *defaultChar : '?';
                if (usedDefault)
                    *usedDefault = TRUE;
            }
            out += mapped;
        }
    }
    if (!text || length == 0)
        return static_cast<int>(out.size());
    if (static_cast<size_t>(length) < out.size())
        return 0;
    memcpy(text, out.data(), out.size());
    return static_cast<int>(out.size());
}

int lstrcmpiA(LPCSTR a, LPCSTR b)
{
    for (;; ++a, ++b) {
        const int x = std::tolower(static_cast<unsigned char>(*a)), y = std::tolower(static_cast<unsigned char>(*b));
        if (x != y || !x)
            return x < y ? -1 : x > y ? 1 : 0;
    }
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b)
{
    auto fold = [](char16_t c) -> int { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (;; ++a, ++b) {
        const int x = fold(*a), y = fold(*b);
        if (x != y || !x)
            return x < y ? -1 : x > y ? 1 : 0;
    }
}

DWORD CharUpperBuffA(LPSTR text, DWORD length)
{
    for (DWORD i = 0; i < length; ++i)
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    return length;
}

DWORD CharLowerBuffA(LPSTR text, DWORD length)
{
    for (DWORD i = 0; i < length; ++i)
        text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    return length;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE)
{
    const bool write = (access & GENERIC_WRITE) != 0;
    auto found = g_files.find(name);
    if (found == g_files.end()) {
        if (disposition == OPEN_EXISTING)
            return INVALID_HANDLE_VALUE;
        g_files[name];
    } else if (disposition == CREATE_ALWAYS) {
        found->second.clear();
    }
    FileHandle* handle = new FileHandle{name, 0, write};
    g_fileHandles.insert(handle);
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED)
{
    FileHandle* handle = static_cast<FileHandle*>(file);
    if (!g_fileHandles.count(handle))
        return FALSE;
    const std::string& bytes = g_files[handle->name];
    const size_t got = std::min<size_t>(count, bytes.size() - std::min(handle->offset, bytes.size()));
    memcpy(buffer, bytes.data() + handle->offset, got);
    handle->offset += got;
    if (read)
        *read = static_cast<DWORD>(got);
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, LPDWORD written, LPOVERLAPPED)
{
    FileHandle* handle = static_cast<FileHandle*>(file);
    if (!g_fileHandles.count(handle) || !handle->write)
        return FALSE;
    g_files[handle->name].append(static_cast<const char*>(buffer), count);
    if (written)
        *written = count;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) { return g_fileHandles.count(static_cast<FileHandle*>(file)) ? TRUE : FALSE; }

BOOL CloseHandle(HANDLE file)
{
    FileHandle* handle = static_cast<FileHandle*>(file);
    if (!g_fileHandles.erase(handle))
        return FALSE;
    delete handle;
    return TRUE;
}

BOOL DeleteFileA(LPCSTR name) { return g_files.erase(name) ? TRUE : FALSE; }

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD)
{
    auto found = g_files.find(from);
    if (found == g_files.end())
        return FALSE;
    g_files[to] = found->second;
    g_files.erase(from);
    return TRUE;
}

// In-memory files have no attributes beyond being there; a missing one reads as not found.
static DWORD g_lastError = 0;
DWORD GetLastError() { return g_lastError; }
DWORD GetFileAttributesA(LPCSTR name)
{
    if (g_files.count(name))
        return FILE_ATTRIBUTE_NORMAL;
    g_lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
}
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists)
{
    auto found = g_files.find(from);
    if (found == g_files.end() || (failIfExists && g_files.count(to)))
        return FALSE;
    g_files[to] = found->second;
    return TRUE;
}
BOOL CreateHardLinkA(LPCSTR link, LPCSTR existing, LPSECURITY_ATTRIBUTES) { return CopyFileA(existing, link, TRUE); }

HCURSOR SetCursor(HCURSOR cursor) { return cursor; }
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return nullptr; }
BOOL PeekMessageA(MSG*, HWND, UINT, UINT, UINT) { return FALSE; }
BOOL TranslateMessage(const MSG*) { return FALSE; }
LRESULT DispatchMessageA(const MSG*) { return 0; }
HMODULE GetModuleHandleA(LPCSTR) { return nullptr; }
HMODULE LoadLibraryA(LPCSTR) { return nullptr; }
FARPROC GetProcAddress(HMODULE, LPCSTR) { return nullptr; }
UINT GetACP() { return 1252; }

// The class layer's message box, answered through the hook (the harness always sets one).
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook previous = g_hook;
    g_hook = hook;
    return previous;
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    return g_hook ? g_hook(owner, text, caption, type) : IDOK;
}

int AfxMessageBox(const char* text, UINT type, UINT)
{
    return ShowMessageBox(nullptr, text, "", type);
}
