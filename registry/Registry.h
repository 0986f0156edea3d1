#pragma once
// CRegistry: the launcher's only gateway to the registry, and the snapshot of a
// key tree in the file reg.xml. Holds no data; every operation opens and closes
// the keys it needs (only OpenOrCreateKeyPath hands an open key to its caller).
// The launcher's own operations use the ANSI registry functions (names and texts in
// CP_ACP); the snapshot reads and writes names and texts through the wide functions
// and keeps them in UTF-8, so that characters outside the ANSI code page survive.
#include <windows.h>
#include <string>
#include <vector>

#include "classlib/Scoped.h"
#include "classlib/String.h"
#include "registry/ImportReport.h"
#include "registry/TextEncoding.h"

namespace XMLlib {
class XmlWriter;
class XmlReader;
}

// One value of a key as text.
struct CRegValue {
    CString name;          // "(Default)" for the key's unnamed value
    CString text;          // data in the text form of its type; "(value not set)" for an unset default
    DWORD type = REG_SZ;   // registry type number
    bool notSet = false;   // the record of an unnamed value that is not set
    bool named = true;     // false for the key's unnamed value (whose name reads "(Default)")
    bool raw = false;      // the text form would not give the data back: text holds the bytes in
                           // the binary form, and the file names the type as RawTypeName does
};
using CRegValueList = std::vector<CRegValue>;

// How far an export of a key tree got.
enum class CExportOutcome {
    Complete,     // the whole tree is in the file
    KeyMissing,   // empty path or the key cannot be opened: nothing written
    Incomplete,   // written to the end, but the registry withheld part of the tree
    Cancelled,    // Escape at a cancel point
    WriteFailed,  // the file could not be written, flushed or put in place
};

// How far an import of a snapshot file got. Only Complete means the registry now holds
// the file's key as it stands; every other outcome means it does not, and the file is
// worth more than the key.
enum class CImportOutcome {
    Complete,      // the declaration first, the path elements of the allowed key, every
                   // element closed, nothing but white space after the outermost end tag,
                   // and every key and value of the file written as it stands
    FileNotRead,   // the file could not be opened, or a read failed part way
    ParseError,    // stopped on a parse error ("Parse error in line %d : (%s)" was reported)
    KeyRefused,    // a key could not be created, or lay outside the allowed root ("couldn't
                   // create key %s\%s" was reported); the import stopped there
    ValueRefused,  // read to the end, but a value could not be written ("couldn't set
                   // value %s" was reported for each)
    CutShort,      // the file ends inside a tag, or with elements still open
    NotThisKey,    // not a snapshot of the allowed key: empty, no declaration first, no
                   // path elements of that key (another key's, or only those above it),
                   // or values in the keys above it, which are passed over
    Malformed,     // the elements do not form a snapshot: an end tag without its start, a
                   // key without a name, a value without its name or text, a raw value
                   // whose bytes are not in the binary form, or anything but white space
                   // after the outermost end tag
    NotUtf8,       // read to the end and every key and value written, but a name or text
                   // held bytes that are not UTF-8: each was read as its Windows-1252
                   // character (textencoding::Utf8ReadingStrayBytesAsCp1252)
};

// Where ExportKey puts what it wrote, beside the writer's file.
struct CSnapshotPlacement {
    // When not empty and the target exists, the file a complete export replaces is kept
    // under this name first (one generation).
    CString previousGeneration;
    // When not empty, an Incomplete image is put under this name instead of being thrown
    // away; the target itself is never replaced by an incomplete image.
    CString incompleteImage;
};

class CRegistry {
public:
    CRegistry() = default;
    virtual ~CRegistry() = default;

    // ---- The launcher's operations. True on success; they never show anything.
    // Creates the key path where missing and writes one REG_SZ value.
    [[nodiscard]] bool SetStringValue(HKEY root, const std::string& subKey, const std::string& valueName,
                        const std::string& text);
    // Writes the number as decimal text (a REG_SZ value, not a REG_DWORD).
    [[nodiscard]] bool SetNumberValue(HKEY root, const std::string& subKey, const std::string& valueName, int number);
    // The value's data up to its first zero byte; text is empty whenever the result is false
    // (missing key or value, or a value without data).
    [[nodiscard]] bool GetStringValue(HKEY root, const std::string& subKey, const std::string& valueName,
                        std::string& text);
    [[nodiscard]] bool DeleteValue(HKEY root, const std::string& subKey, const std::string& valueName);
    // Deletes parentSubKey\keyName with all its subkeys and values, deepest first. A failure
    // half-way leaves what was not yet reached; the result is then false.
    [[nodiscard]] bool DeleteKey(HKEY root, const std::string& parentSubKey, const std::string& keyName);

