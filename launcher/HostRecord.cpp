#include "launcher/HostRecord.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "classlib/Scoped.h"
#include "launcher/OrbwusbNames.h"
#include "registry/Registry.h"

namespace hostrecord {

namespace {

constexpr char kValueDrive[] = "SessionDrive";
constexpr char kValueState[] = "SessionState";
constexpr char kValueSource[] = "SessionSource";
constexpr char kValueSnapshot[] = "SessionSnapshot";
constexpr char kValueSnapshotNext[] = "SessionSnapshotNext";
constexpr char kValueLastSave[] = "LastSave";
constexpr char kValueLastKernelSave[] = "LastKernelSave";
constexpr char kValueKernelOnHost[] = "KernelOnHost";
constexpr char kValuePendingRemoval[] = "PendingRemoval";
constexpr char kValueKernelKept[] = "KernelKept";
constexpr char kParkedKey[] = "Parked";
constexpr char kParkedSettings[] = "Settings";

struct Field {
    const char* name;
    std::string CSessionRecord::*member;
};
const Field kFields[] = {
    {kValueDrive, &CSessionRecord::drive},
    {kValueState, &CSessionRecord::state},
    {kValueSource, &CSessionRecord::source},
    {kValueSnapshot, &CSessionRecord::snapshot},
    {kValueSnapshotNext, &CSessionRecord::snapshotNext},
    {kValueLastSave, &CSessionRecord::lastSave},
    {kValueLastKernelSave, &CSessionRecord::lastKernelSave},
    {kValueKernelOnHost, &CSessionRecord::kernelOnHost},
};

bool KeyIsEmpty(const std::string& keyPath);
void DeleteTree(const std::string& parent, const std::string& name);
void DropStateKeyIfEmpty();

std::string StateKeyPath(const std::string& below = std::string())
{
    return below.empty() ? std::string(orbnames::kStateKey) : std::string(orbnames::kStateKey) + "\\" + below;
}

CSessionRecord ReadFrom(const std::string& keyPath)
{
    CRegistry registry;
    CSessionRecord record;
    for (const Field& field : kFields)
        registry.GetStringValue(HKEY_CURRENT_USER, keyPath, field.name, record.*field.member);
    record.present = !record.drive.empty() || !record.state.empty();
    return record;
}

void WriteTo(const std::string& keyPath, const CSessionRecord& record)
{
    CRegistry registry;
    for (const Field& field : kFields)
        registry.SetStringValue(HKEY_CURRENT_USER, keyPath, field.name, record.*field.member);
}

std::vector<std::string> ReadList(const char* name)
{
    std::vector<std::string> items;
    CScopedKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kStateKey, 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
        return items;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ)
        return items;
    std::string data(size, '\0');
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) != ERROR_SUCCESS)
        return items;
    data.resize(size);
    size_t start = 0;
    while (start < data.size()) {
        const size_t end = data.find('\0', start);
        const std::string item = data.substr(start, (end == std::string::npos ? data.size() : end) - start);
        if (!item.empty())
            items.push_back(item);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return items;
}

void WriteList(const char* name, const std::vector<std::string>& items)
{
    CScopedKey key;
    if (items.empty()) {
        if (RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kStateKey, 0, KEY_SET_VALUE, key.Out()) == ERROR_SUCCESS)
            RegDeleteValueA(key.Get(), name);
        key.Reset();
        DropStateKeyIfEmpty();
        return;
    }
    if (RegCreateKeyExA(HKEY_CURRENT_USER, orbnames::kStateKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS)
        return;
    std::string data;
    for (const std::string& item : items)
        data += item + '\0';
    data += '\0';
    RegSetValueExA(key.Get(), name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size()));
}

void DropStateKeyIfEmpty()
{
    if (KeyIsEmpty(StateKeyPath()))
        DeleteTree(orbnames::kSettingsKeyParent, orbnames::kStateKeyName);
}

