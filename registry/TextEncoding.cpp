#include "registry/TextEncoding.h"

#include <cstdint>

namespace textencoding {

namespace {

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

CString AnsiToUtf8(const CString& text)
{
    return Convert(text, CP_ACP, CP_UTF8);
}

CString Utf8ToAnsi(const CString& text)
{
    return Convert(text, CP_UTF8, CP_ACP);
}

CString WideToUtf8(const WCHAR* text, size_t length)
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

CWideText Utf8ToWide(const CString& text)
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

CString EscapeMarkup(const CString& text)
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

CString UnescapeMarkup(const CString& text)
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

CString FileAttributeText(const CString& utf8Text)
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

namespace {

// The length of the UTF-8 character at s[i] (1 for ASCII), or 0 when the bytes
// there are not one: a stray continuation byte, an overlong or cut form, beyond
// U+10FFFF.
size_t Utf8CharacterAt(const std::string& s, size_t i)
{
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    uint32_t c = 0, smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, c = lead & 0x1F, smallest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, c = lead & 0x0F, smallest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, c = lead & 0x07, smallest = 0x10000;
    else
        return 0;
    if (i + length > s.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < smallest || c > 0x10FFFF)
        return 0;
    return length;
}

// Windows-1252 for 0x80-0x9F; its five unassigned bytes keep their own number, as
// the system's conversion gives them. 0xA0-0xFF are the same numbers in Unicode.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

bool IsUtf8(const CString& text)
{
    const std::string& s = text.str();
    for (size_t i = 0; i < s.size();) {
        const size_t length = Utf8CharacterAt(s, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

CString Utf8ReadingStrayBytesAsCp1252(const CString& text, size_t* strayBytes)
{
    const std::string& s = text.str();
    std::string out;
    out.reserve(s.size() + 8);
    size_t stray = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t length = Utf8CharacterAt(s, i);
        if (length > 0) {
            out.append(s, i, length);
            i += length;
            continue;
        }
        // Never below 0x80: ASCII bytes are always valid, so no markup or
        // backslash is ever made up here.
        const unsigned char byte = static_cast<unsigned char>(s[i++]);
        const uint32_t c = byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        ++stray;
    }
    if (strayBytes)
        *strayBytes = stray;
    return CString(out);
}

CString XmlEscape(const CString& text)
{
    if (text.IsEmpty())
        return text;
    return AnsiToUtf8(EscapeMarkup(text));
}

CString XmlUnescape(const CString& text)
{
    if (text.IsEmpty())
        return text;
    return UnescapeMarkup(Utf8ToAnsi(text));
}


}  // namespace textencoding
