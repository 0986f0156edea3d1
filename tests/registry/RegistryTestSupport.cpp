#include "RegistryTestSupport.h"

#include "classlib/MessageBox.h"
#include "common/TestSupport.h"

namespace regtest {

namespace {
std::vector<std::string> g_messages;

int RecordMessage(HWND, const char* text, const char*, UINT)
{
    g_messages.push_back(text ? text : "");
    return IDOK;
}

bool ReadKey(HKEY key, KeyTree& tree)
{
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD nameSize = sizeof(name);
        DWORD type = 0, dataSize = 0;
        LONG status = RegEnumValueA(key, index, name, &nameSize, nullptr, &type, nullptr, &dataSize);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            return false;
        std::string data(dataSize, '\0');
        nameSize = sizeof(name);
        status = RegEnumValueA(key, index, name, &nameSize, nullptr, &type,
                               reinterpret_cast<BYTE*>(dataSize ? &data[0] : nullptr), &dataSize);
        if (status != ERROR_SUCCESS)
            return false;
        data.resize(dataSize);
        tree.values[std::string(name, nameSize)] = RawValue{type, data};
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameSize = sizeof(name);
        LONG status = RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            return false;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            return false;
        bool ok = ReadKey(sub, tree.subkeys[std::string(name, nameSize)]);
        RegCloseKey(sub);
        if (!ok)
            return false;
    }
    return true;
}

bool WriteKey(HKEY key, const KeyTree& tree)
{
    for (const auto& value : tree.values) {
        if (RegSetValueExA(key, value.first.empty() ? nullptr : value.first.c_str(), 0, value.second.type,
                           reinterpret_cast<const BYTE*>(value.second.data.data()),
                           static_cast<DWORD>(value.second.data.size())) != ERROR_SUCCESS)
            return false;
    }
    for (const auto& sub : tree.subkeys) {
        HKEY child = nullptr;
        if (RegCreateKeyExA(key, sub.first.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr) !=
            ERROR_SUCCESS)
            return false;
        bool ok = WriteKey(child, sub.second);
        RegCloseKey(child);
        if (!ok)
            return false;
    }
    return true;
}
}  // namespace

CMessageRecorder::CMessageRecorder()
{
    g_messages.clear();
    SetMessageBoxHook(&RecordMessage);
}

CMessageRecorder::~CMessageRecorder()
{
    SetMessageBoxHook(nullptr);
    g_messages.clear();
}

const std::vector<std::string>& CMessageRecorder::Messages() const
{
    return g_messages;
}

bool ReadTree(const std::string& subKey, KeyTree& tree)
{
    tree = KeyTree();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool ok = ReadKey(key, tree);
    RegCloseKey(key);
    return ok;
}

bool WriteTree(const std::string& subKey, const KeyTree& tree)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = WriteKey(key, tree);
    RegCloseKey(key);
    return ok;
}

size_t CountKeys(const KeyTree& tree)
{
    size_t count = 1;
    for (const auto& sub : tree.subkeys)
        count += CountKeys(sub.second);
    return count;
}

bool SetRaw(const std::string& subKey, const char* name, DWORD type, const std::string& data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG status = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool GetRaw(const std::string& subKey, const char* name, RawValue& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0, type = 0;
    LONG status = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.type = type;
        value.data.assign(size, '\0');
        status = RegQueryValueExA(key, name, nullptr, &type, size ? reinterpret_cast<BYTE*>(&value.data[0]) : nullptr,
                                  &size);
        value.data.resize(size);
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

std::string FileText(const std::string& path)
{
    std::string bytes;
    if (!testsupport::ReadFileBytes(path, bytes))
        bytes.clear();
    return bytes;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace regtest
