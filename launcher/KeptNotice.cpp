#include "launcher/KeptNotice.h"

#include <algorithm>
#include <cstdio>

#include "classlib/Scoped.h"
#include "launcher/OrbwusbNames.h"

namespace keptnotice {

namespace {

constexpr char kHostListValue[] = "ToldKept";
// Enough for every kept file a drive can hold, several times over.
constexpr size_t kEntriesKept = 64;

std::string ToldFile(const std::string& dataPath)
{
    return dataPath + "\\" + orbnames::kToldFileName;
}

void DropHostKeyIfEmpty()
{
    CScopedKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kStateKey, 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
        return;
    DWORD subKeys = 0, values = 0;
    const bool empty = RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                        nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subKeys == 0 && values == 0;
    key.Reset();
    if (empty)
        RegDeleteKeyA(HKEY_CURRENT_USER, orbnames::kStateKey);
}

}  // namespace

std::string Entry(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    char entry[64];
    std::snprintf(entry, sizeof(entry), "%lu|%lu%08lu", data.nFileSizeLow, data.ftLastWriteTime.dwHighDateTime,
                  data.ftLastWriteTime.dwLowDateTime);
    return entry;
}

std::string DateText(const FILETIME& written)
{
    FILETIME local;
    SYSTEMTIME time;
    if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToSystemTime(&local, &time))
        return std::string();
    char text[64];
    std::snprintf(text, sizeof(text), orbnames::kKeptFileDateFormat, time.wDay, time.wMonth, time.wYear, time.wHour,
                  time.wMinute);
    return text;
}

std::vector<std::string> Told(const std::string& dataPath)
{
    std::vector<std::string> entries;
    if (dataPath.empty())
        return entries;
    CScopedFile file(CreateFileA(ToldFile(dataPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return entries;
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (text.size() < 64 * 1024 && ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            entries.push_back(line);
        start = end + 1;
    }
    return entries;
}

void SetTold(const std::string& dataPath, const std::vector<std::string>& entries)
{
    if (dataPath.empty())
        return;
    std::vector<std::string> unique;
    for (const std::string& entry : entries) {
        if (std::find(unique.begin(), unique.end(), entry) == unique.end())
            unique.push_back(entry);
    }
    if (unique.size() > kEntriesKept)
        unique.erase(unique.begin(), unique.end() - kEntriesKept);
    std::string text;
    for (const std::string& entry : unique)
        text += entry + "\r\n";
    // Written in place: a write cut short only makes the box come once more.
    CScopedFile file(CreateFileA(ToldFile(dataPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    DWORD written = 0;
    WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    FlushFileBuffers(file.Get());
}

std::vector<std::string> TakeOverHostList(const std::string& driveId)
{
    std::vector<std::string> entries;
    CScopedKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kStateKey, 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
        return entries;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.Get(), kHostListValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ)
        return entries;
    std::string data(size, '\0');
    if (size > 0 && RegQueryValueExA(key.Get(), kHostListValue, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                                     &size) != ERROR_SUCCESS)
        return entries;
    data.resize(size);
    const std::string prefix = driveId + "|";
    std::string::size_type start = 0;
    while (start < data.size()) {
        std::string::size_type end = data.find('\0', start);
        if (end == std::string::npos)
            end = data.size();
        const std::string item = data.substr(start, end - start);
        if (!driveId.empty() && item.compare(0, prefix.size(), prefix) == 0)
            entries.push_back(item.substr(prefix.size()));
        start = end + 1;
    }
    key.Reset();
    ForgetHostList();
    return entries;
}

void ForgetHostList()
{
    CScopedKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, orbnames::kStateKey, 0, KEY_SET_VALUE, key.Out()) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key.Get(), kHostListValue);
    key.Reset();
    DropHostKeyIfEmpty();
}

}  // namespace keptnotice
