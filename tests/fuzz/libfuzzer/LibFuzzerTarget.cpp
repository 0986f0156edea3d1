// The snapshot reader and the import under libFuzzer on Linux, with
// AddressSanitizer and UndefinedBehaviorSanitizer. The registry and the file
// live in memory (shim/WinShim.cpp); the checks are those of the Wine driver
// (CaseChecks.h) plus the registry's own: nothing but the scratch key and the
// keys on the way down to it exists afterwards, no value lies outside the
// scratch key, and every key handle was closed.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classlib/MessageBox.h"
#include "fuzz/CaseChecks.h"
#include "common/ImportReports.h"
#include "registry/Registry.h"
#include "registry/XmlReader.h"
#include "WinShim.h"

namespace {

const char kFile[] = "reg.xml";
const char kScratch[] = "HKEY_CURRENT_USER\\Software\\OrbanaTests\\FuzzScratch";
const char kScratchLower[] = "hkcu\\software\\orbanatests\\fuzzscratch";

std::vector<std::string> g_messages;

int Record(HWND, const char* text, const char*, UINT)
{
    g_messages.push_back(text ? text : "");
    return IDOK;
}

bool InsideScratch(const std::string& path)
{
    const std::string scratch = kScratchLower;
    return path == scratch || path.compare(0, scratch.size() + 1, scratch + "\\") == 0;
}

bool AboveScratch(const std::string& path)
{
    const std::string scratch = kScratchLower;
    return path.size() < scratch.size() && scratch.compare(0, path.size() + 1, path + "\\") == 0;
}

bool IsRoot(const std::string& path)
{
    return path == "hkcr" || path == "hkcu" || path == "hklm" || path == "hku" || path == "hkcc";
}

// The text checks depend on the text alone, and the mutations bring the same
// attribute texts back again and again: each text is checked the first time
// it comes. The table of 64-bit hashes is fixed, so remembering allocates
// nothing between cases (libFuzzer takes a growing heap for a leak); when it
// fills up it starts again empty.
bool FirstTime(const CString& text)
{
    constexpr size_t kSlots = size_t(1) << 21;
    static uint64_t slots[kSlots];
    static size_t used = 0;
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text.str())
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    hash |= 1;   // 0 marks a free slot
    if (used > kSlots / 2) {
        std::fill(slots, slots + kSlots, 0);
        used = 0;
    }
    for (size_t i = hash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
        if (slots[i] == hash)
            return false;
        if (slots[i] == 0) {
            slots[i] = hash;
            ++used;
            return true;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    shim::SetMemoryFile(kFile, input);
    shim::ResetRegistry({kScratchLower});
    SetMessageBoxHook(Record);
    g_messages.clear();
    std::vector<std::string> failures;

    std::string parseError;
    {
        const size_t lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
        const uint64_t budget = 4 * (input.size() + lines) + 64;
        uint64_t steps = 0;
        XMLlib::XmlReader reader;
        reader.SetFileName(kFile);
        while (reader.Read()) {
            if (++steps > budget) {
                failures.push_back("reader made more steps than the input allows");
                break;
            }
            if (reader.GetNodeType() == XMLlib::XmlNodeAttribute) {
                CString name, value;
                reader.GetAttribute(name, value);
                if (FirstTime(name))
                    fuzz::CheckText(name, failures);
                if (FirstTime(value))
                    fuzz::CheckText(value, failures);
            }
        }
        parseError = reader.GetErrorText().str();
        reader.Close();
    }
    if (!g_messages.empty())
        failures.push_back("the reader showed a box without being asked");

    g_messages.clear();
    XMLlib::XmlReader reader;
    testsupport::CBoxImportReport boxes;
    const bool result = CRegistry::ImportKeys(reader, kFile, kScratch, boxes);
    fuzz::CheckImportMessages(result, parseError, g_messages, failures);

    for (const auto& key : shim::RegistryKeys()) {
        if (InsideScratch(key.first))
            continue;
        if (!IsRoot(key.first) && !AboveScratch(key.first))
            failures.push_back("key written outside the scratch key: " + fuzz::Printable(key.first, 200));
        else if (key.second != 0)
            failures.push_back("value written above the scratch key in " + key.first);
    }
    if (shim::OpenKeyHandles() != 0)
        failures.push_back(std::to_string(shim::OpenKeyHandles()) + " key handles left open");

    if (!failures.empty()) {
        for (const std::string& failure : failures)
            fprintf(stderr, "FAILURE: %s\n", failure.c_str());
        for (const std::string& message : g_messages)
            fprintf(stderr, "box shown: %s\n", fuzz::Printable(message, 300).c_str());
        abort();
    }
    return 0;
}
