// Paths the banking application saved follow the drive from one PC to the
// next, and the eject after an unchanged session reads no value of the settings
// key: end to end, orbwusb.exe on the mapped drive under two letters.
#include "HostOpsSupport.h"

#include <cstring>
#include <map>

namespace hostops {
namespace {

std::wstring Wide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    return wide;
}

std::wstring Replaced(std::wstring text, wchar_t from, const std::wstring& to)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c == from)
            out += to;
        else
            out += c;
    }
    return out;
}

struct WideValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool operator==(const WideValue& other) const { return type == other.type && data == other.data; }
};
// "sub\|name" -> value, through the wide functions (names and data as UTF-16).
using WideValues = std::map<std::wstring, WideValue>;

void ReadWide(HKEY key, const std::wstring& path, WideValues& values)
{
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        DWORD nameLength = 512, size = 0, type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(size + 2);
        nameLength = 512;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        data.resize(size);
        values[path + L"|" + std::wstring(name, nameLength)] = {type, data};
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        DWORD length = 512;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS)
            continue;
        ReadWide(child, path + std::wstring(name, length) + L"\\", values);
        RegCloseKey(child);
    }
}

WideValues ReadSettings()
{
    WideValues values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kSettingsKey).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        ReadWide(key, L"", values);
        RegCloseKey(key);
    }
    return values;
}

std::vector<BYTE> Bytes(const std::wstring& units)
{
    std::vector<BYTE> data(units.size() * sizeof(wchar_t));
    if (!data.empty())
        std::memcpy(data.data(), units.data(), data.size());
    return data;
}

// A text with its terminating zero, as the application writes it.
WideValue Text(DWORD type, const std::wstring& text)
{
    return {type, Bytes(text + std::wstring(1, L'\0'))};
}

