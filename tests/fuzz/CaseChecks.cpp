#include "CaseChecks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "registry/Registry.h"
#include "registry/TextEncoding.h"

namespace fuzz {

namespace {

size_t CountWithout(const std::string& text, char dropped)
{
    return text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), dropped));
}

}  // namespace

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

std::string Printable(const std::string& text, size_t limit)
{
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// The contracts of the text functions on one attribute text taken from the file.
void CheckText(const CString& raw, std::vector<std::string>& failures)
{
    const CString text = CRegistry::XmlUnescape(raw);
    const CString ansi = CRegistry::Utf8ToAnsi(raw);
    const std::string& r = raw.str();
    const bool plain = std::all_of(r.begin(), r.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (plain && (ansi.str() != r))
        failures.push_back("Utf8ToAnsi changed ASCII text: " + Printable(r));
    if (plain && r.find('&') == std::string::npos && text.str() != r)
        failures.push_back("XmlUnescape changed text without entities: " + Printable(r));

    // Whatever came in, escaping and unescaping again gives it back.
    const CString again = CRegistry::XmlUnescape(CRegistry::XmlEscape(text));
    if (again.str() != text.str())
        failures.push_back("XmlEscape/XmlUnescape round trip differs for: " + Printable(text.str()));

    // The wide path of the snapshot: only a backslash byte makes a backslash, every wide
    // text survives the way to UTF-8 and back, and markup escaping alone round-trips.
    const CString markup = textencoding::UnescapeMarkup(raw);
    if (textencoding::UnescapeMarkup(textencoding::EscapeMarkup(markup)).str() != markup.str())
        failures.push_back("EscapeMarkup/UnescapeMarkup round trip differs for: " + Printable(markup.str()));
    const CWideText wide = textencoding::Utf8ToWide(markup);
    if (static_cast<size_t>(std::count(wide.begin(), wide.end(), static_cast<WCHAR>('\\'))) !=
        static_cast<size_t>(std::count(markup.str().begin(), markup.str().end(), '\\')))
        failures.push_back("Utf8ToWide made a backslash for: " + Printable(markup.str()));
    if (textencoding::Utf8ToWide(textencoding::WideToUtf8(wide)) != wide)
        failures.push_back("WideToUtf8/Utf8ToWide round trip differs for: " + Printable(markup.str()));
    if (markup.str().find('\0') == std::string::npos) {
        for (DWORD type : {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ}) {
            std::vector<BYTE> data;
            if (!CRegistry::Utf8TextToValue(markup, type, data) || data.size() % 2 != 0) {
                failures.push_back("Utf8TextToValue gave no UTF-16 for: " + Printable(markup.str()));
                continue;
            }
            // Text made from the data makes the same data again (an empty list of strings
            // reads back as one zero unit by design, as in the ANSI form).
            if (type == REG_MULTI_SZ && data.size() <= 4)
                continue;
            std::vector<BYTE> back;
            // The bytes that came back are compared below.
            static_cast<void>(CRegistry::Utf8TextToValue(
                CRegistry::ValueToUtf8Text(type, data.data(), static_cast<DWORD>(data.size())), type, back));
            if (back != data)
                failures.push_back("ValueToUtf8Text/Utf8TextToValue type " + std::to_string(type) +
                                   " differ for: " + Printable(markup.str()));
        }
    }

    const std::string& t = text.str();
    const size_t length = t.size();
    // The type rules are linear in the text; long texts are checked by the type that the
    // file names only, to keep cases cheap.
    const bool everyType = length <= 4096;
    for (DWORD type = 0; type <= 12; ++type) {
        if (!everyType && type != REG_BINARY && type != REG_MULTI_SZ)
            continue;
        std::vector<BYTE> data = {0xAB};
        const bool made = CRegistry::TextToValue(text, type, data);
        size_t expected = 0;
        bool expectMade = true;
        switch (type) {
        case REG_NONE: case REG_SZ: case REG_EXPAND_SZ: case REG_LINK: case REG_FULL_RESOURCE_DESCRIPTOR:
            expected = length + 1;
            break;
        case REG_BINARY: case REG_RESOURCE_LIST: case REG_RESOURCE_REQUIREMENTS_LIST:
            expected = length == 0 ? 1 : (length + 1) / 3;
            break;
        case REG_DWORD: case REG_DWORD_BIG_ENDIAN:
            expected = 4;
            break;
        case REG_QWORD:
            expected = 8;
            break;
        case REG_MULTI_SZ:
            expected = length == 0 ? 1 : CountWithout(t, '\r') + 2;
            break;
        default:
            expectMade = false;
            break;
        }
        if (made != expectMade || data.size() != expected) {
            char line[96];
            snprintf(line, sizeof(line), "TextToValue type %lu: made %d size %zu, expected %d size %zu for: ",
                     static_cast<unsigned long>(type), made, data.size(), expectMade, expected);
            failures.push_back(line + Printable(t));
            continue;
        }
        if (!made)
            continue;
        // Data made from text renders to text that makes the same data again.
        // (No bytes, and an empty list of strings, render as an empty text, which reads
        // back as one zero byte by design.)
        if ((type == REG_BINARY && !data.empty()) || type == REG_DWORD || type == REG_QWORD ||
            (type == REG_MULTI_SZ && data.size() > 2)) {
            const CString rendered =
                CRegistry::ValueToText(type, data.data(), static_cast<DWORD>(data.size()));
            std::vector<BYTE> back;
            static_cast<void>(CRegistry::TextToValue(rendered, type, back));   // the bytes are compared below
            if (back != data) {
                char line[64];
                snprintf(line, sizeof(line), "ValueToText/TextToValue type %lu differ for: ",
                         static_cast<unsigned long>(type));
                failures.push_back(line + Printable(t));
            }
        }
    }
    const DWORD type = CRegistry::NameToType(text);
    const DWORD restorable[] = {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ,
                                REG_RESOURCE_LIST, REG_RESOURCE_REQUIREMENTS_LIST, REG_QWORD};
    if (std::find(std::begin(restorable), std::end(restorable), type) == std::end(restorable))
        failures.push_back("NameToType gave a type that cannot be restored for: " + Printable(t));
}

void CheckImportMessages(bool importResult, const std::string& parseError, const std::vector<std::string>& messages,
                         std::vector<std::string>& failures)
{
    size_t createFailures = 0, parseErrors = 0;
    for (const std::string& m : messages) {
        if (StartsWith(m, "couldn't create key "))
            ++createFailures;
        else if (StartsWith(m, "Parse error in line "))
            ++parseErrors;
        else if (!StartsWith(m, "couldn't set value "))
            failures.push_back("unexpected message: " + Printable(m));
    }
    const std::string last = messages.empty() ? std::string() : messages.back();
    if (!importResult && (createFailures != 1 || !StartsWith(last, "couldn't create key ")))
        failures.push_back("import failed without its one \"couldn't create key\" message");
    if (importResult && createFailures != 0)
        failures.push_back("import showed \"couldn't create key\" and still succeeded");
    if (parseErrors > 1 || (parseErrors == 1 && !StartsWith(last, "Parse error in line ")))
        failures.push_back("import went on after a parse error");
    // The import reads the same file: it stops at the same parse error unless a key
    // stopped it first.
    if (importResult && !parseError.empty() && last != parseError)
        failures.push_back("import did not report the parse error " + Printable(parseError));
    if (parseError.empty() && parseErrors != 0)
        failures.push_back("import found a parse error the reader did not: " + Printable(last));
}

}  // namespace fuzz
