// The bare floor of a U3 host configuration, for scripts/bench-hostconfig.sh:
// the same files copied with FindFirstFileA/CopyFileA and the same registry
// values created through the API, and nothing else. Not a test.
//   bench_hostconfig_floor VALUES DATA EXEC HOST TMP DOCS
// VALUES holds one line per value: subkey below Software\Orbana_MV ("" for the
// key itself), a tab, the name, a tab, the REG_SZ text.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const char kSettingsKey[] = "Software\\Orbana_MV";

bool IsDots(const char* name)
{
    return !std::strcmp(name, ".") || !std::strcmp(name, "..");
}

// Copies the tree below source into target, creating the folders.
void CopyTree(const std::string& source, const std::string& target)
{
    CreateDirectoryA(target.c_str(), nullptr);
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((source + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (IsDots(entry.cFileName))
            continue;
        const std::string from = source + "\\" + entry.cFileName;
        const std::string to = target + "\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(from, to);
        else
            CopyFileA(from.c_str(), to.c_str(), FALSE);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

// The plain files directly in source.
void CopyFiles(const std::string& source, const std::string& target)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((source + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            CopyFileA((source + "\\" + entry.cFileName).c_str(), (target + "\\" + entry.cFileName).c_str(), FALSE);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

void SetValues(const std::string& subKey, const std::vector<std::pair<std::string, std::string>>& values)
{
    HKEY key = nullptr;
    const std::string path = subKey.empty() ? std::string(kSettingsKey) : std::string(kSettingsKey) + "\\" + subKey;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    for (const auto& value : values)
        RegSetValueExA(key, value.first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.second.c_str()),
                       static_cast<DWORD>(value.second.size() + 1));
    RegCloseKey(key);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: bench_hostconfig_floor VALUES DATA EXEC HOST TMP DOCS\n");
        return 2;
    }
    const std::string data = argv[2], exec = argv[3], host = argv[4], tmp = argv[5], docs = argv[6];

    std::map<std::string, std::vector<std::pair<std::string, std::string>>> keys;
    std::ifstream values(argv[1], std::ios::binary);
    std::string line;
    while (std::getline(values, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos)
            continue;
        keys[line.substr(0, first)].push_back({line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    auto& own = keys[""];
    for (const char* name : {"IsMobileVersion", "MVDeviceType"})
        own.push_back({name, "1"});
    own.push_back({"LocalDataPath", data});
    own.push_back({"AppDeviceExecPath", exec});
    own.push_back({"AppHostExecPath", host});
    own.push_back({"LastBackup", "20260101"});
    for (const auto& key : keys)
        SetValues(key.first, key.second);

    CreateDirectoryA(host.c_str(), nullptr);
    CreateDirectoryA((host + "\\temp").c_str(), nullptr);
    CreateDirectoryA((host + "\\database").c_str(), nullptr);
    CopyTree(exec + "\\hbkernel", host + "\\hbkernel");
    CopyFiles(exec, host);
    CopyTree(exec + "\\CatClient", tmp + "\\CatClient");
    CopyTree(data + "\\hbkernel", host + "\\hbkernel");
    CreateDirectoryA((docs + "\\Orbana Software").c_str(), nullptr);
    CopyTree(exec + "\\Dokumente", docs + "\\Orbana Software\\Dokumente");
    return 0;
}