    // ---- Building blocks of the snapshot.
    // Maps "HKEY_CURRENT_USER" etc. (any case) to the predefined key; nullptr when unknown.
    [[nodiscard]] static HKEY RootFromName(const CString& rootName);
    // 0: opened; 1: unknown root name or no out pointer; otherwise the system's error code.
    // *key is cleared first. An empty subKey opens the root itself.
    [[nodiscard]] static LONG OpenKeyByRootName(const CString& rootName, const CString& subKey, HKEY* key);
    // names = root name, then one name per level. Opens the key, or creates the missing
    // path; the result owns it. Empty on failure; a known root whose path cannot
    // be created also reports "couldn't create key %s\%s" (KeyRefused).
    [[nodiscard]] static CScopedKey OpenOrCreateKeyPath(const std::vector<CString>& names, IImportReport& report);
    // Appends one record per value of the key in the order SortValues gives; a key without
    // a set unnamed value gets a "(Default)" / "(value not set)" record in front. The unnamed
    // value is rendered in the text form of its type, like any other.
    static void EnumerateValues(HKEY key, CRegValueList& values);
    // The same list read through the wide functions: names and texts in UTF-8, sorted by
    // the wide comparison (for names in code page 1252 the order EnumerateValues gives).
    static void EnumerateValuesUtf8(HKEY key, CRegValueList& values);
    // The order EnumerateValues gives: what exchanging out-of-order neighbours from the front
    // gives, where an entry named "(Default)" (any case) never gives way to its right-hand
    // neighbour. So ascending by name without regard to case and stable, except that a
    // "(Default)" entry stays in front of whatever came after it. O(n log n).
    static void SortValues(CRegValueList& values);
    // The value-type table: data to text and back.
    [[nodiscard]] static CString ValueToText(DWORD type, const BYTE* data, DWORD size);
    // False (data cleared) for a type the table does not restore.
    [[nodiscard]] static bool TextToValue(const CString& text, DWORD type, std::vector<BYTE>& data);
    [[nodiscard]] static CString TypeToName(DWORD type);
    [[nodiscard]] static DWORD NameToType(const CString& name);
    // The file's name for a value written in the raw form: "hex(" and the type number in
    // lower-case hex digits without leading zeros, then ")" ("hex(1)", "hex(1234)").
    [[nodiscard]] static CString RawTypeName(DWORD type);
    // True (type set) only for a name in that form, "hex" in any case, 1 to 8 digits.
    [[nodiscard]] static bool RawTypeFromName(const CString& name, DWORD& type);
    // The binary form read strictly: pairs of hex digits separated by one blank each; the
    // empty text is no bytes. False (data cleared) for anything else.
    [[nodiscard]] static bool RawTextToBytes(const CString& text, std::vector<BYTE>& data);
    // True when the value-type table gives these bytes of this type back exactly from the
    // text ValueToUtf8Text makes and the name TypeToName writes.
    [[nodiscard]] static bool TextFormIsExact(DWORD type, const BYTE* data, DWORD size);
    [[nodiscard]] static BYTE HexPairToByte(char high, char low);
    // The value-type table for data as the wide functions hold it, with the text in UTF-8:
    // REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ and REG_LINK data are UTF-16 and convert directly;
    // every other type keeps its text form (ValueToText, its bytes taken as CP_ACP text).
    [[nodiscard]] static CString ValueToUtf8Text(DWORD type, const BYTE* data, DWORD size);
    // The reverse, data for RegSetValueExW: UTF-16 for REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ,
    // otherwise TextToValue of the text in CP_ACP. False (data cleared) as TextToValue.
    [[nodiscard]] static bool Utf8TextToValue(const CString& text, DWORD type, std::vector<BYTE>& data);
    // Writes one value from its text form; "(Default)" names the unnamed value. A nullptr key
    // does nothing. A value that cannot be written reports "couldn't set value %s"
    // (ValueRefused) and gives false.
    [[nodiscard]] static bool SetValueFromText(HKEY key, const CString& valueName, const CString& text,
                                 const CString& typeName, IImportReport& report);
    // OpenOrCreateKeyPath and SetValueFromText for names and texts in UTF-8, through the wide
    // functions. Their messages show the names in CP_ACP, as the ANSI forms do. A path with a
    // level longer than 255 UTF-16 units or deeper than 512 levels is not created (the
    // registry's limits, which not every implementation of the wide functions checks).
    [[nodiscard]] static CScopedKey OpenOrCreateKeyPathUtf8(const std::vector<CString>& names, IImportReport& report);
    [[nodiscard]] static bool SetValueFromUtf8Text(HKEY key, const CString& valueName, const CString& text,
                                     const CString& typeName, IImportReport& report);