bool WriteSetting(const std::wstring& sub, const std::wstring& name, const WideValue& value)
{
    const std::wstring path = Wide(kSettingsKey) + (sub.empty() ? L"" : L"\\" + sub);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const bool written = RegSetValueExW(key, name.c_str(), 0, value.type, value.data.data(),
                                        static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

// The same world under a second letter that names the same drive folder (the
// stick on another PC); "" when the test run maps none.
std::string AliasLetter()
{
    char letter[8] = {0};
    const DWORD length = GetEnvironmentVariableA("ORB_TEST_DRIVE_ALIAS", letter, sizeof(letter));
    return length > 0 && length < sizeof(letter) ? std::string(letter, length) : std::string();
}

// The incident log's lines that tell of moved paths.
std::vector<std::string> MovedLines(const std::string& dataFolder)
{
    std::string log;
    testsupport::ReadFileBytes(dataFolder + "\\orb.log", log);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t at = line.find("umgestellt, Anzahl: ");
        if (at != std::string::npos)
            lines.push_back(line.substr(at));
        start = end + 1;
    }
    return lines;
}

class SavedPaths : public CHostOpsTest {
protected:
    // The U3 variables with the drive's folders under the letter and the host folder given.
    std::vector<EnvChange> On(const std::string& letter, const std::string& host) const
    {
        std::vector<EnvChange> env = U3Environment();
        for (EnvChange& change : env) {
            if (change.name == "U3_HOST_EXEC_PATH")
                change.value = host;
            else if (change.name.compare(0, 3, "U3_") == 0)
                change.value = letter + change.value.substr(2);
        }
        return env;
    }
    LauncherRun Run(const char* action, const std::string& letter, const std::string& host)
    {
        return Launch(action, On(letter, host));
    }
};

TEST_F(SavedPaths, FollowTheDriveToAnotherLetterAndHostAndBack)
{
    const std::string alias = AliasLetter();
    if (alias.empty())
        GTEST_SKIP() << "the test run maps no second letter for the drive (ORB_TEST_DRIVE_ALIAS)";
    const std::string e = DriveRoot().substr(0, 2);
    FillDrive();
    const std::string otherHost = Local("Anderer PC");
    ASSERT_TRUE(Run("-u3hostconfig", e, Host()).finished);

    // What the banking application saved on E:, under each folder and the
    // drive's root, in the three spellings, and what must never move.
    const std::wstring data = Wide(Data()), exec = Wide(Exec()), docs = Wide(Docs()), host = Wide(Host());
    const std::wstring root = Wide(e);
    const auto slash = [](const std::wstring& path) { return Replaced(path, L'\\', L"/"); };
    const auto doubled = [](const std::wstring& path) { return Replaced(path, L'\\', L"\\\\"); };
    const std::wstring unicode = L"\\Z\u00fcrich \U0001F30D \u0142\u00f3d\u017a";
    struct Saved {
        const wchar_t* sub;
        const wchar_t* name;
        WideValue onE;       // as saved on E: with the first host folder
        WideValue onAlias;   // where it must be after the configuration on the other letter
    };
    const auto moved = [&](const std::wstring& path) {   // E: -> the other letter, the host folder -> the other
        std::wstring out = path;
        if (out.compare(0, host.size(), host) == 0)
            return Wide(otherHost) + out.substr(host.size());
        const std::wstring slashHost = slash(host), doubledHost = doubled(host);
        if (out.compare(0, slashHost.size(), slashHost) == 0)
            return slash(Wide(otherHost)) + out.substr(slashHost.size());
        if (out.compare(0, doubledHost.size(), doubledHost) == 0)
            return doubled(Wide(otherHost)) + out.substr(doubledHost.size());
        out.replace(0, 2, Wide(alias));
        return out;
    };
    std::vector<Saved> saved;
    const auto movedText = [&](const wchar_t* sub, const wchar_t* name, DWORD type, const std::wstring& onE) {
        saved.push_back({sub, name, Text(type, onE), Text(type, moved(onE))});
    };
    const auto kept = [&](const wchar_t* sub, const wchar_t* name, const WideValue& value) {
        saved.push_back({sub, name, value, value});
    };
    movedText(L"", L"Export", REG_SZ, data + L"\\export\\konten.csv");
    movedText(L"Pfade", L"Export /", REG_SZ, slash(data + L"\\export"));
    movedText(L"Pfade", L"Export \\\\", REG_SZ, doubled(data + L"\\export"));
    movedText(L"Pfade", L"Programm", REG_SZ, exec + L"\\Orbana.exe");
    movedText(L"Pfade", L"Programm /", REG_EXPAND_SZ, slash(exec) + L"/%USERNAME%");
    movedText(L"Pfade", L"Dokument", REG_SZ, docs + L"\\Brief.doc");
    movedText(L"Pfade", L"Dokument \\\\", REG_SZ, doubled(docs + L"\\Brief.doc"));
    movedText(L"Pfade", L"Host", REG_SZ, host + L"\\temp");
    movedText(L"Pfade", L"Host /", REG_SZ, slash(host + L"\\temp"));
    movedText(L"Pfade", L"Host \\\\", REG_SZ, doubled(host));
    movedText(L"Pfade\\Wurzel", L"Sicherung", REG_SZ, root + L"\\Sicherungen\\2024");
    movedText(L"Pfade\\Wurzel", L"Sicherung /", REG_SZ, root + L"/Sicherungen");
    movedText(L"Pfade\\Wurzel", L"Sicherung \\\\", REG_SZ, root + L"\\\\Sicherungen\\\\x");
    movedText(L"Pfade", L"Unicode \U0001F30D", REG_SZ, data + unicode);
    {
        const std::wstring list = data + L"\\a" + std::wstring(1, L'\0') + L"bleibt" + std::wstring(1, L'\0') +
                                  host + std::wstring(2, L'\0');
        const std::wstring listMoved = moved(data + L"\\a") + std::wstring(1, L'\0') + L"bleibt" +
                                       std::wstring(1, L'\0') + moved(host) + std::wstring(2, L'\0');
        saved.push_back({L"Pfade", L"Liste", {REG_MULTI_SZ, Bytes(list)}, {REG_MULTI_SZ, Bytes(listMoved)}});
    }
    kept(L"Pfade", L"Andere Platte", Text(REG_SZ, L"C:\\Windows\\Orbana.ini"));
    kept(L"Pfade", L"Mitten im Text", Text(REG_SZ, L"Zuletzt gesichert nach " + data + L"\\x"));
    kept(L"Pfade", L"Roh", {REG_BINARY, Bytes(data + L"\\export" + std::wstring(1, L'\0'))});
    movedText(L"Pfade", L"Kein Ordner", REG_SZ, data + L"Alt\\x");   // "...\DataAlt": only the root fits
    for (const Saved& value : saved)
        ASSERT_TRUE(WriteSetting(value.sub, value.name, value.onE)) << testing::PrintToString(std::wstring(value.name));
    ASSERT_TRUE(Run("-u3appstop", e, Host()).finished);
    ASSERT_TRUE(Run("-u3hostcleanup", e, Host()).finished);
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));

    // The same stick under another letter on another PC.
    const LauncherRun there = Run("-u3hostconfig", alias, otherHost);
    ASSERT_TRUE(there.finished);
    EXPECT_TRUE(there.boxes.empty());
    WideValues now = ReadSettings();
    long movedCount = 0;
    for (const Saved& value : saved) {
        const std::wstring id = std::wstring(value.sub) + (*value.sub ? L"\\" : L"") + L"|" + value.name;
        SCOPED_TRACE(testing::PrintToString(id));
        EXPECT_TRUE(now[id] == value.onAlias);
        movedCount += value.onAlias == value.onE ? 0 : 1;
    }
    EXPECT_EQ(std::vector<std::string>{"umgestellt, Anzahl: " + std::to_string(movedCount)}, MovedLines(Data()));
    // The launcher's own values name this session's folders.
    EXPECT_TRUE(now[L"|LocalDataPath"] == Text(REG_SZ, Wide(alias + Data().substr(2))));

    // The application writes under the new folders; the stop saves it as it is.
    const std::wstring aliasData = Wide(alias + Data().substr(2));
    ASSERT_TRUE(WriteSetting(L"Pfade", L"Neu", Text(REG_SZ, aliasData + L"\\neu.csv")));
    ASSERT_TRUE(Run("-u3appstop", alias, otherHost).finished);
    ASSERT_TRUE(Run("-u3hostcleanup", alias, otherHost).finished);

    // Back on E: with the first host folder: everything where it was.
    ASSERT_TRUE(Run("-u3hostconfig", e, Host()).finished);
    now = ReadSettings();
    for (const Saved& value : saved) {
        const std::wstring id = std::wstring(value.sub) + (*value.sub ? L"\\" : L"") + L"|" + value.name;
        SCOPED_TRACE(testing::PrintToString(id));
        EXPECT_TRUE(now[id] == value.onE);
    }
    EXPECT_TRUE(now[L"Pfade\\|Neu"] == Text(REG_SZ, data + L"\\neu.csv"));
    EXPECT_EQ(2u, MovedLines(Data()).size());

    // Again on the same letters: nothing is moved, nothing more noted.
    const WideValues before = ReadSettings();
    ASSERT_TRUE(Run("-u3appstop", e, Host()).finished);
    ASSERT_TRUE(Run("-u3hostcleanup", e, Host()).finished);
    ASSERT_TRUE(Run("-u3hostconfig", e, Host()).finished);
    EXPECT_TRUE(before == ReadSettings());
    EXPECT_EQ(2u, MovedLines(Data()).size());
}

