#include "registry/Registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

#include "classlib/Scoped.h"
#include "registry/AsciiText.h"

using textencoding::EscapeMarkup;
using textencoding::FileAttributeText;
using textencoding::IsUtf8;
using textencoding::UnescapeMarkup;
using textencoding::Utf8ToWide;
using textencoding::WideToUtf8;

namespace {

const char kValueNotSet[] = "(value not set)";

// A key without a set unnamed value lists a "(Default)" / "(value not set)" record in front.
void AddUnsetDefaultUnless(bool hasDefault, CRegValueList& values)
{
    if (hasDefault)
        return;
    CRegValue unset;
    unset.name = kDefaultName;
    unset.text = kValueNotSet;
    unset.type = REG_SZ;
    unset.notSet = true;
    unset.named = false;
    values.push_back(std::move(unset));
}

struct RootEntry {
    const char* name;
    HKEY key;
};

const RootEntry kRoots[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

struct TypeName {
    const char* name;
    DWORD type;
};

// NameToType looks names up in this order.
const TypeName kTypeNames[] = {
    {"REG_BINARY", REG_BINARY},
    {"REG_DWORD", REG_DWORD},
    {"REG_SZ", REG_SZ},
    {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_QWORD", REG_QWORD},
    {"REG_RESOURCE_LIST", REG_RESOURCE_LIST},
    {"REG_RESOURCE_REQUIREMENTS_LIST", REG_RESOURCE_REQUIREMENTS_LIST},
};

// The sort's notion of the default entry: the same comparison the sort orders by.
bool IsDefaultName(const CString& name)
{
    return name.CompareNoCase(kDefaultName) == 0;
}

// The data up to its first zero byte, or all of it when there is none.
CString DataAsText(const BYTE* data, DWORD size)
{
    if (!data)
        return CString();
    const char* text = reinterpret_cast<const char*>(data);
    DWORD length = 0;
    while (length < size && text[length] != '\0')
        ++length;
    return CString(text, static_cast<int>(length));
}

CString HexBytes(const BYTE* data, DWORD size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 3);
    for (DWORD i = 0; i < size; ++i) {
        if (i > 0)
            text += ' ';
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0f];
    }
    return CString(text);
}

// Characters past the end of a short number text count as the digit 0.
char DigitAt(const CString& text, int index)
{
    return index < text.GetLength() ? text[index] : '0';
}

using RegDeleteKeyExWProc = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);

// Looked up once per process; older systems lack it.
RegDeleteKeyExWProc DeleteKeyExFunction()
{
    static const RegDeleteKeyExWProc function = []() -> RegDeleteKeyExWProc {
        HMODULE advapi = GetModuleHandleA("Advapi32.dll");
        if (!advapi)
            advapi = LoadLibraryA("Advapi32.dll");
        if (!advapi)
            return nullptr;
        return reinterpret_cast<RegDeleteKeyExWProc>(
            reinterpret_cast<void*>(GetProcAddress(advapi, "RegDeleteKeyExW")));
    }();
    return function;
}

