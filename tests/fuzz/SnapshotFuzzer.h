#pragma once
// In-process fuzzing of the snapshot reader and the import: mutated reg.xml
// files go through XmlReader, XmlUnescape, Utf8ToAnsi, TextToValue and (every
// so often) ImportKeys on a scratch key. Checks that every case ends, that the
// text functions keep their contracts, that the import shows only its own
// messages, and that nothing is written outside the scratch key.
#include <windows.h>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

// Where the import may write: HKCU\<kScratchSubKey>. Seeds name this path.
extern const char kScratchSubKey[];      // "Software\OrbanaTests\FuzzScratch"
extern const char kScratchFullPath[];    // "HKEY_CURRENT_USER\Software\OrbanaTests\FuzzScratch"

// Makes mutated inputs from the seeds. Deterministic for a given random seed.
class CMutator {
public:
    CMutator(std::vector<std::string> seeds, uint64_t randomSeed, size_t maxLength);
    std::string Next();
    // One mutation step on the text (exposed for the tests).
    void MutateOnce(std::string& text);

private:
    size_t Pick(size_t count) { return count ? static_cast<size_t>(m_random() % count) : 0; }
    std::string RandomToken();
    std::string RandomUtf8();

    std::vector<std::string> m_seeds;
    std::mt19937_64 m_random;
    size_t m_maxLength;
};

// Every key of HKCU with its value count and last write time, except the excluded
// subtrees: a key created, deleted or written anywhere else shows up as a difference.
class CRegistryGuard {
public:
    // excluded: paths relative to HKCU, compared without regard to case; "X\\*" excludes
    // every subkey of X (X itself is then watched for its values only).
    explicit CRegistryGuard(std::vector<std::string> excluded);
    void Take();                     // the reference picture
    // The differences against the reference picture, one line each; empty when none.
    std::vector<std::string> Compare() const;

private:
    void Walk(HKEY key, const std::string& path, std::vector<std::string>& out) const;
    bool IsExcluded(const std::string& path) const;

    std::vector<std::string> m_excluded;
    std::vector<std::string> m_reference;
};

struct CaseResult {
    uint64_t steps = 0;              // Read calls of the parse pass
    uint64_t attributes = 0;
    bool parseError = false;
    bool imported = false;
    bool importResult = true;
    std::vector<std::string> messages;   // message boxes the case showed
    std::vector<std::string> failures;   // broken contracts; empty when the case passed
};

// Runs one input: writes it to caseFile, parses it, checks the text functions on what
// it yields and, when import is set, imports it below the scratch key and removes the
// scratch key again. Message boxes are answered in-process. With inMemory the case file
// is served from memory (InstallMemoryFiles) instead of being written to the disk.
CaseResult RunCase(const std::string& input, const std::string& caseFile, bool import, bool inMemory = false);

struct CampaignOptions {
    std::vector<std::string> seeds;
    uint64_t cases = 10000;
    uint64_t randomSeed = 1;
    unsigned importEvery = 20;       // 1 case in importEvery also goes through ImportKeys
    unsigned guardEvery = 2000;      // imports between two registry comparisons
    size_t maxLength = 1 << 20;
    std::string workDir;             // Windows path of a folder for the case file
    std::string crashDir;            // failing inputs are copied here ("" = workDir)
    unsigned hangSeconds = 30;       // no case finishing for this long counts as a hang
    bool progress = false;           // a line on stderr now and then
    bool inMemory = true;            // serve the case file from memory
};

struct CampaignStats {
    uint64_t cases = 0;
    uint64_t imports = 0;
    uint64_t parseErrors = 0;
    uint64_t messages = 0;
    uint64_t guardChecks = 0;
    std::vector<std::string> failures;   // "case N: what" lines; empty when all passed
};

// Runs the campaign. A crash or a hang stops the process after copying the input that
// caused it to crashDir and naming it on stderr (exit code 2 for a crash, 3 for a hang).
void RunCampaign(const CampaignOptions& options, CampaignStats& stats);

// Reads every *.xml file of a folder (Windows path).
std::vector<std::string> LoadSeeds(const std::string& folder);

}  // namespace fuzz
