#include "SnapshotFuzzer.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include "classlib/MessageBox.h"
#include "CaseChecks.h"
#include "MemoryFiles.h"
#include "leaks/ResourceCounts.h"
#include "common/ImportReports.h"
#include "registry/Registry.h"
#include "registry/XmlReader.h"

namespace fuzz {

const char kScratchSubKey[] = "Software\\OrbanaTests\\FuzzScratch";
const char kScratchFullPath[] = "HKEY_CURRENT_USER\\Software\\OrbanaTests\\FuzzScratch";

namespace {

// ---------------------------------------------------------------- inputs

const char* const kTokens[] = {
    "<k name=\"", "<v name=\"", "\" value=\"", "\" type=\"", "\"/>", "/>", "\">", "</k>", "</v>", "<k>", "<v>",
    "<k name=\"a\">", "<k name=\"a\"/>", "<v name=\"x\" value=\"1\"/>", "<v name=\"(Default)\" value=\"d\"/>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE x>", "<?pi?>",
    "&amp;", "&lt;", "&quot;", "&gt;", "&apos;", "&#65;", "&amp;amp;", "&", "<", ">", "\"", "'", "=", "/", "?",
    "!", "\r\n", "\n", "\r", " ", "\t", "REG_SZ", "REG_DWORD", "REG_QWORD", "REG_BINARY", "REG_MULTI_SZ",
    "REG_EXPAND_SZ", "REG_RESOURCE_LIST", "REG_RESOURCE_REQUIREMENTS_LIST", "reg_dword", "REG_LINK", "REG_NONE",
    "(Default)", "(value not set)", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_USERS",
    "hkey_current_user", "Software", "OrbanaTests", "FuzzScratch", "Orbana_MV", "..", "\\", "\\\\", "0x",
    "0x0000000a (10)", "0xffffffff (-1)", "0x0123456789abcdef", "01 ab ff", "0", "00 ", "%s", "%n%n%n", "%d",
    "\xEF\xBB\xBF", "\xC3\xA4", "\xC3\x9F", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xC0\x80",
    "\xC3", "\xE2\x82", "\xFF", "\xFE", "\x80", "\xE4", "\x81",
};

const unsigned char kInterestingBytes[] = {0, 0xFF, '<', '>', '"', '\'', '=', '/', '?', '!', '&', ';', '\r',
                                           '\n', ' ', '\t', 0x80, 0xC3, 0xE2, 0xF0, '\\', 'k', 'v', '-', '['};

const char* const kTypeNames[] = {"REG_SZ", "REG_DWORD", "REG_QWORD", "REG_BINARY", "REG_MULTI_SZ",
                                  "REG_EXPAND_SZ", "REG_RESOURCE_LIST", "REG_RESOURCE_REQUIREMENTS_LIST",
                                  "", "REG_LINK", "reg_qword", "REG_DWORD_BIG_ENDIAN"};

}  // namespace

CMutator::CMutator(std::vector<std::string> seeds, uint64_t randomSeed, size_t maxLength)
    : m_seeds(std::move(seeds)), m_random(randomSeed), m_maxLength(maxLength)
{
    if (m_seeds.empty())
        m_seeds.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
}

std::string CMutator::RandomToken()
{
    const size_t count = sizeof(kTokens) / sizeof(kTokens[0]);
    if (Pick(40) == 0)
        return std::string(1, '\0');
    return kTokens[Pick(count)];
}

std::string CMutator::RandomUtf8()
{
    std::string s;
    const size_t n = 1 + Pick(4);
    for (size_t i = 0; i < n; ++i) {
        switch (Pick(6)) {
        case 0: s += static_cast<char>(0x20 + Pick(0x5F)); break;
        case 1: s += static_cast<char>(0xC2 + Pick(30)); s += static_cast<char>(0x80 + Pick(64)); break;
        case 2:
            s += static_cast<char>(0xE0 + Pick(16));
            s += static_cast<char>(0x80 + Pick(64));
            s += static_cast<char>(0x80 + Pick(64));
            break;
        case 3:
            s += static_cast<char>(0xF0 + Pick(5));
            s += static_cast<char>(0x80 + Pick(64));
            s += static_cast<char>(0x80 + Pick(64));
            s += static_cast<char>(0x80 + Pick(64));
            break;
        case 4: s += static_cast<char>(0x80 + Pick(128)); break;   // a lone continuation or lead byte
        default: s += static_cast<char>(0xC0 + Pick(2)); s += static_cast<char>(0x80 + Pick(64)); break;   // overlong
        }
    }
    return s;
}

void CMutator::MutateOnce(std::string& text)
{
    const size_t size = text.size();
    const size_t at = Pick(size + 1);
    switch (Pick(18)) {
    case 0:   // flip one bit
        if (size)
            text[Pick(size)] ^= static_cast<char>(1u << Pick(8));
        break;
    case 1:   // set one byte
        if (size) {
            const size_t count = sizeof(kInterestingBytes);
            text[Pick(size)] = Pick(2) ? static_cast<char>(kInterestingBytes[Pick(count)])
                                       : static_cast<char>(Pick(256));
        }
        break;
    case 2:   // delete a range
        if (size)
            text.erase(Pick(size), 1 + Pick(32));
        break;
    case 3:
    case 4:   // insert a markup fragment
        text.insert(at, RandomToken());
        break;
    case 5:   // duplicate a range elsewhere
        if (size) {
            const size_t from = Pick(size);
            const std::string chunk = text.substr(from, 1 + Pick(256));
            text.insert(Pick(text.size() + 1), chunk);
        }
        break;
    case 6:   // truncate
        text.resize(Pick(size + 1));
        break;
    case 7: {   // a long line
        if (Pick(4) != 0)
            break;
        size_t length = 256 + Pick(16 * 1024);
        if (Pick(50) == 0)
            length = 64 * 1024 + Pick(m_maxLength);
        if (Pick(2))
            text.insert(at, std::string(length, "Aa <=\"&x"[Pick(8)]));
        else {
            const std::string token = RandomToken();
            std::string run;
            while (run.size() < length && !token.empty())
                run += token;
            text.insert(at, run);
        }
        break;
    }
    case 8: {   // deep nesting at a line start
        if (Pick(4) != 0)
            break;
        size_t depth = 16 + Pick(256);
        if (Pick(40) == 0)
            depth = 1000 + Pick(3000);
        const size_t line = text.rfind('\n', at ? at - 1 : 0);
        const size_t where = line == std::string::npos ? 0 : line + 1;
        std::string open;
        const std::string name = Pick(4) ? "d" : std::string(1 + Pick(300), 'n');
        for (size_t i = 0; i < depth; ++i)
            open += " <k name=\"" + name + "\">\r\n";
        if (Pick(2)) {
            open += " <v name=\"deep\" value=\"1\"/>\r\n";
            for (size_t i = 0; i < depth; ++i)
                open += " </k>\r\n";
        }
        text.insert(std::min(where, text.size()), open);
        break;
    }
    case 9: {   // change the line ends
        const size_t crlf = text.find("\r\n", at);
        if (crlf != std::string::npos) {
            const char* const ends[] = {"\n", "\r", "", "\r\r\n", "\n\n", "\r\n\r\n"};
            text.replace(crlf, 2, ends[Pick(6)]);
        }
        break;
    }
    case 10: {   // another type name
        const size_t type = text.find("type=\"", at);
        if (type != std::string::npos) {
            const size_t start = type + 6;
            const size_t end = text.find('"', start);
            text.replace(start, (end == std::string::npos ? text.size() : end) - start,
                         kTypeNames[Pick(sizeof(kTypeNames) / sizeof(kTypeNames[0]))]);
        } else {
            const size_t value = text.find("value=\"", at);
            if (value != std::string::npos)
                text.insert(value, std::string("type=\"") + kTypeNames[Pick(12)] + "\" ");
        }
        break;
    }
    case 11: {   // another value text: hex digits of any length, or nothing
        const size_t value = text.find("value=\"", at);
        if (value != std::string::npos) {
            const size_t start = value + 7;
            const size_t end = text.find('"', start);
            std::string digits = Pick(2) ? "0x" : "";
            const size_t n = Pick(40);
            for (size_t i = 0; i < n; ++i)
                digits += "0123456789abcdefABCDEF xg"[Pick(25)];
            text.replace(start, (end == std::string::npos ? text.size() : end) - start, digits);
        }
        break;
    }
    case 12:   // UTF-8, valid or not
        text.insert(at, RandomUtf8());
        break;
    case 13: {   // swap two lines
        const size_t a = text.find('\n', Pick(size + 1));
        const size_t b = text.find('\n', Pick(size + 1));
        if (a != std::string::npos && b != std::string::npos && a != b) {
            const size_t first = std::min(a, b) + 1, second = std::max(a, b) + 1;
            const size_t firstEnd = text.find('\n', first);
            const size_t secondEnd = text.find('\n', second);
            if (firstEnd != std::string::npos && firstEnd < second && secondEnd != std::string::npos) {
                const std::string lineA = text.substr(first, firstEnd - first);
                const std::string lineB = text.substr(second, secondEnd - second);
                text.replace(second, lineB.size(), lineA);
                text.replace(first, lineA.size(), lineB);
            }
        }
        break;
    }
    case 14: {   // a long name
        if (Pick(4) != 0)
            break;
        const size_t name = text.find("name=\"", at);
        if (name != std::string::npos)
            text.insert(name + 6, std::string(200 + Pick(20000), "xN\xC3\xA4"[Pick(3)]));
        break;
    }
    default: {   // splice in a piece of another seed
        const std::string& other = m_seeds[Pick(m_seeds.size())];
        if (!other.empty()) {
            const size_t from = Pick(other.size());
            text.insert(at, other.substr(from, 1 + Pick(512)));
        }
        break;
    }
    }
    if (text.size() > m_maxLength)
        text.resize(m_maxLength);
}

std::string CMutator::Next()
{
    std::string text = m_seeds[Pick(m_seeds.size())];
    const size_t steps = 1 + Pick(Pick(4) == 0 ? 16 : 4);
    for (size_t i = 0; i < steps; ++i)
        MutateOnce(text);
    return text;
}

// ---------------------------------------------------------------- registry guard

CRegistryGuard::CRegistryGuard(std::vector<std::string> excluded) : m_excluded(std::move(excluded)) {}

bool CRegistryGuard::IsExcluded(const std::string& path) const
{
    for (const std::string& pattern : m_excluded) {
        if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, "\\*") == 0) {
            const std::string parent = pattern.substr(0, pattern.size() - 1);   // keeps the backslash
            if (path.size() > parent.size() && _strnicmp(path.c_str(), parent.c_str(), parent.size()) == 0)
                return true;
        } else if (_stricmp(path.c_str(), pattern.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

void CRegistryGuard::Walk(HKEY key, const std::string& path, std::vector<std::string>& out) const
{
    // One line per key: its path, its counts and its last write time, which every value
    // written or deleted and every subkey created or deleted moves on.
    DWORD subKeys = 0, values = 0;
    FILETIME written = {0, 0};
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, &written) != ERROR_SUCCESS) {
        out.push_back(path + "|unreadable");
        return;
    }
    // A key whose subkeys belong to others changes its time with them: only its values count.
    bool childrenExcluded = false;
    for (const std::string& pattern : m_excluded)
        childrenExcluded |= pattern.size() == path.size() + 2 && _strnicmp(pattern.c_str(), path.c_str(), path.size()) == 0 &&
                            pattern.compare(path.size(), 2, "\\*") == 0;
    char line[96];
    if (childrenExcluded)
        snprintf(line, sizeof(line), "|values=%lu", static_cast<unsigned long>(values));
    else
        snprintf(line, sizeof(line), "|values=%lu|written=%08lx%08lx", static_cast<unsigned long>(values),
                 static_cast<unsigned long>(written.dwHighDateTime), static_cast<unsigned long>(written.dwLowDateTime));
    out.push_back(path + line);

    char subName[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof(subName);
        if (RegEnumKeyExA(key, index, subName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::string subPath = path.empty() ? std::string(subName, length) : path + "\\" + subName;
        if (IsExcluded(subPath))
            continue;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, subName, 0, KEY_READ, &sub) != ERROR_SUCCESS) {
            out.push_back(subPath + "|unreadable");
            continue;
        }
        Walk(sub, subPath, out);
        RegCloseKey(sub);
    }
}

void CRegistryGuard::Take()
{
    m_reference.clear();
    Walk(HKEY_CURRENT_USER, std::string(), m_reference);
    std::sort(m_reference.begin(), m_reference.end());
}

std::vector<std::string> CRegistryGuard::Compare() const
{
    std::vector<std::string> now;
    Walk(HKEY_CURRENT_USER, std::string(), now);
    std::sort(now.begin(), now.end());
    std::vector<std::string> differences;
    std::vector<std::string> gone, added;
    std::set_difference(m_reference.begin(), m_reference.end(), now.begin(), now.end(), std::back_inserter(gone));
    std::set_difference(now.begin(), now.end(), m_reference.begin(), m_reference.end(), std::back_inserter(added));
    for (const std::string& line : gone)
        differences.push_back("HKCU changed or lost: " + line);
    for (const std::string& line : added)
        differences.push_back("HKCU gained or changed: " + line);
    return differences;
}

// ---------------------------------------------------------------- one case

namespace {

std::vector<std::string>* g_messages = nullptr;

int RecordMessage(HWND, const char* text, const char*, UINT)
{
    if (g_messages)
        g_messages->push_back(text ? text : "");
    return IDOK;
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool ScratchExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kScratchSubKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void RemoveScratch()
{
    CRegistry registry;
    if (!registry.DeleteKey(HKEY_CURRENT_USER, "Software\\OrbanaTests", "FuzzScratch"))
        RegDeleteTreeA(HKEY_CURRENT_USER, kScratchSubKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, kScratchSubKey);
}

}  // namespace

CaseResult RunCase(const std::string& input, const std::string& caseFile, bool import, bool inMemory)
{
    CaseResult result;
    if (inMemory && InstallMemoryFiles()) {
        ServeFromMemory(caseFile, &input);
    } else if (!WriteBytes(caseFile, input)) {
        result.failures.push_back("cannot write the case file " + caseFile);
        return result;
    }
    std::vector<std::string> messages;
    g_messages = &messages;
    const MessageBoxHook previous = SetMessageBoxHook(RecordMessage);

    // Parse pass: every step must make progress, and the step count stays within a
    // bound of the input's size.
    CString parseError;
    {
        const uint64_t budget = 4 * (input.size() + static_cast<uint64_t>(std::count(input.begin(), input.end(), '\n'))) + 64;
        XMLlib::XmlReader reader;
        reader.SetFileName(caseFile.c_str());
        while (reader.Read()) {
            if (++result.steps > budget) {
                result.failures.push_back("reader made more steps than the input allows");
                break;
            }
            if (reader.GetNodeType() == XMLlib::XmlNodeAttribute) {
                ++result.attributes;
                CString name, value;
                reader.GetAttribute(name, value);
                CheckText(name, result.failures);
                CheckText(value, result.failures);
            }
        }
        parseError = reader.GetErrorText();
        result.parseError = !parseError.IsEmpty();
        reader.Close();
        if (!messages.empty())
            result.failures.push_back("the reader showed a box without being asked: " + messages.front());
    }
    if (result.parseError && !StartsWith(parseError.str(), "Parse error in line "))
        result.failures.push_back("parse error text: " + Printable(parseError.str()));

    if (import) {
        messages.clear();
        result.imported = true;
        XMLlib::XmlReader reader;
        testsupport::CBoxImportReport boxes;
        result.importResult = CRegistry::ImportKeys(reader, caseFile.c_str(), kScratchFullPath, boxes);
        RemoveScratch();
        if (ScratchExists())
            result.failures.push_back("the scratch key could not be removed after the import");
        CheckImportMessages(result.importResult, parseError.str(), messages, result.failures);
    }
    SetMessageBoxHook(previous);
    g_messages = nullptr;
    ServeFromMemory(std::string(), nullptr);
    result.messages = std::move(messages);
    return result;
}

// ---------------------------------------------------------------- campaign

namespace {

std::atomic<uint64_t> g_finishedCases{0};
const std::string* g_currentInput = nullptr;
std::atomic<uint64_t> g_currentCase{0};
std::string g_caseFile;
std::string g_crashDir;
std::atomic<bool> g_stopWatchdog{false};

void KeepInput(const char* kind, uint64_t index)
{
    char name[64];
    snprintf(name, sizeof(name), "\\%s-%llu.xml", kind, static_cast<unsigned long long>(index));
    const std::string target = g_crashDir + name;
    if (g_currentInput)
        WriteBytes(target, *g_currentInput);
    fprintf(stderr, "fuzz: %s in case %llu, input kept as %s\n", kind, static_cast<unsigned long long>(index),
            target.c_str());
    fflush(stderr);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info)
{
    fprintf(stderr, "fuzz: exception 0x%08lx\n",
            info && info->ExceptionRecord ? static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode) : 0ul);
    KeepInput("crash", g_currentCase.load());
    TerminateProcess(GetCurrentProcess(), 2);
    return EXCEPTION_EXECUTE_HANDLER;
}

void OnAbort(int)
{
    KeepInput("crash", g_currentCase.load());
    TerminateProcess(GetCurrentProcess(), 2);
}

void OnTerminate()
{
    KeepInput("crash", g_currentCase.load());
    TerminateProcess(GetCurrentProcess(), 2);
}

DWORD WINAPI Watchdog(LPVOID parameter)
{
    const unsigned hangSeconds = *static_cast<unsigned*>(parameter);
    uint64_t seen = g_finishedCases.load();
    unsigned still = 0;
    while (!g_stopWatchdog.load()) {
        Sleep(1000);
        const uint64_t now = g_finishedCases.load();
        if (now != seen) {
            seen = now;
            still = 0;
            continue;
        }
        if (++still >= hangSeconds) {
            KeepInput("hang", g_currentCase.load());
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }
    return 0;
}

}  // namespace

std::vector<std::string> LoadSeeds(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*.xml").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(data.cFileName);
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    std::sort(names.begin(), names.end());   // the same order on every run
    std::vector<std::string> seeds;
    for (const std::string& name : names) {
        HANDLE file = CreateFileA((folder + "\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        std::string content;
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
            content.append(buffer, got);
        CloseHandle(file);
        seeds.push_back(content);
    }
    return seeds;
}

void RunCampaign(const CampaignOptions& options, CampaignStats& stats)
{
    g_caseFile = options.workDir + "\\case.xml";
    g_crashDir = options.crashDir.empty() ? options.workDir : options.crashDir;
    SetUnhandledExceptionFilter(OnCrash);
    signal(SIGABRT, OnAbort);
    std::set_terminate(OnTerminate);
    unsigned hangSeconds = options.hangSeconds;
    g_stopWatchdog = false;
    HANDLE watchdog = CreateThread(nullptr, 0, Watchdog, &hangSeconds, 0, nullptr);

    RemoveScratch();
    // Creating the scratch key creates the keys above it where missing: make them first.
    HKEY parent = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\OrbanaTests", &parent) == ERROR_SUCCESS)
        RegCloseKey(parent);
    // Other test programs keep their keys beside the scratch key; everything else in
    // HKCU must stay exactly as it was.
    CRegistryGuard guard({"Software\\OrbanaTests\\*"});
    guard.Take();

    CMutator mutator(options.seeds, options.randomSeed, options.maxLength);
    const DWORD started = GetTickCount();
    long handlesAfterWarmUp = -1;
    uint64_t importsSinceGuard = 0;
    size_t keptFailures = 0;
    for (uint64_t index = 0; index < options.cases; ++index) {
        g_currentCase = index;
        const std::string input = mutator.Next();
        g_currentInput = &input;
        const bool import = options.importEvery != 0 && index % options.importEvery == 0;
        CaseResult result = RunCase(input, g_caseFile, import, options.inMemory);
        g_finishedCases.fetch_add(1);
        ++stats.cases;
        stats.messages += result.messages.size();
        if (result.parseError)
            ++stats.parseErrors;
        if (import) {
            ++stats.imports;
            ++importsSinceGuard;
        }
        if (!result.failures.empty()) {
            if (keptFailures++ < 20)
                KeepInput("fail", index);
            for (const std::string& failure : result.failures) {
                if (stats.failures.size() < 200)
                    stats.failures.push_back("case " + std::to_string(index) + ": " + failure);
            }
        }
        g_currentInput = nullptr;
        if (index == 200)
            handlesAfterWarmUp = leaks::CountProcessHandles();
        const bool last = index + 1 == options.cases;
        if ((import && importsSinceGuard >= options.guardEvery) || last) {
            importsSinceGuard = 0;
            ++stats.guardChecks;
            for (const std::string& difference : guard.Compare())
                stats.failures.push_back("before case " + std::to_string(index + 1) + ": " + difference);
            guard.Take();
        }
        if (options.progress && (index + 1) % 100000 == 0) {
            const double seconds = (GetTickCount() - started) / 1000.0;
            fprintf(stderr, "fuzz: %llu cases, %llu imports, %.0f s, %.0f cases/s, %zu failures\n",
                    static_cast<unsigned long long>(index + 1), static_cast<unsigned long long>(stats.imports),
                    seconds, (index + 1) / (seconds > 0 ? seconds : 1), stats.failures.size());
            fflush(stderr);
        }
    }
    // Keys the import opened must all be closed again (a small slack for the system's
    // own caches of the first calls).
    if (handlesAfterWarmUp >= 0) {
        const long handlesNow = leaks::CountProcessHandles();
        if (handlesNow > handlesAfterWarmUp + 4)
            stats.failures.push_back("handles grew from " + std::to_string(handlesAfterWarmUp) + " to " +
                                     std::to_string(handlesNow));
    }
    g_stopWatchdog = true;
    if (watchdog) {
        WaitForSingleObject(watchdog, 5000);
        CloseHandle(watchdog);
    }
    RemoveScratch();
    DeleteFileA(g_caseFile.c_str());
}

}  // namespace fuzz
