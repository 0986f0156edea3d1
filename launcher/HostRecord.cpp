#include "launcher/HostRecord.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "classlib/Scoped.h"
#include "launcher/OrbwusbNames.h"
#include "registry/Registry.h"

namespace hostrecord {

namespace {

// The one value that holds a session's record, and its first line: the form's
// version (a text without it is not a record this launcher can read field by field).
constexpr char kValueRecord[] = "Session";
constexpr char kRecordVersion[] = "OrbwusbSession 2";
constexpr char kValuePendingRemoval[] = "PendingRemoval";
constexpr char kValueKernelKept[] = "KernelKept";
constexpr char kParkedKey[] = "Parked";
constexpr char kParkedSettings[] = "Settings";

constexpr char kTextRestoring[] = "Restoring";
constexpr char kTextRestored[] = "Restored";
constexpr char kTextPartial[] = "Partial";
constexpr char kTextSaved[] = "Saved";
constexpr char kTextFailed[] = "Failed";
constexpr char kTextWhole[] = "Whole";
constexpr char kTextRepaired[] = "reg.xml repaired";

// The record's fields, in the order they are written: each with its name (the
// name of the value an older launcher kept it in, where it had one) and how it
// becomes text and is read back.
struct CField {
    const char* name;
    std::string (*get)(const CSessionRecord& record);
    void (*set)(CSessionRecord& record, const std::string& text);
};

const CField kFields[] = {
    {"SessionDrive", [](const CSessionRecord& r) { return r.drive; },
     [](CSessionRecord& r, const std::string& t) { r.drive = t; }},
    {"SessionState", [](const CSessionRecord& r) { return std::string(Text(r.state)); },
     [](CSessionRecord& r, const std::string& t) { r.state = ParseRestoreState(t); }},
    {"SessionSource",
     [](const CSessionRecord& r) {
         return std::string(r.source == RestoreSource::Previous   ? orbnames::kPreviousSnapshotFileName
                            : r.source == RestoreSource::Repaired ? kTextRepaired
                                                                  : orbnames::kSnapshotFileName);
     },
     [](CSessionRecord& r, const std::string& t) { r.source = ParseRestoreSource(t); }},
    {"SessionSnapshot", [](const CSessionRecord& r) { return r.snapshot; },
     [](CSessionRecord& r, const std::string& t) { r.snapshot = t; }},
    {"SessionSnapshotNext", [](const CSessionRecord& r) { return r.snapshotNext; },
     [](CSessionRecord& r, const std::string& t) { r.snapshotNext = t; }},
    {"SavedImage", [](const CSessionRecord& r) { return r.savedImage; },
     [](CSessionRecord& r, const std::string& t) { r.savedImage = t; }},
    {"LastSave", [](const CSessionRecord& r) { return std::string(Text(r.lastSave)); },
     [](CSessionRecord& r, const std::string& t) { r.lastSave = ParseLastSave(t); }},
    {"LastKernelSave", [](const CSessionRecord& r) { return std::string(Text(r.lastKernelSave)); },
     [](CSessionRecord& r, const std::string& t) { r.lastKernelSave = ParseLastSave(t); }},
    {"KernelOnHost", [](const CSessionRecord& r) { return std::string(Text(r.kernelOnHost)); },
     [](CSessionRecord& r, const std::string& t) { r.kernelOnHost = ParseHostCopy(t); }},
    {"KernelBegan", [](const CSessionRecord& r) { return r.kernelBegan; },
     [](CSessionRecord& r, const std::string& t) { r.kernelBegan = t; }},
    {"HostKernel", [](const CSessionRecord& r) { return r.hostKernel; },
     [](CSessionRecord& r, const std::string& t) { r.hostKernel = t; }},
    {"HostKernelBegan", [](const CSessionRecord& r) { return r.hostKernelBegan; },
     [](CSessionRecord& r, const std::string& t) { r.hostKernelBegan = t; }},
    {"DataFolder", [](const CSessionRecord& r) { return r.dataFolder; },
     [](CSessionRecord& r, const std::string& t) { r.dataFolder = t; }},
    {"AppFolder", [](const CSessionRecord& r) { return r.appFolder; },
     [](CSessionRecord& r, const std::string& t) { r.appFolder = t; }},
    {"SettingsKeyTimes", [](const CSessionRecord& r) { return r.keyTimes; },
     [](CSessionRecord& r, const std::string& t) { r.keyTimes = t; }},
};
// The fields an older launcher wrote as values of their own.
constexpr size_t kLegacyFields = 10;

bool KeyIsEmpty(const std::string& keyPath);
bool WriteTo(const std::string& keyPath, const CSessionRecord& record);
void DeleteTree(const std::string& parent, const std::string& name);
void DropStateKeyIfEmpty();

std::string StateKeyPath(const std::string& below = std::string())
{
    return below.empty() ? std::string(orbnames::kStateKey) : std::string(orbnames::kStateKey) + "\\" + below;
}

bool WriteTo(const std::string& keyPath, const CSessionRecord& record)
{
    const std::string text = Format(record);
    if (text.empty())
        return false;
    CRegistry registry;
    if (!registry.SetStringValue(HKEY_CURRENT_USER, keyPath, kValueRecord, text))
        return false;
    // An older launcher's values go once the record stands whole: a cut in
    // between leaves both, and the one value is what is read.
    for (size_t i = 0; i < kLegacyFields; ++i)
        static_cast<void>(registry.DeleteValue(HKEY_CURRENT_USER, keyPath, kFields[i].name));
    return true;
}

CSessionRecord ReadFrom(const std::string& keyPath)
{
    CRegistry registry;
    std::string text;
    if (registry.GetStringValue(HKEY_CURRENT_USER, keyPath, kValueRecord, text))
        return Parse(text);
    // An older launcher's record: read once, and rewritten in the one value.
    CSessionRecord record;
    std::string drive, state;
    // A value that is not there reads as empty, which each field takes as its safest state.
    static_cast<void>(registry.GetStringValue(HKEY_CURRENT_USER, keyPath, kFields[0].name, drive));
    static_cast<void>(registry.GetStringValue(HKEY_CURRENT_USER, keyPath, kFields[1].name, state));
    if (drive.empty() && state.empty())
        return record;
    for (size_t i = 0; i < kLegacyFields; ++i) {
        std::string value;
        static_cast<void>(registry.GetStringValue(HKEY_CURRENT_USER, keyPath, kFields[i].name, value));
        kFields[i].set(record, value);
    }
    record.present = true;
    // Not rewritten (a key nobody may write): it is read the same way next time.
    static_cast<void>(WriteTo(keyPath, record));
    return record;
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

bool WriteList(const char* name, const std::vector<std::string>& items)
{
    CScopedKey key;
    if (items.empty()) {
        LONG status = ERROR_SUCCESS;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kStateKey, 0, KEY_SET_VALUE, key.Out()) == ERROR_SUCCESS)
            status = RegDeleteValueA(key.Get(), name);
        key.Reset();
        DropStateKeyIfEmpty();
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    if (RegCreateKeyExA(HKEY_CURRENT_USER, orbnames::kStateKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    std::string data;
    for (const std::string& item : items)
        data += item + '\0';
    data += '\0';
    return RegSetValueExA(key.Get(), name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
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
    // Callers look whether the key is gone.
    static_cast<void>(registry.DeleteKey(HKEY_CURRENT_USER, parent, name));
}

bool KeyExists(const std::string& keyPath)
{
    CScopedKey key;
    return RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

}  // namespace

const char* Text(RestoreState state)
{
    switch (state) {
    case RestoreState::Restored: return kTextRestored;
    case RestoreState::Partial: return kTextPartial;
    case RestoreState::Restoring: break;
    }
    return kTextRestoring;
}

const char* Text(LastSave save)
{
    switch (save) {
    case LastSave::Saved: return kTextSaved;
    case LastSave::Failed: return kTextFailed;
    case LastSave::None: break;
    }
    return "";
}

const char* Text(HostCopy copy)
{
    switch (copy) {
    case HostCopy::Whole: return kTextWhole;
    case HostCopy::Partial: return kTextPartial;
    case HostCopy::None: break;
    }
    return "";
}

RestoreState ParseRestoreState(const std::string& text)
{
    if (text == kTextRestored)
        return RestoreState::Restored;
    if (text == kTextPartial)
        return RestoreState::Partial;
    return RestoreState::Restoring;
}

RestoreSource ParseRestoreSource(const std::string& text)
{
    if (text == kTextRepaired)
        return RestoreSource::Repaired;
    return text.empty() || text == orbnames::kSnapshotFileName ? RestoreSource::Snapshot : RestoreSource::Previous;
}

LastSave ParseLastSave(const std::string& text)
{
    if (text.empty())
        return LastSave::None;
    return text == kTextSaved ? LastSave::Saved : LastSave::Failed;
}

HostCopy ParseHostCopy(const std::string& text)
{
    if (text.empty())
        return HostCopy::None;
    return text == kTextWhole ? HostCopy::Whole : HostCopy::Partial;
}

std::string Format(const CSessionRecord& record)
{
    std::string text = kRecordVersion;
    for (const CField& field : kFields) {
        const std::string value = field.get(record);
        // No path or fingerprint holds a line end; one that did would read as two fields.
        if (value.find_first_of("\r\n") != std::string::npos)
            return std::string();
        text += "\n" + std::string(field.name) + "=" + value;
    }
    return text;
}

CSessionRecord Parse(const std::string& text)
{
    CSessionRecord record;
    record.present = true;
    size_t start = 0;
    size_t end = text.find('\n');
    if (text.substr(0, end) != kRecordVersion) {
        // Not a form this launcher knows: nothing in it is trusted, and the
        // values that keep most stand.
        record.source = RestoreSource::Previous;
        record.lastSave = LastSave::Failed;
        record.lastKernelSave = LastSave::Failed;
        record.kernelOnHost = HostCopy::Partial;
        return record;
    }
    while (end != std::string::npos) {
        start = end + 1;
        end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        // A field a later launcher added is left alone.
        for (const CField& field : kFields) {
            if (name == field.name)
                field.set(record, line.substr(equals + 1));
        }
    }
    return record;
}

CSessionRecord Read()
{
    return ReadFrom(StateKeyPath());
}

bool Write(const CSessionRecord& record)
{
    return WriteTo(StateKeyPath(), record);
}

bool Clear()
{
    CScopedKey key;
    bool cleared = true;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kStateKey, 0, KEY_SET_VALUE, key.Out()) == ERROR_SUCCESS) {
        const LONG status = RegDeleteValueA(key.Get(), kValueRecord);
        cleared = status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
        // An older launcher's values, and its mark of an unrestored snapshot, go with the session.
        for (size_t i = 0; i < kLegacyFields; ++i) {
            const LONG legacy = RegDeleteValueA(key.Get(), kFields[i].name);
            cleared = cleared && (legacy == ERROR_SUCCESS || legacy == ERROR_FILE_NOT_FOUND);
        }
        RegDeleteValueA(key.Get(), orbnames::kValueUnrestoredSnapshot);
    }
    key.Reset();
    DropStateKeyIfEmpty();
    return cleared;
}

bool ParkSettingsKey(const CSessionRecord& record)
{
    const std::string parked = StateKeyPath(kParkedKey);
    // A place of its own: the first free number.
    std::string place;
    for (int n = 1; n < 10000 && place.empty(); ++n) {
        char name[16];
        std::snprintf(name, sizeof(name), "%d", n);
        if (!KeyExists(parked + "\\" + name))
            place = name;
    }
    if (place.empty())
        return false;
    const std::string placePath = parked + "\\" + place;
    // The record first: a parked copy without it would never be found again.
    if (!WriteTo(placePath, record) || !CopyTree(orbnames::kSettingsKey, placePath + "\\" + kParkedSettings)) {
        DeleteTree(parked, place);
        return false;
    }
    DeleteTree(orbnames::kSettingsKeyParent, orbnames::kSettingsKeyName);
    return !KeyExists(orbnames::kSettingsKey);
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

std::string ParkedSettingsPath(const std::string& place)
{
    return StateKeyPath(kParkedKey) + "\\" + place + "\\" + kParkedSettings;
}

bool DropParked(const std::string& place)
{
    DeleteTree(StateKeyPath(kParkedKey), place);
    const bool gone = !KeyExists(StateKeyPath(std::string(kParkedKey) + "\\" + place));
    if (KeyIsEmpty(StateKeyPath(kParkedKey)))
        DeleteTree(StateKeyPath(), kParkedKey);
    DropStateKeyIfEmpty();
    return gone;
}

std::vector<std::string> PendingRemoval()
{
    return ReadList(kValuePendingRemoval);
}

bool SetPendingRemoval(const std::vector<std::string>& items)
{
    return WriteList(kValuePendingRemoval, items);
}

// One entry a line: drive, began, whole and folder separated by tabs (no
// Windows path or drive identity holds one).
std::vector<CKeptKernel> KernelKept()
{
    std::vector<CKeptKernel> kept;
    for (const std::string& line : ReadList(kValueKernelKept)) {
        CKeptKernel entry;
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        const size_t third = second == std::string::npos ? second : line.find('\t', second + 1);
        if (third == std::string::npos) {
            // An older launcher's "drive|folder": nothing known of its set.
            const size_t bar = line.rfind('|');
            entry.drive = bar == std::string::npos ? std::string() : line.substr(0, bar);
            entry.folder = bar == std::string::npos ? line : line.substr(bar + 1);
        } else {
            entry.drive = line.substr(0, first);
            entry.began = line.substr(first + 1, second - first - 1);
            entry.whole = line.substr(second + 1, third - second - 1) == kTextWhole;
            entry.folder = line.substr(third + 1);
        }
        kept.push_back(entry);
    }
    return kept;
}

bool SetKernelKept(const std::vector<CKeptKernel>& entries)
{
    std::vector<std::string> lines;
    for (const CKeptKernel& entry : entries)
        lines.push_back(entry.drive + "\t" + entry.began + "\t" + (entry.whole ? kTextWhole : kTextPartial) + "\t" +
                        entry.folder);
    return WriteList(kValueKernelKept, lines);
}

}  // namespace hostrecord
