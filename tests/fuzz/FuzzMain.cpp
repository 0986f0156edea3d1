// fuzz_snapshot: the long fuzzing run of the snapshot reader and the import, and
// the making of its seed files.
//   fuzz_snapshot --seeds DIR --work DIR [--cases N] [--seed S] [--import-every K]
//                 [--guard-every G] [--max-length BYTES] [--hang-seconds S]
//                 [--crash-dir DIR] [--progress]
//   fuzz_snapshot --replay FILE --work DIR      one input, imported, with its messages
//   fuzz_snapshot --make-seeds DIR              exports trees of every kind as seeds
// Exit code 0: every case passed; 1: contract failures (listed); 2: crash; 3: hang.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SnapshotFuzzer.h"
#include "registry/Registry.h"
#include "registry/XmlWriter.h"

namespace {

bool SetRaw(const std::string& subKey, const char* name, DWORD type, const std::string& data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG status = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                       static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool MakeKey(const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, subKey.c_str(), &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string Sz(const std::string& text)
{
    return text + std::string(1, '\0');
}

bool ExportSeed(const std::string& keyPath, const std::string& file)
{
    XMLlib::XmlWriter writer;
    writer.SetFileName(file.c_str());
    const bool ok = CRegistry::ExportKey(writer, keyPath.c_str());
    writer.Close();
    fprintf(stderr, "%s %s\n", ok ? "seed" : "FAILED", file.c_str());
    return ok;
}

// Trees of the kinds the launcher carries, exported by our own export.
int MakeSeeds(const std::string& folder)
{
    const std::string base = std::string(fuzz::kScratchSubKey) + "\\Orbana_MV";
    const std::string full = std::string(fuzz::kScratchFullPath) + "\\Orbana_MV";
    bool ok = true;
    auto fresh = [&]() { RegDeleteTreeA(HKEY_CURRENT_USER, fuzz::kScratchSubKey); };

    fresh();   // the launcher's own values and one empty subkey
    ok &= SetRaw(base, "IsMobileVersion", REG_SZ, Sz("1"));
    ok &= SetRaw(base, "LastBackup", REG_SZ, Sz("20111207"));
    ok &= SetRaw(base, "D", REG_DWORD, std::string("\x01\0\0\0", 4));
    ok &= MakeKey(base + "\\S");
    ok &= ExportSeed(full, folder + "\\launcher-values.xml");

    fresh();   // every type, the unnamed value, markup characters and umlauts
    ok &= SetRaw(base, nullptr, REG_SZ, Sz("default text"));
    ok &= SetRaw(base, "sz", REG_SZ, Sz("plain"));
    ok &= SetRaw(base, "empty", REG_SZ, Sz(""));
    ok &= SetRaw(base, "expand", REG_EXPAND_SZ, Sz("%TEMP%\\x"));
    ok &= SetRaw(base, "binary", REG_BINARY, std::string("\x01\xab\xff\x00\x10", 5));
    ok &= SetRaw(base, "binary empty", REG_BINARY, std::string());
    ok &= SetRaw(base, "dword", REG_DWORD, std::string("\xff\xff\xff\xff", 4));
    ok &= SetRaw(base, "dword be", REG_DWORD_BIG_ENDIAN, std::string("\x00\x00\x00\x0a", 4));
    ok &= SetRaw(base, "qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    ok &= SetRaw(base, "multi", REG_MULTI_SZ, std::string("a\0\0b\0c\0\0", 8));
    ok &= SetRaw(base, "resources", REG_RESOURCE_LIST, std::string("\x00\x01", 2));
    ok &= SetRaw(base, "requirements", REG_RESOURCE_REQUIREMENTS_LIST, std::string("\x02", 1));
    ok &= SetRaw(base, "none", REG_NONE, Sz("n"));
    ok &= SetRaw(base, "markup & \"quotes\" <tag> 'apos'", REG_SZ, Sz("a&b \"c\" <d> e's f>g &amp;"));
    ok &= SetRaw(base, "Gr\xFC\xDF" "e \xE4\xF6\xFC \x80", REG_SZ, Sz("M\xFCnchen \xC4\xD6\xDC \x80 \xA7"));
    ok &= SetRaw(base + "\\Unterschl\xFC" "ssel", "Wert", REG_SZ, Sz("\xE4"));
    ok &= ExportSeed(full, folder + "\\every-type.xml");

    fresh();   // nesting with values at every level
    std::string path = base;
    for (int level = 0; level < 6; ++level) {
        path += "\\L" + std::to_string(level);
        ok &= SetRaw(path, "n", REG_SZ, Sz(std::to_string(level)));
        ok &= SetRaw(path, "d", REG_DWORD, std::string(4, static_cast<char>(level)));
        ok &= MakeKey(path + "\\empty" + std::to_string(level));
    }
    ok &= SetRaw(base + "\\HBCI\\Kernel", "Pfad", REG_SZ, Sz("E:\\Orbana\\hbkernel"));
    ok &= ExportSeed(full, folder + "\\nested.xml");

    fresh();   // an empty key
    ok &= MakeKey(base);
    ok &= ExportSeed(full, folder + "\\empty-key.xml");

    fresh();   // the launcher's real settings path, which lies outside the scratch key
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Orbana_MV");
    ok &= SetRaw("Software\\Orbana_MV", "IsMobileVersion", REG_SZ, Sz("1"));
    ok &= SetRaw("Software\\Orbana_MV", "MVDeviceType", REG_SZ, Sz("1"));
    ok &= SetRaw("Software\\Orbana_MV\\Sub", "x", REG_DWORD, std::string(4, '\0'));
    ok &= ExportSeed("HKEY_CURRENT_USER\\Software\\Orbana_MV", folder + "\\outside-root.xml");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Orbana_MV");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Orbana_MV");

    fresh();
    RegDeleteKeyA(HKEY_CURRENT_USER, fuzz::kScratchSubKey);
    return ok ? 0 : 1;
}

int Replay(const std::string& file, const std::string& work)
{
    const std::vector<std::string> none;
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    std::string input;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        input.append(buffer, got);
    CloseHandle(handle);
    const fuzz::CaseResult result = fuzz::RunCase(input, work + "\\replay.xml", true);
    DeleteFileA((work + "\\replay.xml").c_str());
    printf("steps %llu, attributes %llu, parse error %d, import %d\n",
           static_cast<unsigned long long>(result.steps), static_cast<unsigned long long>(result.attributes),
           result.parseError, result.importResult);
    for (const std::string& message : result.messages)
        printf("message: %.200s\n", message.c_str());
    for (const std::string& failure : result.failures)
        printf("FAILURE: %s\n", failure.c_str());
    return result.failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    fuzz::CampaignOptions options;
    std::string seedDir, replay, makeSeeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        auto number = [&]() { ++i; return std::strtoull(next, nullptr, 10); };
        if (arg == "--seeds") { seedDir = next; ++i; }
        else if (arg == "--work") { options.workDir = next; ++i; }
        else if (arg == "--crash-dir") { options.crashDir = next; ++i; }
        else if (arg == "--cases") options.cases = number();
        else if (arg == "--seed") options.randomSeed = number();
        else if (arg == "--import-every") options.importEvery = static_cast<unsigned>(number());
        else if (arg == "--guard-every") options.guardEvery = static_cast<unsigned>(number());
        else if (arg == "--max-length") options.maxLength = static_cast<size_t>(number());
        else if (arg == "--hang-seconds") options.hangSeconds = static_cast<unsigned>(number());
        else if (arg == "--progress") options.progress = true;
        else if (arg == "--replay") { replay = next; ++i; }
        else if (arg == "--make-seeds") { makeSeeds = next; ++i; }
        else {
            fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 64;
        }
    }
    if (!makeSeeds.empty())
        return MakeSeeds(makeSeeds);
    if (options.workDir.empty()) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        options.workDir = temp;
        if (!options.workDir.empty() && options.workDir.back() == '\\')
            options.workDir.pop_back();
    }
    if (!replay.empty())
        return Replay(replay, options.workDir);

    options.seeds = fuzz::LoadSeeds(seedDir);
    if (options.seeds.empty()) {
        fprintf(stderr, "no seeds in %s\n", seedDir.c_str());
        return 64;
    }
    fuzz::CampaignStats stats;
    const DWORD started = GetTickCount();
    fuzz::RunCampaign(options, stats);
    const double seconds = (GetTickCount() - started) / 1000.0;
    printf("cases %llu, imports %llu, parse errors %llu, message boxes %llu, registry checks %llu, "
           "failures %zu, %.1f s, %.0f cases/s\n",
           static_cast<unsigned long long>(stats.cases), static_cast<unsigned long long>(stats.imports),
           static_cast<unsigned long long>(stats.parseErrors), static_cast<unsigned long long>(stats.messages),
           static_cast<unsigned long long>(stats.guardChecks), stats.failures.size(), seconds,
           stats.cases / (seconds > 0 ? seconds : 1));
    for (const std::string& failure : stats.failures)
        printf("FAILURE %s\n", failure.c_str());
    return stats.failures.empty() ? 0 : 1;
}