// Deletes parent\name with its whole tree, deepest keys first; stops at the first failure.
// The subkeys are found and deleted through the wide functions: a name outside the ANSI
// code page (which a snapshot may have restored) could not be opened by its ANSI form.
bool DeleteTree(HKEY parent, const WCHAR* name)
{
    {
        CScopedKey key;
        if (RegOpenKeyExW(parent, name, 0, KEY_READ | KEY_WRITE, key.Out()) != ERROR_SUCCESS)
            return false;
        WCHAR subName[256];
        for (;;) {
            DWORD length = 256;
            if (RegEnumKeyExW(key.Get(), 0, subName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            if (!DeleteTree(key.Get(), subName))
                return false;
        }
    }
    RegDeleteKeyExWProc deleteKeyEx = DeleteKeyExFunction();
    LONG status = deleteKeyEx ? deleteKeyEx(parent, name, 0, 0) : RegDeleteKeyW(parent, name);
    return status == ERROR_SUCCESS;
}

// The registry's limits: a key name of at most 255 UTF-16 units, at most 512 levels.
bool WithinKeyLimits(const CWideText& subKey)
{
    const size_t kLongestName = 255, kDeepest = 512;
    size_t levels = 0, length = 0;
    for (size_t i = 0; i <= subKey.size(); ++i) {
        if (i == subKey.size() || subKey[i] == '\\') {
            if (length != 0 && ++levels > kDeepest)
                return false;
            length = 0;
        } else if (++length > kLongestName) {
            return false;
        }
    }
    return true;
}

// Same order as exchanging neighbours from the front until none is out of place, where a
// "(Default)" entry on the left never gives way: that is a stable insertion of each entry
// into the run since the last "(Default)", which stops everything not above it.
template <typename Record, typename Less, typename IsDefault>
void SortByExchangeRule(std::vector<Record>& values, Less less, IsDefault isDefault)
{
    // The system mostly lists values in order already: then nothing moves.
    bool inOrder = true;
    for (size_t i = 0; inOrder && i + 1 < values.size(); ++i)
        inOrder = !(less(values[i + 1], values[i]) && !isDefault(values[i]));
    if (inOrder)
        return;
    std::vector<Record> sorted;
    sorted.reserve(values.size());
    std::vector<Record> run;
    for (Record& value : values) {
        if (!isDefault(value)) {
            run.push_back(std::move(value));
            continue;
        }
        std::stable_sort(run.begin(), run.end(), less);
        auto above = std::upper_bound(run.begin(), run.end(), value, less);
        std::move(run.begin(), above, std::back_inserter(sorted));
        sorted.push_back(std::move(value));
        run.erase(run.begin(), above);
    }
    std::stable_sort(run.begin(), run.end(), less);
    std::move(run.begin(), run.end(), std::back_inserter(sorted));
    values.swap(sorted);
}

// A value listed through the wide functions: its UTF-16 name orders the list.
struct CWideRecord {
    CWideText sortName;
    CRegValue value;
};

// Units of UTF-16 data up to the first zero unit, or all of them.
CWideText WideDataAsText(const BYTE* data, DWORD size)
{
    CWideText text;
    if (!data)
        return text;
    for (DWORD i = 0; i + 1 < size; i += 2) {
        const WCHAR unit = static_cast<WCHAR>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

void AppendUnit(std::vector<BYTE>& data, unsigned unit)
{
    data.push_back(static_cast<BYTE>(unit & 0xff));
    data.push_back(static_cast<BYTE>((unit >> 8) & 0xff));
}

}  // namespace

// ---- The launcher's operations

bool CRegistry::SetStringValue(HKEY root, const std::string& subKey, const std::string& valueName,
                               const std::string& text)
{
    CScopedKey key;
    if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    LONG setStatus = RegSetValueExA(key.Get(), valueName.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
    // The result includes the close.
    LONG closeStatus = key.Close();
    return setStatus == ERROR_SUCCESS && closeStatus == ERROR_SUCCESS;
}

bool CRegistry::SetNumberValue(HKEY root, const std::string& subKey, const std::string& valueName, int number)
{
    return SetStringValue(root, subKey, valueName, std::to_string(number));
}

bool CRegistry::GetStringValue(HKEY root, const std::string& subKey, const std::string& valueName,
                               std::string& text)
{
    text.clear();
    CScopedKey key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), valueName.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size == 0)
        return false;
    std::vector<BYTE> data(size);
    if (RegQueryValueExA(key.Get(), valueName.c_str(), nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS)
        return false;
    text = DataAsText(data.data(), std::min<DWORD>(size, static_cast<DWORD>(data.size()))).str();
    return true;
}

bool CRegistry::DeleteValue(HKEY root, const std::string& subKey, const std::string& valueName)
{
    CScopedKey key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS)
        return false;
    return RegDeleteValueA(key.Get(), valueName.c_str()) == ERROR_SUCCESS;
}

bool CRegistry::DeleteKey(HKEY root, const std::string& parentSubKey, const std::string& keyName)
{
    // An empty name would open the parent itself and wipe it.
    if (keyName.empty())
        return false;
    CScopedKey parent;
    if (RegOpenKeyExA(root, parentSubKey.c_str(), 0, KEY_READ | KEY_WRITE, parent.Out()) != ERROR_SUCCESS)
        return false;
    return DeleteTree(parent.Get(), Utf8ToWide(AnsiToUtf8(CString(keyName))).c_str());
}

// ---- Building blocks

HKEY CRegistry::RootFromName(const CString& rootName)
{
    for (const RootEntry& root : kRoots) {
        if (EqualsNoCaseAscii(rootName, root.name))
            return root.key;
    }
    return nullptr;
}

LONG CRegistry::OpenKeyByRootName(const CString& rootName, const CString& subKey, HKEY* key)
{
    if (!key)
        return 1;
    *key = nullptr;
    HKEY root = RootFromName(rootName);
    if (!root)
        return 1;
    return RegOpenKeyA(root, subKey, key);
}

CScopedKey CRegistry::OpenOrCreateKeyPath(const std::vector<CString>& names, IImportReport& report)
{
    // The same key through the wide functions: CP_ACP names become UTF-8 and back unchanged.
    std::vector<CString> utf8Names;
    utf8Names.reserve(names.size());
    for (const CString& name : names)
        utf8Names.push_back(AnsiToUtf8(name));
    return OpenOrCreateKeyPathUtf8(utf8Names, report);
}

CScopedKey CRegistry::OpenOrCreateKeyPathUtf8(const std::vector<CString>& names, IImportReport& report)
{
    if (names.empty())
        return CScopedKey();
    const CString& rootName = names.front();
    CString subKey;
    for (size_t i = 1; i < names.size(); ++i) {
        if (!subKey.IsEmpty())
            subKey += '\\';
        subKey += names[i];
    }
    HKEY root = RootFromName(rootName);
    if (!root)
        return CScopedKey();
    const CWideText wideSubKey = Utf8ToWide(subKey);
    // Creating opens an existing key too, in one call; opening is the fallback for a key
    // that exists where nothing may be created. A path that names only a root gets a
    // handle of its own (the root itself is not ours).
    CScopedKey key;
    if (wideSubKey.empty()) {
        if (RegOpenKeyExW(root, nullptr, 0, KEY_READ | KEY_WRITE, key.Out()) == ERROR_SUCCESS)
            return key;
    } else if (WithinKeyLimits(wideSubKey)) {
        if (RegCreateKeyW(root, wideSubKey.c_str(), key.Out()) == ERROR_SUCCESS ||
            RegOpenKeyW(root, wideSubKey.c_str(), key.Out()) == ERROR_SUCCESS)
            return key;
    }
    CString message;
    message.Format("couldn't create key %s\\%s", Utf8ToAnsi(rootName).GetString(), Utf8ToAnsi(subKey).GetString());
    report.KeyRefused(message);
    return CScopedKey();
}

void CRegistry::SortValues(CRegValueList& values)
{
    SortByExchangeRule(
        values, [](const CRegValue& a, const CRegValue& b) { return a.name.CompareNoCase(b.name) < 0; },
        [](const CRegValue& v) { return IsDefaultName(v.name); });
}

void CRegistry::EnumerateValues(HKEY key, CRegValueList& values)
{
    DWORD count = 0, longestName = 0, longestData = 0;
    LONG status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                                   &longestData, nullptr, nullptr);
    EnumerateValues(key, status == ERROR_SUCCESS, count, longestName, longestData, values);
}

void CRegistry::EnumerateValues(HKEY key, bool queried, DWORD count, DWORD longestName, DWORD longestData,
                                CRegValueList& values)
{
    std::vector<char> name(longestName + 1);
    std::vector<BYTE> data(longestData + 1);

    CRegValueList found;
    if (queried && count != 0 && count != 0xFFFFFFFF) {
        found.reserve(count);
        for (DWORD index = 0; index < count; ++index) {
            name[0] = '\0';
            data[0] = 0;
            DWORD nameSize = static_cast<DWORD>(name.size());
            DWORD dataSize = static_cast<DWORD>(data.size());
            DWORD type = REG_NONE;
            if (RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) !=
                ERROR_SUCCESS)
                continue;
            CRegValue value;
            value.type = type;
            if (name[0] != '\0') {
                value.name = CString(name.data(), static_cast<int>(nameSize));
                value.text = ValueToText(type, data.data(), dataSize);
            } else if (dataSize != 0 || data[0] != 0) {
                // Rendered by its type like a named value, so that an unnamed DWORD or
                // binary value reads back as what it was.
                value.name = kDefaultName;
                value.text = ValueToText(type, data.data(), dataSize);
                value.named = false;
            } else {
                value.name = kDefaultName;
                value.text = kValueNotSet;
                value.notSet = true;
                value.named = false;
            }
            found.push_back(std::move(value));
        }
    }
    SortValues(found);

    bool hasDefault = false;
    for (const CRegValue& value : found)
        hasDefault = hasDefault || value.name == kDefaultName;
    AddUnsetDefaultUnless(hasDefault, values);
    std::move(found.begin(), found.end(), std::back_inserter(values));
}

