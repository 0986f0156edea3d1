// The snapshot file reg.xml: a key tree as nested "k" elements with "v" elements
// for the values, names and texts escaped and in UTF-8.
#include "registry/Registry.h"

#include <algorithm>
#include <cstdint>

#include "classlib/Scoped.h"
#include "registry/AsciiText.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

using textencoding::EscapeMarkup;
using textencoding::FileAttributeText;
using textencoding::IsUtf8;
using textencoding::UnescapeMarkup;
using textencoding::Utf8ToWide;
using textencoding::WideToUtf8;

namespace {

// The temporary snapshot is the target's name with its last character replaced
// ("reg.xm~"): as long as the target's, so a snapshot path at the length limit
// can still be written.
const char kTemporaryMark = '~';
const unsigned kKeysPerCancelPoint = 50;
const DWORD kLongestKeyName = 255;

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
    for (const CString& name : names)
        AppendKeyPathLevels(name.str(), levels);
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
    // The first level is the root on its own: with a backslash in it no root is
    // found, so it is refused here, with its message, not matched level by level.
    if (names.front().Find('\\') >= 0)
        return Placement::Outside;
    const size_t common = std::min(path.size(), root.size());
    for (size_t i = 0; i < common; ++i) {
        if (!SameLevel(path[i], root[i]))
            return Placement::Outside;
    }
    return path.size() >= root.size() ? Placement::Inside : Placement::Above;
}

const size_t kDeepestKey = 512;

// Each level of a name (a name may hold backslashes) is one the registry takes: not empty,
// at most 255 UTF-16 units.
bool NameWithinKeyLimits(const CString& utf8Name)
{
    const CWideText name = Utf8ToWide(utf8Name);
    size_t length = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\') {
            if (length == 0 || length > 255)
                return false;
            length = 0;
        } else {
            ++length;
        }
    }
    return true;
}

void ReportOutsideKey(const std::vector<CString>& names, IImportReport& report)
{
    CString subKey;
    for (size_t i = 1; i < names.size(); ++i) {
        if (!subKey.IsEmpty())
            subKey += '\\';
        subKey += names[i];
    }
    CString message;
    message.Format("couldn't create key %s\\%s", CRegistry::Utf8ToAnsi(names.front()).GetString(),
                   CRegistry::Utf8ToAnsi(subKey).GetString());
    report.KeyRefused(message);
}

}  // namespace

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
    HKEY opened = nullptr;
    if (OpenKeyByRootName(rootName, subKey, &opened) != ERROR_SUCCESS)
        return false;   // nothing written: an older file stays as it is
    // A bare root name opens the predefined root itself, which is not ours to close.
    CScopedKey key(opened == RootFromName(rootName) ? nullptr : opened);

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
    const bool finished = ExportKeyTree(writer, CString(), opened, incomplete);
    for (size_t i = 0; i < levels.size(); ++i)
        XMLlib::XmlElement("k").WriteEndTag(writer, -1, true, true);
    key.Reset();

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
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeyCount, &longestSubKey, nullptr, &valueCount,
                         &longestValueName, &longestValueData, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    const bool hasContent = subKeyCount != 0 || valueCount != 0;

    XMLlib::XmlElement element("k");
    if (!keyName.IsEmpty()) {
        element.SetAttribute("name", FileAttributeText(keyName));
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
    EnumerateValuesUtf8(key, true, valueCount, longestValueName, longestValueData, values, incomplete);
    for (CRegValue& value : values) {
        if (value.notSet)
            continue;
        // A value really named "(Default)" would come back as the unnamed one, and a zero
        // character would end its name: no form of the file carries them.
        if ((value.named && EqualsNoCaseAscii(value.name, kDefaultName)) || value.name.str().find('\0') != std::string::npos) {
            incomplete = true;
            continue;
        }
        // The text is let go as soon as its file form is made: a large value is held
        // twice at most.
        CString text = FileAttributeText(value.text);
        value.text = CString();
        if (text.str().size() > XMLlib::kLongestAttributeValue) {
            incomplete = true;
            continue;
        }
        XMLlib::XmlElement v("v");
        v.SetAttribute("name", FileAttributeText(value.name));
        v.SetAttribute("value", std::move(text));
        if (value.raw)
            v.SetAttribute("type", RawTypeName(value.type));
        else if (value.type != REG_SZ && value.type != REG_NONE)
            v.SetAttribute("type", XmlEscape(TypeToName(value.type)));
        v.WriteEmptyElement(writer, +1, true, true);
    }
    values.clear();

    // Room for the longest name a key can have, so that a subkey added meanwhile still fits.
    std::vector<WCHAR> subName(std::max<DWORD>(longestSubKey + 1, kLongestKeyName + 1));
    for (DWORD index = 0; subKeyCount != 0; ++index) {
        DWORD length = static_cast<DWORD>(subName.size());
        const LONG status = RegEnumKeyExW(key, index, subName.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            if (status != ERROR_NO_MORE_ITEMS)
                incomplete = true;   // the keys after it are left out
            break;
        }
        if (length == 0)
            continue;
        if (std::find(subName.data(), subName.data() + length, static_cast<WCHAR>(0)) != subName.data() + length) {
            incomplete = true;   // a zero character would end the name on the way back
            continue;
        }
        CScopedKey subKey;
        if (RegOpenKeyExW(key, subName.data(), 0, KEY_READ, subKey.Out()) != ERROR_SUCCESS) {
            incomplete = true;   // left out; the others are still written
            continue;
        }
        const bool written = ExportKeyTree(writer, WideToUtf8(subName.data(), length), subKey.Get(), incomplete);
        if (!written)
            return false;
    }

    if (!keyName.IsEmpty() && hasContent)
        element.WriteEndTag(writer, -1, true, true);
    return true;
}