// ---- the eject: what the stop and the clean-up read

bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class Eject : public CHostOpsTest {
protected:
    std::vector<std::string> Keeper(const LauncherRun& run) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : run.trace) {
            if (line.compare(0, 7, "keeper ") == 0)
                lines.push_back(line);
        }
        return lines;
    }
    std::string Snapshot() const
    {
        std::string bytes;
        testsupport::ReadFileBytes(Data() + "\\reg.xml", bytes);
        return bytes;
    }
};

const std::string kKnown = "keeper SettingsKnownSaved";
const std::string kExported = "keeper SettingsExported";

TEST_F(Eject, AnUnchangedSessionIsSavedWithoutReadingTheKey)
{
    FillDrive();
    // A drive with settings of its own saved once.
    ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
    ASSERT_TRUE(SetSz(std::string(kSettingsKey) + "\\Einstellungen", "Konto", "1234"));
    EXPECT_EQ(std::vector<std::string>{kExported}, Keeper(LaunchU3("-u3appstop")));
    EXPECT_EQ(std::vector<std::string>{kKnown}, Keeper(LaunchU3("-u3hostcleanup")));
    const std::string saved = Snapshot();
    ASSERT_NE(std::string::npos, saved.find("Konto"));

    // A session that changed nothing: neither its stop nor its clean-up reads a
    // value of the key, and reg.xml stays byte for byte.
    ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
    EXPECT_EQ(std::vector<std::string>{kKnown}, Keeper(LaunchU3("-u3appstop")));
    EXPECT_EQ(std::vector<std::string>{kKnown}, Keeper(LaunchU3("-u3hostcleanup")));
    EXPECT_EQ(saved, Snapshot());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
}