void CRegistry::EnumerateValuesUtf8(HKEY key, CRegValueList& values)
{
    DWORD count = 0, longestName = 0, longestData = 0;
    LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                                   &longestData, nullptr, nullptr);
    bool incomplete = false;
    EnumerateValuesUtf8(key, status == ERROR_SUCCESS, count, longestName, longestData, values, incomplete);
}

void CRegistry::EnumerateValuesUtf8(HKEY key, bool queried, DWORD count, DWORD longestName, DWORD longestData,
                                    CRegValueList& values, bool& incomplete)
{
    std::vector<WCHAR> name(longestName + 1);
    std::vector<BYTE> data(longestData + 1);
    const CWideText defaultName = Utf8ToWide(kDefaultName);

    std::vector<CWideRecord> found;
    if (queried && count != 0 && count != 0xFFFFFFFF) {
        found.reserve(count);
        for (DWORD index = 0; index < count; ++index) {
            DWORD nameSize = 0, dataSize = 0, type = REG_NONE;
            LONG status = ERROR_SUCCESS;
            for (int attempt = 0;; ++attempt) {
                name[0] = 0;
                data[0] = 0;
                nameSize = static_cast<DWORD>(name.size());
                dataSize = static_cast<DWORD>(data.size());
                status = RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
                if (status != ERROR_MORE_DATA || attempt > 0)
                    break;
                // The value grew after the key was queried: make room for it as it is now.
                DWORD nameNow = 0, dataNow = 0;
                if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nameNow,
                                     &dataNow, nullptr, nullptr) != ERROR_SUCCESS)
                    break;
                name.resize(std::max<size_t>(name.size(), nameNow + 1));
                data.resize(std::max<size_t>(data.size(), dataNow + 1));
            }
            if (status == ERROR_NO_MORE_ITEMS)
                break;   // values removed meanwhile: nothing is left out
            if (status != ERROR_SUCCESS) {
                incomplete = true;
                continue;
            }
            CWideRecord record;
            record.value.type = type;
            // Every value the system lists is set, the unnamed one too, even without data.
            if (nameSize != 0) {
                record.sortName.assign(name.data(), nameSize);
                record.value.name = WideToUtf8(record.sortName);
            } else {
                record.sortName = defaultName;
                record.value.name = kDefaultName;
                record.value.named = false;
            }
            record.value.raw = !TextFormIsExact(type, data.data(), dataSize);
            record.value.text =
                record.value.raw ? HexBytes(data.data(), dataSize) : ValueToUtf8Text(type, data.data(), dataSize);
            found.push_back(std::move(record));
        }
    }
    SortByExchangeRule(
        found,
        [](const CWideRecord& a, const CWideRecord& b) { return lstrcmpiW(a.sortName.c_str(), b.sortName.c_str()) < 0; },
        [&defaultName](const CWideRecord& r) { return lstrcmpiW(r.sortName.c_str(), defaultName.c_str()) == 0; });

    bool hasDefault = false;
    for (const CWideRecord& record : found)
        hasDefault = hasDefault || record.value.name == kDefaultName;
    AddUnsetDefaultUnless(hasDefault, values);
    for (CWideRecord& record : found)
        values.push_back(std::move(record.value));
}

