// Benchmark driver for scripts/bench-registry.sh (not a test). One operation per
// run; prints the milliseconds the operation itself took.
//   bench_registry build  SUBKEY GROUPS KEYS_PER_GROUP VALUES   tree below HKCU\SUBKEY
//   bench_registry create SUBKEY GROUPS KEYS_PER_GROUP VALUES   same, timed (bare API loop)
//   bench_registry enum   SUBKEY                                 bare API enumeration, timed
//   bench_registry list   SUBKEY                                 the value listing of the export alone
//   bench_registry export SUBKEY FILE                            our export, timed
//   bench_registry import FILE ALLOWED_SUBKEY                    our import, timed
//   bench_registry parse  FILE                                   the XML reader alone, timed
//   bench_registry big    SUBKEY BYTES                           one REG_BINARY value of that size
//   bench_registry delete SUBKEY                                 removes the tree
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "registry/Registry.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

namespace {

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Mixed types, as a settings key holds them.
void SetValues(HKEY key, int count, int seed)
{
    for (int i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "Value%02d", i);
        char text[64];
        snprintf(text, sizeof(text), "Einstellung %d f\xFCr Schl\xFCssel %d", i, seed);
        switch (i % 6) {
        case 0:
        case 1: RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), strlen(text) + 1); break;
        case 2: {
            DWORD number = seed * 31 + i;
            RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
            break;
        }
        case 3: {
            BYTE bytes[16];
            for (int b = 0; b < 16; ++b)
                bytes[b] = static_cast<BYTE>(seed + i + b);
            RegSetValueExA(key, name, 0, REG_BINARY, bytes, sizeof(bytes));
            break;
        }
        case 4: {
            const char multi[] = "erste\0zweite\0dritte\0";
            RegSetValueExA(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof(multi));
            break;
        }
        default: {
            ULONGLONG number = 0x100000000ULL * seed + i;
            RegSetValueExA(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
            break;
        }
        }
    }
}

bool CreateTree(const std::string& subKey, int groups, int keysPerGroup, int values)
{
    HKEY root = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr))
        return false;
    int seed = 0;
    for (int g = 0; g < groups; ++g) {
        char groupName[32];
        snprintf(groupName, sizeof(groupName), "Gruppe%03d", g);
        HKEY group = nullptr;
        if (RegCreateKeyExA(root, groupName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &group, nullptr))
            return false;
        SetValues(group, values, ++seed);
        for (int k = 0; k < keysPerGroup; ++k) {
            char keyName[32];
            snprintf(keyName, sizeof(keyName), "Schluessel%05d", k);
            HKEY key = nullptr;
            if (RegCreateKeyExA(group, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
                return false;
            SetValues(key, values, ++seed);
            RegCloseKey(key);
        }
        RegCloseKey(group);
    }
    RegCloseKey(root);
    return true;
}

// Reads every value of every key, as an exporter must.
long EnumerateTree(HKEY key)
{
    long values = 0;
    char name[16384];
    std::vector<BYTE> data(65536);
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = sizeof(name), dataSize = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS)
            break;
        ++values;
    }
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = 256;
        if (RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            values += EnumerateTree(sub);
            RegCloseKey(sub);
        }
    }
    return values;
}

// Walks the tree listing each key's values the way the export does, without writing.
long ListTree(HKEY key)
{
    CRegValueList values;
    CRegistry::EnumerateValues(key, values);
    long count = static_cast<long>(values.size());
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = sizeof(name);
        if (RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            count += ListTree(sub);
            RegCloseKey(sub);
        }
    }
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: bench_registry build|create|enum|export|import|delete ...\n");
        return 2;
    }
    const std::string command = argv[1];
    const double start = Now();
    bool ok = false;
    if ((command == "build" || command == "create") && argc == 6) {
        ok = CreateTree(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    } else if (command == "enum") {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key) == ERROR_SUCCESS) {
            long values = EnumerateTree(key);
            RegCloseKey(key);
            ok = values > 0;
        }
    } else if (command == "list") {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key) == ERROR_SUCCESS) {
            ok = ListTree(key) > 0;
            RegCloseKey(key);
        }
    } else if (command == "parse") {
        // The reader alone, to see what the import spends outside the registry.
        XMLlib::XmlReader reader;
        reader.SetFileName(argv[2]);
        long nodes = 0;
        while (reader.Read())
            nodes += reader.GetNodeType() != XMLlib::XmlNodeNone;
        reader.Close();
        ok = nodes > 0;
    } else if (command == "export" && argc == 4) {
        XMLlib::XmlWriter writer;
        writer.SetFileName(argv[3]);
        ok = CRegistry::ExportKey(writer, (std::string("HKEY_CURRENT_USER\\") + argv[2]).c_str());
        writer.Close();
    } else if (command == "import" && argc == 4) {
        XMLlib::XmlReader reader;
        ok = CRegistry::ImportKeys(reader, argv[2], (std::string("HKEY_CURRENT_USER\\") + argv[3]).c_str());
    } else if (command == "big" && argc == 4) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            std::vector<BYTE> bytes(static_cast<size_t>(atol(argv[3])));
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<BYTE>(i * 7);
            ok = RegSetValueExA(key, "Gross", 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())) ==
                 ERROR_SUCCESS;
            RegCloseKey(key);
        }
    } else if (command == "delete") {
        std::string subKey = argv[2];
        size_t slash = subKey.rfind('\\');
        ok = CRegistry().DeleteKey(HKEY_CURRENT_USER, slash == std::string::npos ? "" : subKey.substr(0, slash),
                                   slash == std::string::npos ? subKey : subKey.substr(slash + 1));
    }
    const double elapsed = Now() - start;
    printf("%.1f\n", elapsed);
    return ok ? 0 : 1;
}