TEST_F(Eject, EveryChangeAfterTheStopIsSavedByTheCleanup)
{
    FillDrive();
    struct Change {
        const char* says;
        bool (*apply)();
        const char* savedHolds;   // reg.xml afterwards holds this text
        const char* savedLacks;   // ... and not this one
    };
    const Change changes[] = {
        {"a value changed", [] { return SetSz(std::string(kSettingsKey) + "\\Einstellungen", "Konto", "5678"); },
         "5678", "1234"},
        {"a subkey added",
         [] { return SetSz(std::string(kSettingsKey) + "\\Einstellungen\\Neu", "Frisch", "da"); }, "Frisch", nullptr},
        {"a subkey removed", [] {
             return RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kSettingsKey) + "\\Einstellungen\\Alt").c_str()) ==
                    ERROR_SUCCESS; }, nullptr, "Veraltet"},
        {"a value removed", [] {
             HKEY key = nullptr;
             RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kSettingsKey) + "\\Einstellungen").c_str(), 0,
                           KEY_SET_VALUE, &key);
             const bool deleted = key && RegDeleteValueA(key, "Konto") == ERROR_SUCCESS;
             if (key)
                 RegCloseKey(key);
             return deleted; }, nullptr, "Konto"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.says);
        ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
        ASSERT_TRUE(SetSz(std::string(kSettingsKey) + "\\Einstellungen", "Konto", "1234"));
        ASSERT_TRUE(SetSz(std::string(kSettingsKey) + "\\Einstellungen\\Alt", "Veraltet", "x"));
        ASSERT_TRUE(LaunchU3("-u3appstop").finished);
        ASSERT_NE(std::string::npos, Snapshot().find("Veraltet"));
        ASSERT_TRUE(change.apply());
        EXPECT_EQ(std::vector<std::string>{kExported}, Keeper(LaunchU3("-u3hostcleanup")));
        const std::string saved = Snapshot();
        if (change.savedHolds) {
            EXPECT_NE(std::string::npos, saved.find(change.savedHolds));
        }
        if (change.savedLacks) {
            EXPECT_EQ(std::string::npos, saved.find(change.savedLacks));
        }
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
    }
}

TEST_F(Eject, TheStopAfterAChangeExportsAndTheNoteFollowsReplacedSnapshot)
{
    FillDrive();
    ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
    ASSERT_TRUE(LaunchU3("-u3appstop").finished);
    // A change while the session runs: the next stop exports; one after it does not.
    ASSERT_TRUE(SetSz(std::string(kSettingsKey) + "\\Einstellungen", "Konto", "1"));
    EXPECT_EQ(std::vector<std::string>{kExported}, Keeper(LaunchU3("-u3appstop")));
    EXPECT_EQ(std::vector<std::string>{kKnown}, Keeper(LaunchU3("-u3appstop")));
    // reg.xml replaced behind the launcher's back (another PC saved the stick):
    // the note no longer holds, the key is exported and compared as ever.
    const std::string saved = Snapshot();
    ASSERT_TRUE(testsupport::WriteFileBytes(Data() + "\\reg.xml", saved + "\r\n"));
    const std::vector<std::string> after = Keeper(LaunchU3("-u3appstop"));
    EXPECT_TRUE(Holds(after, kExported));
    EXPECT_FALSE(Holds(after, kKnown));
}

TEST_F(Eject, AHandOverTheConfigurationWroteBackIsSavedByTheStop)
{
    FillDrive();
    ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
    ASSERT_TRUE(LaunchU3("-u3appstop").finished);
    ASSERT_TRUE(LaunchU3("-u3hostcleanup").finished);
    // The bank-code setup left a hand-over whose data cannot be taken over yet:
    // the configuration keeps it in the key, and reg.xml does not hold it.
    ASSERT_TRUE(testsupport::MakeDirs(Local("Uebergabe")));
    ASSERT_TRUE(SetSz(kSettingsKey, "VurozUvezTmp", Local("Uebergabe")));
    ASSERT_TRUE(LaunchU3("-u3hostconfig").finished);
    ASSERT_EQ(Local("Uebergabe"), ReadStringValues(kSettingsKey)["VurozUvezTmp"]);
    EXPECT_EQ(std::vector<std::string>{kExported}, Keeper(LaunchU3("-u3appstop")));
    EXPECT_NE(std::string::npos, Snapshot().find("VurozUvezTmp"));
}

}  // namespace
}  // namespace hostops