CString CRegistry::ValueToText(DWORD type, const BYTE* data, DWORD size)
{
    if (!data)
        size = 0;
    switch (type) {
    case REG_BINARY:
    case REG_RESOURCE_LIST:
    case REG_RESOURCE_REQUIREMENTS_LIST:
        return HexBytes(data, size);
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
        BYTE b[4] = {0, 0, 0, 0};
        std::copy(data, data + std::min<DWORD>(size, 4), b);
        char text[40];
        if (type == REG_DWORD) {
            const DWORD value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24);
            snprintf(text, sizeof(text), "0x%02x%02x%02x%02x (%d)", b[3], b[2], b[1], b[0],
                     static_cast<int>(value));
        } else {
            const DWORD value = (static_cast<DWORD>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
            snprintf(text, sizeof(text), "0x%02x%02x%02x%02x (%d)", b[0], b[1], b[2], b[3],
                     static_cast<int>(value));
        }
        return CString(text);
    }
    case REG_QWORD: {
        BYTE b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        std::copy(data, data + std::min<DWORD>(size, 8), b);
        char text[24];
        snprintf(text, sizeof(text), "0x%02x%02x%02x%02x%02x%02x%02x%02x", b[7], b[6], b[5], b[4], b[3], b[2],
                 b[1], b[0]);
        return CString(text);
    }
    case REG_MULTI_SZ: {
        std::string text;
        if (size > 2) {
            text.reserve(size);
            for (DWORD i = 0; i + 2 < size; ++i) {
                if (data[i] == 0)
                    text += "\r\n";
                else
                    text += static_cast<char>(data[i]);
            }
        }
        return CString(text);
    }
    case REG_LINK: {
        const int chars = static_cast<int>(size / 2);
        if (chars == 0)
            return CString();
        std::vector<wchar_t> wide(chars);
        std::copy(data, data + chars * 2, reinterpret_cast<BYTE*>(wide.data()));
        int length = 0;
        while (length < chars && wide[length] != 0)
            ++length;
        if (length == 0)
            return CString();
        int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0)
            return CString();
        std::string text(bytes, '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.data(), length, &text[0], bytes, nullptr, nullptr);
        return CString(text);
    }
    default:
        // REG_NONE, the string types, the full resource descriptor and unknown types.
        return DataAsText(data, size);
    }
}