    // ---- The snapshot file.
    // Writes the tree at keyPath ("HKEY_CURRENT_USER\Software\Orbana_MV") into the writer's
    // file. The file is written under a temporary name beside it, flushed, and put in place
    // only when the export completed and every byte reached the device; otherwise (missing
    // key, cancel with Escape, write failure) the previous file stays exactly as it was.
    // The caller sets the file name before and closes the writer after. True only for a
    // complete export; outcome (when given) tells why not. placement names where the
    // replaced file and an incomplete image go (see CSnapshotPlacement). Every value goes
    // into the file so that the import gives back its type and bytes exactly; one that no
    // form of the file can carry (a named value called "(Default)" in any case, a name
    // holding a zero character, a text longer than the reader takes) is left out and
    // makes the export Incomplete.
    [[nodiscard]] static bool ExportKey(XMLlib::XmlWriter& writer, const CString& keyPath, CExportOutcome* outcome = nullptr,
                          const CSnapshotPlacement& placement = CSnapshotPlacement());
    // Recreates the keys and values a snapshot file names. Only keys at or below allowedRoot
    // (a full key path) are created or written; the keys above it are passed through, and a
    // key outside it stops the import like a key that cannot be created. Sets the reader's
    // file name and closes it. False only when a key could not be opened or created (or lay
    // outside allowedRoot); a parse error is reported and ends the import with true. Every
    // text for the user goes to report, at the moment it arises. outcome (when given)
    // tells a whole snapshot restored as it stands (Complete) from every way it can fall
    // short (see CImportOutcome).
    [[nodiscard]] static bool ImportKeys(XMLlib::XmlReader& reader, const CString& fileName, const CString& allowedRoot,
                           IImportReport& report, CImportOutcome* outcome = nullptr);

    // The snapshot's text conversions (see TextEncoding.h), kept as the registry's own
    // operations: markup escaping then CP_ACP -> UTF-8, and the reverse; CP_ACP <-> UTF-8.
    [[nodiscard]] static CString XmlEscape(const CString& text) { return textencoding::XmlEscape(text); }
    [[nodiscard]] static CString XmlUnescape(const CString& text) { return textencoding::XmlUnescape(text); }
    [[nodiscard]] static CString AnsiToUtf8(const CString& text) { return textencoding::AnsiToUtf8(text); }
    [[nodiscard]] static CString Utf8ToAnsi(const CString& text) { return textencoding::Utf8ToAnsi(text); }

    // Writes the content of an open key (and, with a non-empty keyName in UTF-8, its own "k"
    // element) into the writer. False when the system refuses information about a key or
    // the user cancelled. A subkey that cannot be opened, or an enumeration of subkeys or
    // values that fails other than at the end of the list, is left out and sets incomplete
    // (never cleared here); the rest is still written.
    [[nodiscard]] static bool ExportKeyTree(XMLlib::XmlWriter& writer, const CString& keyName, HKEY key, bool& incomplete);

private:
    // EnumerateValues with the key's counts already queried (queried: the query succeeded).
    static void EnumerateValues(HKEY key, bool queried, DWORD count, DWORD longestName, DWORD longestData,
                                CRegValueList& values);
    // EnumerateValuesUtf8 likewise; a value the system fails to list sets incomplete.
    static void EnumerateValuesUtf8(HKEY key, bool queried, DWORD count, DWORD longestName, DWORD longestData,
                                    CRegValueList& values, bool& incomplete);
};