bool CRegistry::ImportKeys(XMLlib::XmlReader& reader, const CString& fileName, const CString& allowedRoot,
                           IImportReport& report, CImportOutcome* outcome)
{
    struct OpenEntry {
        CString name;
        CScopedKey key;   // empty for a key above the allowed root, which is only passed through
    };
    reader.SetErrorReport(&report);
    reader.SetFileName(fileName);
    std::vector<OpenEntry> stack;
    CString pendingName, pendingText, pendingType;
    bool result = true;
    const CString allowedRootUtf8 = AnsiToUtf8(allowedRoot);
    const size_t allowedLevels = PathLevels({allowedRootUtf8}).size();

    // What makes the file more or less than a whole snapshot of the allowed key.
    bool valueRefused = false, notUtf8 = false, malformed = false, passedOver = false;
    bool declarationFirst = false, reachedKey = false, anyNode = false, outermostClosed = false;
    int depth = 0;
    // The element whose start tag is being read: a key still waiting for its name, a value
    // for its name and text.
    bool keyAwaitsName = false, valueHasName = false, valueHasText = false, inValue = false;
    auto startTagEnds = [&]() {
        if (keyAwaitsName)
            malformed = true;
        keyAwaitsName = false;
    };

    while (result && reader.Read()) {
        const XMLlib::XmlNodeType node = reader.GetNodeType();
        if (node != XMLlib::XmlNodeNone && !anyNode) {
            anyNode = true;
            declarationFirst = node == XMLlib::XmlNodeDeclaration && reader.GetDeclaration() == "?xml";
        }
        if (outermostClosed && node != XMLlib::XmlNodeNone &&
            (node != XMLlib::XmlNodeText || reader.GetText().str().find_first_not_of(" \t\r\n") != std::string::npos))
            malformed = true;   // only white space may follow the outermost end tag
        switch (node) {
        case XMLlib::XmlNodeStartElement: {
            startTagEnds();
            ++depth;
            CString element;
            reader.GetName(element);
            keyAwaitsName = EqualsNoCaseAscii(element, "k");
            if (EqualsNoCaseAscii(element, "v")) {
                inValue = true;
                valueHasName = valueHasText = false;
            }
            break;
        }
        case XMLlib::XmlNodeEndElement: {
            startTagEnds();
            if (--depth < 0)
                malformed = true;   // an end tag without its start
            else if (depth == 0)
                outermostClosed = true;
            CString element;
            reader.GetName(element);
            element = XmlUnescape(element);
            const bool isValue = EqualsNoCaseAscii(element, "v");
            if (isValue && inValue) {
                if (!valueHasName || !valueHasText)
                    malformed = true;
                inValue = false;
            }
            if (stack.empty()) {
                if (isValue)
                    passedOver = true;   // a value outside every key is not restored
                break;
            }
            if (EqualsNoCaseAscii(element, "k")) {
                stack.pop_back();
            } else if (isValue) {
                if (!stack.back().key)
                    passedOver = true;   // a value above the allowed key
                else if (!SetValueFromUtf8Text(stack.back().key.Get(), pendingName, pendingText, pendingType, report))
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
            // Names and texts stay UTF-8 up to the wide registry calls.
            value = UnescapeMarkup(value);
            reader.GetName(element);
            const bool isKey = EqualsNoCaseAscii(element, "k"), isValue = EqualsNoCaseAscii(element, "v");
            if ((isKey || isValue) && !IsUtf8(value)) {
                notUtf8 = true;
                value = textencoding::Utf8ReadingStrayBytesAsCp1252(value);
            }
            if (EqualsNoCaseAscii(name, "name") && isKey) {
                keyAwaitsName = false;
                stack.push_back({value, CScopedKey()});
                std::vector<CString> names;
                names.reserve(stack.size());
                for (const OpenEntry& entry : stack)
                    names.push_back(entry.name);
                switch (PlaceKey(names, allowedRootUtf8)) {
                case Placement::Inside: {
                    const size_t levels = PathLevels(names).size();
                    if (levels == allowedLevels)
                        reachedKey = true;
                    // Below an open key the new one is created from there: the system then
                    // walks one level, not the whole path. Any failure takes the full way,
                    // which reports it.
                    HKEY parent = stack.size() >= 2 ? stack[stack.size() - 2].key.Get() : nullptr;
                    if (parent && levels <= kDeepestKey && NameWithinKeyLimits(value)) {
                        const CWideText wideName = Utf8ToWide(value);
                        RegCreateKeyW(parent, wideName.c_str(), stack.back().key.Out());
                    }
                    if (!stack.back().key)
                        stack.back().key = OpenOrCreateKeyPathUtf8(names, report);
                    if (!stack.back().key)
                        result = false;
                    break;
                }
                case Placement::Above:
                    break;
                case Placement::Outside:
                    ReportOutsideKey(names, report);
                    result = false;
                    break;
                }
            } else if (isValue) {
                if (EqualsNoCaseAscii(name, "name")) {
                    pendingName = value;
                    pendingText.Empty();
                    pendingType.Empty();
                    valueHasName = true;
                    valueHasText = false;
                } else if (EqualsNoCaseAscii(name, "value")) {
                    pendingText = std::move(value);
                    pendingType.Empty();
                    valueHasText = true;
                } else if (EqualsNoCaseAscii(name, "type")) {
                    pendingType = value;
                    DWORD rawType = 0;
                    std::vector<BYTE> bytes;
                    if (RawTypeFromName(value, rawType) && !RawTextToBytes(pendingText, bytes))
                        malformed = true;
                }
            }
            break;
        }
        default:
            break;
        }
    }

    if (outcome) {
        const XMLlib::XmlReadEnd end = reader.GetEnd();
        if (!result)
            *outcome = CImportOutcome::KeyRefused;
        else if (end == XMLlib::XmlReadEnd::ParseError)
            *outcome = CImportOutcome::ParseError;
        else if (end != XMLlib::XmlReadEnd::EndOfFile)
            *outcome = CImportOutcome::FileNotRead;
        else if (depth > 0 || reader.EndedInsideMarkup())
            *outcome = CImportOutcome::CutShort;
        else if (!declarationFirst || !reachedKey || passedOver)
            *outcome = CImportOutcome::NotThisKey;
        else if (malformed)
            *outcome = CImportOutcome::Malformed;
        else if (valueRefused)
            *outcome = CImportOutcome::ValueRefused;
        else if (notUtf8)
            *outcome = CImportOutcome::NotUtf8;
        else
            *outcome = CImportOutcome::Complete;
    }
    stack.clear();   // closes the keys still open
    reader.Close();
    return result;
}