bool CRegistry::TextToValue(const CString& text, DWORD type, std::vector<BYTE>& data)
{
    data.clear();
    const std::string& s = text.str();
    switch (type) {
    case REG_NONE:
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_LINK:
    case REG_FULL_RESOURCE_DESCRIPTOR:
        data.assign(s.begin(), s.end());
        data.push_back(0);
        return true;
    case REG_BINARY:
    case REG_RESOURCE_LIST:
    case REG_RESOURCE_REQUIREMENTS_LIST: {
        if (s.empty()) {
            data.push_back(0);
            return true;
        }
        const size_t count = (s.size() + 1) / 3;
        data.reserve(count);
        for (size_t i = 0; i < count; ++i)
            data.push_back(HexPairToByte(s[3 * i], s[3 * i + 1]));
        return true;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
        data.assign(4, 0);
        if (s.empty())
            return true;
        for (int i = 0; i < 4; ++i)
            data[3 - i] = HexPairToByte(DigitAt(text, 2 + 2 * i), DigitAt(text, 3 + 2 * i));
        return true;
    }
    case REG_QWORD: {
        data.assign(8, 0);
        if (s.empty())
            return true;
        for (int i = 0; i < 8; ++i)
            data[7 - i] = HexPairToByte(DigitAt(text, 2 + 2 * i), DigitAt(text, 3 + 2 * i));
        return true;
    }
    case REG_MULTI_SZ: {
        if (s.empty()) {
            data.push_back(0);
            return true;
        }
        data.reserve(s.size() + 2);
        for (char c : s) {
            if (c == '\r')
                continue;
            data.push_back(c == '\n' ? 0 : static_cast<BYTE>(c));
        }
        data.push_back(0);
        data.push_back(0);
        return true;
    }
    default:
        return false;
    }
}

