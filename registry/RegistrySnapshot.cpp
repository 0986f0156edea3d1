// The snapshot file reg.xml: a key tree as nested "k" elements with "v" elements
// for the values, names and texts escaped and in UTF-8.
#include "registry/Registry.h"

#include "classlib/MessageBox.h"
#include "registry/AsciiText.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

namespace {

const char kDefaultName[] = "(Default)";
const char kValueNotSet[] = "(value not set)";
// The temporary snapshot is the target's name with its last character replaced
// ("reg.xm~"): as long as the target's, so a snapshot path at the length limit
// can still be written.
const char kTemporaryMark = '~';
const unsigned kKeysPerCancelPoint = 50;

// One counter for every export in the process: the first key and every 50th after it
// give the user's input a chance.
unsigned g_exportedKeys = 0;

// Takes one waiting message of the thread and dispatches it. True when it was Escape.
bool CancelRequested()
{
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE;
}

std::vector<CString> SplitPath(const CString& path)
{
    std::vector<CString> levels;
    int start = 0;
    for (;;) {
        int slash = path.Find('\\', start);
        if (slash < 0) {
            levels.push_back(path.Mid(start));
            return levels;
        }
        levels.push_back(path.Mid(start, slash - start));
        start = slash + 1;
    }
}

// The levels of a key path as the registry resolves them: runs of backslashes separate,
// empty levels vanish.
std::vector<std::string> PathLevels(const std::vector<CString>& names)
{
    std::vector<std::string> levels;
    for (const CString& name : names) {
        std::string level;
        for (char c : name.str()) {
            if (c == '\\') {
                if (!level.empty())
                    levels.push_back(level);
                level.clear();
            } else {
                level += c;
            }
        }
        if (!level.empty())
            levels.push_back(level);
    }
    return levels;
}

// Case folding of ASCII letters only: two names equal here are equal to the registry too,
// so a path is never taken for inside the allowed root when it is not.
bool SameLevel(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

enum class Placement { Inside, Above, Outside };

// Where a key path lies against the allowed root: at or below it, on the way down to it,
// or elsewhere. An empty allowed root allows nothing.
Placement PlaceKey(const std::vector<CString>& names, const CString& allowedRoot)
{
    const std::vector<std::string> path = PathLevels(names);
    const std::vector<std::string> root = PathLevels({allowedRoot});
    if (root.empty())
        return Placement::Outside;
    // No key has an empty name: a level without one cannot be opened, so it is
    // refused (with its message) rather than matched by the levels around it.
    for (const CString& name : names) {
        if (name.IsEmpty())
            return Placement::Outside;
    }
    const size_t common = std::min(path.size(), root.size());
    for (size_t i = 0; i < common; ++i) {
        if (!SameLevel(path[i], root[i]))
            return Placement::Outside;
    }
    return path.size() >= root.size() ? Placement::Inside : Placement::Above;
}

void ReportOutsideKey(const std::vector<CString>& names)
{
    CString subKey;
    for (size_t i = 1; i < names.size(); ++i) {
        if (!subKey.IsEmpty())
            subKey += '\\';
        subKey += names[i];
    }
    CString message;
    message.Format("couldn't create key %s\\%s", names.front().GetString(), subKey.GetString());
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    AfxMessageBox(message, MB_OK);
}

// Plain ASCII is the same text in the ANSI code page and in UTF-8.
bool IsAscii(const CString& text)
{
    for (char c : text.str()) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

CString Convert(const CString& text, UINT fromCodePage, UINT toCodePage)
{
    if (text.IsEmpty() || IsAscii(text))
        return text;
    const int length = text.GetLength();
    const int wideLength = MultiByteToWideChar(fromCodePage, 0, text, length, nullptr, 0);
    if (wideLength <= 0)
        return text;
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(fromCodePage, 0, text, length, &wide[0], wideLength);
    // No best-fit guesses into the ANSI code page: a character without an ANSI form becomes
    // the default character instead of a look-alike (which could even be a backslash).
    const DWORD flags = toCodePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int bytes = WideCharToMultiByte(toCodePage, flags, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return text;
    std::string result(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(toCodePage, flags, wide.data(), wideLength, &result[0], bytes, nullptr, nullptr);
    return CString(result);
}

}  // namespace

CString CRegistry::AnsiToUtf8(const CString& text)
{
    return Convert(text, CP_ACP, CP_UTF8);
}

CString CRegistry::Utf8ToAnsi(const CString& text)
{
    return Convert(text, CP_UTF8, CP_ACP);
}

CString CRegistry::XmlEscape(const CString& text)
{
    if (text.IsEmpty())
        return text;
    std::string escaped;
    escaped.reserve(text.str().size() + 8);
    for (char c : text.str()) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '"': escaped += "&quot;"; break;
        case '<': escaped += "&lt;"; break;
        default: escaped += c; break;
        }
    }
    return AnsiToUtf8(CString(escaped));
}

CString CRegistry::XmlUnescape(const CString& text)
{
    if (text.IsEmpty())
        return text;
    CString result = Utf8ToAnsi(text);
    if (result.Find('&') < 0)
        return result;
    result.Replace("&lt;", "<");
    result.Replace("&quot;", "\"");
    result.Replace("&amp;", "&");
    return result;
}

namespace {

// The name a file is written under before it is put in place: the target's name with
// its last character replaced, so it is exactly as long as the target (a path at the
// length limit can still be written).
CString TemporaryNameFor(const CString& target)
{
    CString temporary = target;
    if (!temporary.IsEmpty()) {
        const int last = temporary.GetLength() - 1;
        temporary.SetAt(last, temporary[last] == kTemporaryMark ? '-' : kTemporaryMark);
    }
    return temporary;
}

// Keeps the file about to be replaced under previous: a hard link where the file system
// has them (no room needed), else a copy; either is made under a temporary name and then
// moved, so previous is always a whole file.
bool KeepPreviousGeneration(const CString& target, const CString& previous)
{
    if (GetFileAttributesA(target) == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND;   // nothing to keep yet
    const CString staging = TemporaryNameFor(previous);
    DeleteFileA(staging);
    if (!CreateHardLinkA(staging, target, nullptr) && !CopyFileA(target, staging, FALSE)) {
        DeleteFileA(staging);
        return false;
    }
    if (!MoveFileExA(staging, previous, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(staging);
        return false;
    }
    return true;
}

}  // namespace

bool CRegistry::ExportKey(XMLlib::XmlWriter& writer, const CString& keyPath, CExportOutcome* outcome,
                          const CSnapshotPlacement& placement)
{
    CExportOutcome ignored;
    CExportOutcome& result = outcome ? *outcome : ignored;
    result = CExportOutcome::KeyMissing;
    if (keyPath.IsEmpty())
        return false;
    const int slash = keyPath.Find('\\');
    const CString rootName = slash < 0 ? keyPath : keyPath.Left(slash);
    const CString subKey = slash < 0 ? CString() : keyPath.Mid(slash + 1);
    HKEY rawKey = nullptr;
    if (OpenKeyByRootName(rootName, subKey, &rawKey) != ERROR_SUCCESS)
        return false;   // nothing written: an older file stays as it is

    // Write beside the target and swap it in only when complete, so that a cancelled or
    // failed export never leaves a truncated snapshot behind.
    const bool intoOpenFile = writer.IsOpen();
    const CString target = writer.GetFileName();
    const CString temporary = TemporaryNameFor(target);
    if (!intoOpenFile)
        writer.SetFileName(temporary);

    const std::vector<CString> levels = SplitPath(keyPath);
    for (const CString& level : levels) {
        XMLlib::XmlElement element("k");
        element.SetAttribute("name", XmlEscape(level));
        element.WriteStartTag(writer, +1, true, true);
    }
    bool incomplete = false;
    const bool finished = ExportKeyTree(writer, CString(), rawKey, incomplete);
    for (size_t i = 0; i < levels.size(); ++i)
        XMLlib::XmlElement("k").WriteEndTag(writer, -1, true, true);
    // A predefined root opened by its bare name is not ours to close.
    if (rawKey != RootFromName(rootName))
        RegCloseKey(rawKey);

    result = !finished ? CExportOutcome::Cancelled
                       : (incomplete ? CExportOutcome::Incomplete : CExportOutcome::Complete);
    if (intoOpenFile)
        return result == CExportOutcome::Complete;

    const bool written = writer.Flush();
    writer.Close();
    writer.SetFileName(target);
    if (!written) {
        result = CExportOutcome::WriteFailed;
        DeleteFileA(temporary);
        return false;
    }
    CString destination;
    if (result == CExportOutcome::Complete)
        destination = target;
    else if (result == CExportOutcome::Incomplete)
        destination = placement.incompleteImage;
    if (destination.IsEmpty()) {
        DeleteFileA(temporary);
        return false;
    }
    // Every replacement keeps the file it replaces; without that the old one stays.
    if (destination == target && !placement.previousGeneration.IsEmpty() &&
        !KeepPreviousGeneration(target, placement.previousGeneration)) {
        result = CExportOutcome::WriteFailed;
        DeleteFileA(temporary);
        return false;
    }
    if (!MoveFileExA(temporary, destination, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        result = CExportOutcome::WriteFailed;
        DeleteFileA(temporary);
        return false;
    }
    return result == CExportOutcome::Complete;
}

bool CRegistry::ExportKeyTree(XMLlib::XmlWriter& writer, const CString& keyName, HKEY key, bool& incomplete)
{
    DWORD subKeyCount = 0, longestSubKey = 0, valueCount = 0, longestValueName = 0, longestValueData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeyCount, &longestSubKey, nullptr, &valueCount,
                         &longestValueName, &longestValueData, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    const bool hasContent = subKeyCount != 0 || valueCount != 0;

    XMLlib::XmlElement element("k");
    if (!keyName.IsEmpty()) {
        element.SetAttribute("name", XmlEscape(keyName));
        if (hasContent)
            element.WriteStartTag(writer, +1, true, true);
        else
            element.WriteEmptyElement(writer, +1, true, true);
    }

    if (g_exportedKeys % kKeysPerCancelPoint == 0 && CancelRequested())
        return false;
    ++g_exportedKeys;

    // The counts just queried serve the value listing as well (one registry call less per key).
    CRegValueList values;
    EnumerateValues(key, true, valueCount, longestValueName, longestValueData, values);
    for (const CRegValue& value : values) {
        if (value.name == kDefaultName && value.text == kValueNotSet)
            continue;
        XMLlib::XmlElement v("v");
        v.SetAttribute("name", XmlEscape(value.name));
        v.SetAttribute("value", XmlEscape(value.text));
        if (value.type != REG_SZ && value.type != REG_NONE)
            v.SetAttribute("type", XmlEscape(TypeToName(value.type)));
        v.WriteEmptyElement(writer, +1, true, true);
    }
    values.clear();

    std::vector<char> subName(longestSubKey + 1);
    for (DWORD index = 0; subKeyCount != 0; ++index) {
        DWORD length = static_cast<DWORD>(subName.size());
        const LONG status = RegEnumKeyExA(key, index, subName.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            // Only "no more items" ends the listing as it should; anything else withheld keys.
            if (status != ERROR_NO_MORE_ITEMS)
                incomplete = true;
            break;
        }
        if (length == 0)
            continue;
        HKEY subKey = nullptr;
        // Asked for reading outright: a key that grants less is withheld, not exported empty.
        if (RegOpenKeyExA(key, subName.data(), 0, KEY_READ, &subKey) != ERROR_SUCCESS) {
            incomplete = true;   // left out of the file, which is then not the whole tree
            continue;
        }
        const bool written = ExportKeyTree(writer, CString(subName.data(), static_cast<int>(length)), subKey, incomplete);
        RegCloseKey(subKey);
        if (!written)
            return false;
    }

    if (!keyName.IsEmpty() && hasContent)
        element.WriteEndTag(writer, -1, true, true);
    return true;
}

bool CRegistry::ImportKeys(XMLlib::XmlReader& reader, const CString& fileName, const CString& allowedRoot,
                           CImportOutcome* outcome)
{
    struct OpenEntry {
        CString name;
        HKEY key;   // nullptr for a key above the allowed root, which is only passed through
    };
    reader.SetShowErrors(true);
    reader.SetFileName(fileName);
    std::vector<OpenEntry> stack;
    CString pendingName, pendingText, pendingType;
    bool result = true;
    bool valueRefused = false;

    while (result && reader.Read()) {
        switch (reader.GetNodeType()) {
        case XMLlib::XmlNodeEndElement: {
            CString element;
            reader.GetName(element);
            element = XmlUnescape(element);
            if (stack.empty())
                break;
            if (EqualsNoCaseAscii(element, "k")) {
                if (stack.back().key)
                    RegCloseKey(stack.back().key);
                stack.pop_back();
            } else if (EqualsNoCaseAscii(element, "v")) {
                if (!SetValueFromText(stack.back().key, pendingName, pendingText, pendingType))
                    valueRefused = true;
                pendingName.Empty();
                pendingText.Empty();
                pendingType.Empty();
            }
            break;
        }
        case XMLlib::XmlNodeAttribute: {
            CString name, value, element;
            reader.GetAttribute(name, value);
            name = XmlUnescape(name);
            value = XmlUnescape(value);
            reader.GetName(element);
            if (EqualsNoCaseAscii(name, "name") && EqualsNoCaseAscii(element, "k")) {
                stack.push_back({value, nullptr});
                std::vector<CString> names;
                names.reserve(stack.size());
                for (const OpenEntry& entry : stack)
                    names.push_back(entry.name);
                switch (PlaceKey(names, allowedRoot)) {
                case Placement::Inside:
                    stack.back().key = OpenOrCreateKeyPath(names);
                    if (!stack.back().key)
                        result = false;
                    break;
                case Placement::Above:
                    break;
                case Placement::Outside:
                    ReportOutsideKey(names);
                    result = false;
                    break;
                }
            } else if (EqualsNoCaseAscii(element, "v")) {
                if (EqualsNoCaseAscii(name, "name")) {
                    pendingName = value;
                    pendingText.Empty();
                    pendingType.Empty();
                } else if (EqualsNoCaseAscii(name, "value")) {
                    pendingText = value;
                    pendingType.Empty();
                } else if (EqualsNoCaseAscii(name, "type")) {
                    pendingType = value;
                }
            }
            break;
        }
        default:
            break;
        }
    }

    for (const OpenEntry& entry : stack) {
        if (entry.key)
            RegCloseKey(entry.key);
    }
    if (outcome) {
        if (!result) {
            *outcome = CImportOutcome::KeyRefused;
        } else {
            switch (reader.GetEnd()) {
            case XMLlib::XmlReadEnd::EndOfFile:
                // A file cut short reads to its end with keys still open: it is not the whole snapshot.
                if (!stack.empty())
                    *outcome = CImportOutcome::ParseError;
                else
                    *outcome = valueRefused ? CImportOutcome::ValueRefused : CImportOutcome::Complete;
                break;
            case XMLlib::XmlReadEnd::ParseError:
                *outcome = CImportOutcome::ParseError;
                break;
            default:
                *outcome = CImportOutcome::FileNotRead;
                break;
            }
        }
    }
    reader.Close();
    return result;
}