bool KeyIsEmpty(const std::string& keyPath)
{
    CScopedKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
        return false;
    DWORD subKeys = 0, values = 0;
    return RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           subKeys == 0 && values == 0;
}

// A copy of a whole tree, every value with its type and bytes, through the registry
// itself (nothing passes through a text form).
bool CopyTree(const std::string& from, const std::string& to)
{
    CScopedKey source, target;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, from.c_str(), 0, KEY_READ, source.Out()) != ERROR_SUCCESS)
        return false;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, target.Out(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    return RegCopyTreeW(source.Get(), nullptr, target.Get()) == ERROR_SUCCESS;
}

void DeleteTree(const std::string& parent, const std::string& name)
{
    CRegistry registry;
    registry.DeleteKey(HKEY_CURRENT_USER, parent, name);
}

}  // namespace

CSessionRecord Read()
{
    return ReadFrom(StateKeyPath());
}

void Write(const CSessionRecord& record)
{
    WriteTo(StateKeyPath(), record);
}

void Clear()
{
    CScopedKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kStateKey, 0, KEY_SET_VALUE, key.Out()) == ERROR_SUCCESS) {
        for (const Field& field : kFields)
            RegDeleteValueA(key.Get(), field.name);
        // An older launcher's mark of an unrestored snapshot goes with the session.
        RegDeleteValueA(key.Get(), orbnames::kValueUnrestoredSnapshot);
    }
    key.Reset();
    DropStateKeyIfEmpty();
}

bool ParkSettingsKey(const CSessionRecord& record)
{
    const std::string parked = StateKeyPath(kParkedKey);
    // A place of its own: the first free number.
    std::string place;
    for (int n = 1; n < 10000 && place.empty(); ++n) {
        char name[16];
        std::snprintf(name, sizeof(name), "%d", n);
        CScopedKey existing;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (parked + "\\" + name).c_str(), 0, KEY_READ, existing.Out()) !=
            ERROR_SUCCESS)
            place = name;
    }
    if (place.empty())
        return false;
    const std::string placePath = parked + "\\" + place;
    if (!CopyTree(orbnames::kSettingsKey, placePath + "\\" + kParkedSettings)) {
        DeleteTree(parked, place);
        return false;
    }
    WriteTo(placePath, record);
    DeleteTree(orbnames::kSettingsKeyParent, orbnames::kSettingsKeyName);
    return true;
}

std::vector<std::string> ParkedFor(const std::string& drive)
{
    std::vector<std::pair<int, std::string>> places;
    CScopedKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, StateKeyPath(kParkedKey).c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
        return {};
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (ReadFrom(StateKeyPath(kParkedKey) + "\\" + name).drive == drive)
            places.emplace_back(std::atoi(name), name);
    }
    std::sort(places.begin(), places.end());
    std::vector<std::string> result;
    for (const auto& place : places)
        result.push_back(place.second);
    return result;
}

bool Unpark(const std::string& place, CSessionRecord& record)
{
    const std::string placePath = StateKeyPath(kParkedKey) + "\\" + place;
    record = ReadFrom(placePath);
    if (!CopyTree(placePath + "\\" + kParkedSettings, orbnames::kSettingsKey)) {
        DeleteTree(orbnames::kSettingsKeyParent, orbnames::kSettingsKeyName);
        return false;
    }
    return true;
}

void DropParked(const std::string& place)
{
    DeleteTree(StateKeyPath(kParkedKey), place);
    if (KeyIsEmpty(StateKeyPath(kParkedKey)))
        DeleteTree(StateKeyPath(), kParkedKey);
    DropStateKeyIfEmpty();
}

std::vector<std::string> PendingRemoval()
{
    return ReadList(kValuePendingRemoval);
}

void SetPendingRemoval(const std::vector<std::string>& items)
{
    WriteList(kValuePendingRemoval, items);
}

std::vector<std::string> KernelKept()
{
    return ReadList(kValueKernelKept);
}

void SetKernelKept(const std::vector<std::string>& entries)
{
    WriteList(kValueKernelKept, entries);
}

}  // namespace hostrecord