CString CRegistry::ValueToUtf8Text(DWORD type, const BYTE* data, DWORD size)
{
    if (!data)
        size = 0;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_LINK:
        return WideToUtf8(WideDataAsText(data, size));
    case REG_MULTI_SZ: {
        // All units but the last two, each zero unit a line end: as ValueToText does with bytes.
        CWideText text;
        const DWORD units = size / 2;
        if (units > 2) {
            text.reserve(units);
            for (DWORD i = 0; i + 2 < units; ++i) {
                const WCHAR unit = static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
                if (unit == 0) {
                    text += static_cast<WCHAR>('\r');
                    text += static_cast<WCHAR>('\n');
                } else {
                    text += unit;
                }
            }
        }
        return WideToUtf8(text);
    }
    default:
        return AnsiToUtf8(ValueToText(type, data, size));
    }
}

bool CRegistry::Utf8TextToValue(const CString& text, DWORD type, std::vector<BYTE>& data)
{
    data.clear();
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        const CWideText wide = Utf8ToWide(text);
        data.reserve((wide.size() + 1) * 2);
        for (WCHAR unit : wide)
            AppendUnit(data, unit);
        AppendUnit(data, 0);
        return true;
    }
    case REG_MULTI_SZ: {
        if (text.IsEmpty()) {
            AppendUnit(data, 0);
            return true;
        }
        const CWideText wide = Utf8ToWide(text);
        data.reserve((wide.size() + 2) * 2);
        for (WCHAR unit : wide) {
            if (unit == '\r')
                continue;
            AppendUnit(data, unit == '\n' ? 0 : unit);
        }
        AppendUnit(data, 0);
        AppendUnit(data, 0);
        return true;
    }
    default:
        // Hex and number texts are read by character position, exactly as before.
        return TextToValue(Utf8ToAnsi(text), type, data);
    }
}

CString CRegistry::RawTypeName(DWORD type)
{
    char text[16];
    snprintf(text, sizeof(text), "hex(%lx)", static_cast<unsigned long>(type));
    return CString(text);
}

bool CRegistry::RawTypeFromName(const CString& name, DWORD& type)
{
    const std::string& s = name.str();
    if (s.size() < 6 || s.size() > 13 || !EqualsNoCaseAscii(CString(s.substr(0, 4)), "hex(") || s.back() != ')')
        return false;
    DWORD number = 0;
    for (size_t i = 4; i + 1 < s.size(); ++i) {
        const char c = s[i];
        if (!isxdigit(static_cast<unsigned char>(c)))
            return false;
        number = number * 16 + HexPairToByte('0', c);
    }
    type = number;
    return true;
}

bool CRegistry::RawTextToBytes(const CString& text, std::vector<BYTE>& data)
{
    data.clear();
    const std::string& s = text.str();
    if (s.empty())
        return true;
    if ((s.size() + 1) % 3 != 0)
        return false;
    data.reserve((s.size() + 1) / 3);
    for (size_t i = 0; i < s.size(); i += 3) {
        if (!isxdigit(static_cast<unsigned char>(s[i])) || !isxdigit(static_cast<unsigned char>(s[i + 1])) ||
            (i + 2 < s.size() && s[i + 2] != ' ')) {
            data.clear();
            return false;
        }
        data.push_back(HexPairToByte(s[i], s[i + 1]));
    }
    return true;
}

