// The bare floor of the U3 actions, for scripts/bench-hostconfig.sh and
// scripts/bench-stick.sh: the same work done plainly, and nothing else. Not a test.
//   bench_hostconfig_floor VALUES DATA EXEC HOST TMP DOCS   host configuration:
//       the same files copied with FindFirstFileA/CopyFileA, the same
//       registry values created through the API and the same three data
//       sources registered with the ODBC installer
//   bench_hostconfig_floor stop DATA HOST                    application stop:
//       the settings key written to DATA\reg.xml by one plain enumeration
//       (built in memory, written beside, flushed once, renamed over), and the
//       host's kernel folders bpd, upd and bpk copied over the drive's with
//       CopyFileA (files the host no longer has in bpd and upd deleted)
//   bench_hostconfig_floor cleanup EXEC HOST TMP              host clean-up:
//       the clean-up message posted to every window, the three data sources
//       removed, the settings key and the launcher's own key deleted, the host's
//       hbkernel, temp and database folders and TMP\CatClient removed, and the
//       host files named like the files directly in EXEC deleted
// With --window first, each shows a plain window while it works (the launcher's
// U3 runs show their progress window); "--window" alone shows it and ends.
// VALUES holds one line per value: subkey below Software\Orbana_MV ("" for the
// key itself), a tab, the name, a tab, the REG_SZ text.
#include <windows.h>
#include <odbcinst.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char kSettingsKey[] = "Software\\Orbana_MV";
const char kStateKey[] = "Software\\Orbana_MV_Launcher";
const char kDriver[] = "Microsoft Access Driver (*.mdb)";
const char* const kDataSources[] = {"ORBWMV_APPDB", "ORBWMV_BLZDB", "ORBWMV_SYSDB"};
const char* const kDatabases[] = {"kalde1.mdb", "kaldeblz.mdb", "kaldesys.mdb"};

// Attribute list "A=1\0B=2\0\0" for the installer.
std::string Attributes(const std::vector<std::string>& pairs)
{
    std::string list;
    for (const std::string& pair : pairs)
        list += pair + '\0';
    return list + '\0';
}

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

// The names of the plain files directly in folder.
std::set<std::string> FileNames(const std::string& folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.insert(entry.cFileName);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return names;
}

// Removes folder with everything below it.
void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (IsDots(entry.cFileName))
                continue;
            const std::string path = folder + "\\" + entry.cFileName;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

// The value as the snapshot's text: strings as they are, a DWORD as "0x%08x (%u)",
// anything else as hex bytes.
std::string ValueText(DWORD type, const std::vector<BYTE>& data, DWORD size)
{
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::string text(reinterpret_cast<const char*>(data.data()), size);
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }
    char buffer[32];
    if (type == REG_DWORD && size == 4) {
        DWORD number;
        std::memcpy(&number, data.data(), 4);
        std::snprintf(buffer, sizeof(buffer), "0x%08lx (%lu)", static_cast<unsigned long>(number),
                      static_cast<unsigned long>(number));
        return buffer;
    }
    std::string text;
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(buffer, sizeof(buffer), i ? " %02x" : "%02x", data[i]);
        text += buffer;
    }
    return text;
}

