// The snapshot file reg.xml: a key tree as nested "k" elements with "v" elements
// for the values, names and texts escaped and in UTF-8.
#include "registry/Registry.h"

#include <algorithm>
#include <cstdint>

#include "classlib/MessageBox.h"
#include "classlib/Scoped.h"
#include "registry/AsciiText.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

namespace {

const char kDefaultName[] = "(Default)";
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
    const CWideText name = CRegistry::Utf8ToWide(utf8Name);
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

void ReportOutsideKey(const std::vector<CString>& names)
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

CString CRegistry::WideToUtf8(const WCHAR* text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = static_cast<uint16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
            const uint32_t low = static_cast<uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // A lone surrogate lands here too.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return CString(out);
}

CWideText CRegistry::Utf8ToWide(const CString& text)
{
    const std::string& s = text.str();
    const size_t n = s.size();
    CWideText out;
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            out += static_cast<WCHAR>(lead);
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t c = 0, smallest = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, c = lead & 0x1F, smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0F, smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07, smallest = 0x10000;
        }
        // Only continuation bytes (0x80-0xBF) are taken with the lead byte, so no ASCII
        // byte is ever swallowed or made up.
        size_t taken = 1;
        while (taken < length && i + taken < n && (static_cast<unsigned char>(s[i + taken]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<unsigned char>(s[i + taken]) & 0x3F);
            ++taken;
        }
        i += taken;
        if (length == 0 || taken < length || c < smallest || c > 0x10FFFF) {
            out += static_cast<WCHAR>('?');   // what the ANSI code page made of it before
        } else if (c >= 0x10000) {
            out += static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<WCHAR>(c);   // a surrogate in three bytes comes back as that unit
        }
    }
    return out;
}

CString CRegistry::EscapeMarkup(const CString& text)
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
    return CString(escaped);
}

CString CRegistry::UnescapeMarkup(const CString& text)
{
    const std::string& s = text.str();
    size_t amp = s.find('&');
    if (amp == std::string::npos)
        return text;
    struct Reference {
        const char* text;
        size_t length;
        char character;
    };
    static const Reference kReferences[] = {
        {"&lt;", 4, '<'}, {"&quot;", 6, '"'}, {"&amp;", 5, '&'}, {"&#13;", 5, '\r'}, {"&#10;", 5, '\n'},
    };
    // One pass from the front: what a reference gives is not looked at again.
    std::string result;
    result.reserve(s.size());
    size_t from = 0;
    while (amp != std::string::npos) {
        result.append(s, from, amp - from);
        from = amp + 1;
        result += '&';
        for (const Reference& reference : kReferences) {
            if (s.compare(amp, reference.length, reference.text) == 0) {
                result.back() = reference.character;
                from = amp + reference.length;
                break;
            }
        }
        amp = s.find('&', from);
    }
    result.append(s, from, std::string::npos);
    return CString(result);
}

namespace {

// The text the reader gives back for an attribute value whose text runs over lines: each
// line end (LF, with a CR before it) becomes CR LF, except after a line that is empty.
bool ReaderKeepsLineBreaks(const std::string& text)
{
    if (text.find('\n') == std::string::npos)
        return true;
    std::string back;
    back.reserve(text.size());
    size_t start = 0;
    for (;;) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            back.append(text, start, std::string::npos);
            break;
        }
        size_t end = lf;
        if (end > start && text[end - 1] == '\r')
            --end;
        if (end > start) {
            back.append(text, start, end - start);
            back += "\r\n";
        }
        start = lf + 1;
    }
    return back == text;
}

}  // namespace

CString CRegistry::FileAttributeText(const CString& utf8Text)
{
    const CString escaped = EscapeMarkup(utf8Text);
    if (ReaderKeepsLineBreaks(escaped.str()))
        return escaped;
    std::string referenced;
    referenced.reserve(escaped.str().size() + 16);
    for (char c : escaped.str()) {
        if (c == '\r')
            referenced += "&#13;";
        else if (c == '\n')
            referenced += "&#10;";
        else
            referenced += c;
    }
    return CString(referenced);
}

bool CRegistry::IsUtf8(const CString& text)
{
    const std::string& s = text.str();
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t c = 0, smallest = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, c = lead & 0x1F, smallest = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, c = lead & 0x0F, smallest = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, c = lead & 0x07, smallest = 0x10000;
        else
            return false;
        if (i + length > n)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < smallest || c > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

CString CRegistry::XmlEscape(const CString& text)
{
    if (text.IsEmpty())
        return text;
    return AnsiToUtf8(EscapeMarkup(text));
}

CString CRegistry::XmlUnescape(const CString& text)
{
    if (text.IsEmpty())
        return text;
    return UnescapeMarkup(Utf8ToAnsi(text));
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
                           CImportOutcome* outcome)
{
    struct OpenEntry {
        CString name;
        CScopedKey key;   // empty for a key above the allowed root, which is only passed through
    };
    reader.SetShowErrors(true);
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
                else if (!SetValueFromUtf8Text(stack.back().key.Get(), pendingName, pendingText, pendingType))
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
            if ((isKey || isValue) && !IsUtf8(value))
                notUtf8 = true;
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
                        stack.back().key = OpenOrCreateKeyPathUtf8(names);
                    if (!stack.back().key)
                        result = false;
                    break;
                }
                case Placement::Above:
                    break;
                case Placement::Outside:
                    ReportOutsideKey(names);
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
        else if (notUtf8)
            *outcome = CImportOutcome::NotUtf8;
        else if (valueRefused)
            *outcome = CImportOutcome::ValueRefused;
        else
            *outcome = CImportOutcome::Complete;
    }
    stack.clear();   // closes the keys still open
    reader.Close();
    return result;
}
