#pragma once
// Comparing snapshot files value by value without loading them: each file is read
// as a stream of keys and values in the order the export writes them (a key's
// values before its subkeys, values in the registry's value order, subkeys in its
// key order), and the streams are walked side by side. Memory stays flat in the
// files' size; a file in another order is noticed and said so.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/String.h"
#include "registry/XmlReader.h"

namespace snapshotcompare {

// What a file is as a snapshot of the root key.
enum class SnapshotHealth {
    Whole,        // read to the end, a snapshot of the root key
    Missing,      // no such file
    Unreadable,   // could not be opened or read
    ParseError,   // stopped on a parse error
    CutShort,     // ends inside a tag or with keys still open
    NotThisKey,   // empty, no declaration first, or another key's
    Malformed,    // the elements do not form a snapshot
};

struct CSnapshotSummary {
    SnapshotHealth health = SnapshotHealth::Missing;
    int errorLine = 0;           // the line of a parse error
    long long keys = 0;          // keys at and below the root key
    long long values = 0;
    long long compared = 0;      // values outside the ignored ones (set by a comparison)
    bool orderUnexpected = false;
};

enum class DiffKind { Added, Changed, Missing };

// One value that differs, with names and texts in UTF-8 as the file holds them
// (markup read); keyPath is below the root key ("" for the root key itself).
struct CValueDiff {
    DiffKind kind = DiffKind::Added;
    std::string keyPath;
    std::string name;
    std::string type, text;           // in the compared file ("" when missing there)
    std::string baseType, baseText;   // in the base file ("" when added)
    // "keyPath|name", the identity a selection of lines uses.
    std::string Identity() const { return keyPath + "|" + name; }
};

struct CCompareCounts {
    long long added = 0, changed = 0, missing = 0;
    bool Differs() const { return added + changed + missing != 0; }
};

// Values directly in the root key that are never compared nor taken over (the
// ones a program rewrites on every start).
using CIgnoredValues = std::vector<std::string>;

// Reads every file once, side by side with the base, and hands each difference
// of file i to onDiff (nullptr: counts only). summaries and counts get one entry
// per file; baseSummary the base's. rootPath is the full key path
// ("HKEY_CURRENT_USER\Software\...").
void CompareWithBase(const std::string& base, const std::vector<std::string>& files, const std::string& rootPath,
                     const CIgnoredValues& ignored,
                     const std::function<void(size_t index, const CValueDiff& diff)>& onDiff,
                     CSnapshotSummary& baseSummary, std::vector<CSnapshotSummary>& summaries,
                     std::vector<CCompareCounts>& counts);

// One file's summary alone (one pass).
CSnapshotSummary Summarize(const std::string& file, const std::string& rootPath);

enum class MergeOutcome {
    Written,          // target holds the base with the chosen values taken over
    NothingToTake,    // no chosen value differs: nothing written
    SourceNotWhole,   // the file to take from is not a whole snapshot
    BaseNotWhole,     // the base is not a whole snapshot
    OrderUnexpected,  // a file is not in the export's order: no safe merge
    WriteFailed,
};

// Writes into target the base with the values the other file added or changed
// (those whose Identity is in chosen, or all when chosen is empty); the base's
// other keys and values stay as they are, nothing is removed. taken counts them.
MergeOutcome MergeInto(const std::string& base, const std::string& other, const std::string& target,
                       const std::string& rootPath, const CIgnoredValues& ignored,
                       const std::vector<std::string>& chosen, long long& taken);

// A value's text for one line: control characters as blanks, shortened to
// maxChars characters with "..." (UTF-8 kept whole).
std::string ShortText(const std::string& utf8, size_t maxChars);
// The type's name ("hex(4)" becomes "REG_DWORD").
std::string TypeName(const std::string& fileType);

}  // namespace snapshotcompare