void ExportTree(HKEY key, const std::string& name, int level, std::string& out)
{
    DWORD subKeys = 0, longestSubKey = 0, values = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &longestSubKey, nullptr, &values, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    const std::string indent(level, ' ');
    if (!name.empty()) {
        out += indent + "<k name=\"" + Escape(name) + (subKeys || values ? "\">\r\n" : "\"/>\r\n");
        if (!subKeys && !values)
            return;
    }
    const std::string inner = name.empty() ? indent : indent + " ";
    std::vector<char> valueName(longestName + 2);
    std::vector<BYTE> data(longestData + 2);
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = static_cast<DWORD>(valueName.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueA(key, i, valueName.data(), &nameSize, nullptr, &type, data.data(), &dataSize) !=
            ERROR_SUCCESS)
            break;
        const std::string shown = nameSize ? std::string(valueName.data(), nameSize) : std::string("(Default)");
        out += inner + "<v name=\"" + Escape(shown) + "\" value=\"" + Escape(ValueText(type, data, dataSize)) + "\"";
        if (type != REG_SZ && type != REG_NONE)
            out += type == REG_DWORD ? " type=\"REG_DWORD\"" : " type=\"REG_BINARY\"";
        out += "/>\r\n";
    }
    std::vector<char> subName(longestSubKey + 2);
    for (DWORD i = 0;; ++i) {
        DWORD size = static_cast<DWORD>(subName.size());
        if (RegEnumKeyExA(key, i, subName.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, subName.data(), 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        ExportTree(sub, std::string(subName.data(), size), static_cast<int>(inner.size()), out);
        RegCloseKey(sub);
    }
    if (!name.empty())
        out += indent + "</k>\r\n";
}

// The least a stop that keeps the previous snapshot until the new one is whole
// must do: the new file beside, one flush, one rename.
int Stop(const std::string& data, const std::string& host)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          " <k name=\"HKEY_CURRENT_USER\">\r\n  <k name=\"Software\">\r\n   <k name=\"Orbana_MV\">\r\n";
        ExportTree(key, "", 4, xml);
        xml += "   </k>\r\n  </k>\r\n </k>\r\n";
        RegCloseKey(key);
        const std::string target = data + "\\reg.xml", beside = data + "\\reg.xm~";
        HANDLE file = CreateFileA(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            const bool whole = WriteFile(file, xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr) &&
                               written == xml.size() && FlushFileBuffers(file);
            CloseHandle(file);
            if (whole)
                MoveFileExA(beside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
            else
                DeleteFileA(beside.c_str());
        }
    }
    for (const char* folder : {"bpd", "upd", "bpk"}) {
        const std::string from = host + "\\hbkernel\\" + folder, to = data + "\\hbkernel\\" + folder;
        const std::set<std::string> hostNames = FileNames(from);
        CreateDirectoryA((data + "\\hbkernel").c_str(), nullptr);
        CreateDirectoryA(to.c_str(), nullptr);
        if (std::strcmp(folder, "bpk") != 0) {
            for (const std::string& name : FileNames(to))
                if (!hostNames.count(name))
                    DeleteFileA((to + "\\" + name).c_str());
        }
        for (const std::string& name : hostNames)
            CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
    }
    return 0;
}

int Cleanup(const std::string& exec, const std::string& host, const std::string& tmp)
{
    PostMessageA(HWND_BROADCAST, RegisterWindowMessageA("Orbana_App_CleanUp"), 0, 0);
    for (const char* name : kDataSources)
        SQLConfigDataSource(nullptr, ODBC_REMOVE_DSN, kDriver, Attributes({std::string("DSN=") + name}).c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, kStateKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, kStateKey);
    for (const char* folder : {"hbkernel", "temp", "database"})
        RemoveTree(host + "\\" + folder);
    RemoveTree(tmp + "\\CatClient");
    for (const std::string& name : FileNames(exec))
        DeleteFileA((host + "\\" + name).c_str());
    return 0;
}

// A plain window shown while the work runs, as the launcher shows its progress
// window, so that a floor bears the same cost of a program with a window.
class CPlainWindow {
public:
    CPlainWindow() = default;
    CPlainWindow(const CPlainWindow&) = delete;
    CPlainWindow& operator=(const CPlainWindow&) = delete;
    ~CPlainWindow()
    {
        if (m_window)
            DestroyWindow(m_window);
    }
    void Show()
    {
        m_window = CreateWindowExA(0, "STATIC", "Orbana Software", WS_OVERLAPPEDWINDOW | WS_VISIBLE | SS_CENTER,
                                   CW_USEDEFAULT, CW_USEDEFAULT, 400, 120, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        if (!m_window)
            return;
        UpdateWindow(m_window);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

private:
    HWND m_window = nullptr;
};

// The host configuration; argv as the usage gives it.
int Configure(char** argv)
{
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
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> pairs = {std::string("DSN=") + kDataSources[i],
                                          "DESCRIPTION=Orbana Software Mobile Version",
                                          "DBQ=" + (i == 0 ? data : exec) + "\\database\\" + kDatabases[i]};
        if (i > 0)
            pairs.push_back("READONLY=1");
        SQLConfigDataSource(nullptr, ODBC_ADD_DSN, kDriver, Attributes(pairs).c_str());
    }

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

}  // namespace

int main(int argc, char** argv)
{
    CPlainWindow window;
    if (argc > 1 && !std::strcmp(argv[1], "--window")) {
        window.Show();
        --argc;
        ++argv;
        if (argc == 1)
            return 0;  // the window alone: what starting and ending cost
    }
    if (argc == 4 && !std::strcmp(argv[1], "stop"))
        return Stop(argv[2], argv[3]);
    if (argc == 5 && !std::strcmp(argv[1], "cleanup"))
        return Cleanup(argv[2], argv[3], argv[4]);
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: bench_hostconfig_floor [--window] VALUES DATA EXEC HOST TMP DOCS\n"
                     "       bench_hostconfig_floor [--window] stop DATA HOST\n"
                     "       bench_hostconfig_floor [--window] cleanup EXEC HOST TMP\n"
                     "       bench_hostconfig_floor --window\n");
        return 2;
    }
    return Configure(argv);
}