bool CRegistry::TextFormIsExact(DWORD type, const BYTE* data, DWORD size)
{
    if (!data)
        size = 0;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // UTF-16 units without a zero, then exactly one zero unit.
        if (size < 2 || size % 2 != 0 || data[size - 2] != 0 || data[size - 1] != 0)
            return false;
        for (DWORD i = 0; i + 2 < size; i += 2) {
            if (data[i] == 0 && data[i + 1] == 0)
                return false;
        }
        return true;
    }
    case REG_BINARY:
    case REG_RESOURCE_LIST:
    case REG_RESOURCE_REQUIREMENTS_LIST:
        return size > 0;   // no bytes would read back as one zero byte
    case REG_DWORD:
        return size == 4;
    case REG_QWORD:
        return size == 8;
    case REG_MULTI_SZ: {
        std::vector<BYTE> back;
        return Utf8TextToValue(ValueToUtf8Text(type, data, size), type, back) && back.size() == size &&
               std::equal(back.begin(), back.end(), data);
    }
    default:
        // REG_NONE, REG_DWORD_BIG_ENDIAN, REG_LINK, REG_FULL_RESOURCE_DESCRIPTOR and numbers
        // the table does not know come back as another type.
        return false;
    }
}

CString CRegistry::TypeToName(DWORD type)
{
    switch (type) {
    case REG_NONE:
    case REG_SZ:
    case REG_LINK:
        return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
        return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_RESOURCE_LIST: return "REG_RESOURCE_LIST";
    case REG_RESOURCE_REQUIREMENTS_LIST: return "REG_RESOURCE_REQUIREMENTS_LIST";
    case REG_QWORD: return "REG_QWORD";
    default: return CString();   // REG_FULL_RESOURCE_DESCRIPTOR and unknown numbers
    }
}

DWORD CRegistry::NameToType(const CString& name)
{
    for (const TypeName& entry : kTypeNames) {
        if (EqualsNoCaseAscii(name, entry.name))
            return entry.type;
    }
    return REG_SZ;
}

BYTE CRegistry::HexPairToByte(char high, char low)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return 0;
    };
    return static_cast<BYTE>(digit(high) * 16 + digit(low));
}

bool CRegistry::SetValueFromText(HKEY key, const CString& valueName, const CString& text, const CString& typeName,
                                 IImportReport& report)
{
    if (!key)
        return true;
    const char* name = EqualsNoCaseAscii(valueName, kDefaultName) ? nullptr : valueName.GetString();
    const DWORD type = NameToType(typeName);
    std::vector<BYTE> data;
    if (TextToValue(text, type, data) && !data.empty() &&
        RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS)
        return true;
    CString message;
    message.Format("couldn't set value %s", valueName.GetString());
    report.ValueRefused(message);
    return false;
}

bool CRegistry::SetValueFromUtf8Text(HKEY key, const CString& valueName, const CString& text,
                                     const CString& typeName, IImportReport& report)
{
    if (!key)
        return true;
    const bool unnamed = EqualsNoCaseAscii(valueName, kDefaultName);
    const CWideText name = unnamed ? CWideText() : Utf8ToWide(valueName);
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool made = false;
    if (RawTypeFromName(typeName, type)) {
        made = RawTextToBytes(text, data);   // no bytes at all is a value too
    } else {
        type = NameToType(typeName);
        made = Utf8TextToValue(text, type, data) && !data.empty();
    }
    const DWORD size = static_cast<DWORD>(data.size());
    // The system adds a terminator to string data that lacks one when the next character
    // in memory is zero: what follows the data must not be.
    data.push_back(0xff);
    data.push_back(0xff);
    if (made && RegSetValueExW(key, unnamed ? nullptr : name.c_str(), 0, type, data.data(), size) == ERROR_SUCCESS)
        return true;
    CString message;
    message.Format("couldn't set value %s", Utf8ToAnsi(valueName).GetString());
    report.ValueRefused(message);
    return false;
}
