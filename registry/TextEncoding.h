#pragma once
// Text between the encodings the registry layer meets: the ANSI code page (CP_ACP) of the
// launcher's own operations, the UTF-16 of the wide registry functions, and the UTF-8 of
// the snapshot file; and the file's markup escaping. Pure text work: nothing here touches
// the registry or a file.
#include <windows.h>
#include <string>

#include "classlib/String.h"

// Text as the wide registry functions take it (UTF-16).
using CWideText = std::basic_string<WCHAR>;

namespace textencoding {

// CP_ACP -> UTF-8 and back. A character without an ANSI form becomes the system's default
// character (no best-fit look-alike). Plain ASCII, and a text that cannot be converted,
// come back unchanged.
CString AnsiToUtf8(const CString& text);
CString Utf8ToAnsi(const CString& text);

// UTF-16 <-> UTF-8 without a code page in between. A lone surrogate, which UTF-8 has no
// form for, is written in the three-byte form of its number, so that every UTF-16 text
// comes back unchanged. Bytes that are not UTF-8 become "?" (as they did through the
// ANSI code page): only the byte 0x5C ever becomes a backslash.
CString WideToUtf8(const WCHAR* text, size_t length);
inline CString WideToUtf8(const CWideText& text) { return WideToUtf8(text.data(), text.size()); }
CWideText Utf8ToWide(const CString& text);
// True when Utf8ToWide takes every byte as part of a character (no "?" made up). The
// three-byte form of a lone surrogate, which WideToUtf8 writes, counts as valid.
bool IsUtf8(const CString& text);
// A snapshot whose bytes are not UTF-8 in places was most likely saved by an older
// writer or an editor in the Windows code page 1252 (the German one): every byte
// that is not part of a UTF-8 character is read as its Windows-1252 character,
// everything else stays as it is. The result is UTF-8; strayBytes (if given) gets
// how many bytes were read that way.
CString Utf8ReadingStrayBytesAsCp1252(const CString& text, size_t* strayBytes = nullptr);

// Markup escaping alone (&, ", <) and its reverse, for text that is UTF-8 already. The
// reverse also reads the two character references "&#13;" and "&#10;" (CR and LF) that
// FileAttributeText writes; every other reference stays as it stands.
CString EscapeMarkup(const CString& text);
CString UnescapeMarkup(const CString& text);
// An attribute text for the file: markup escaped, and where the reader would not give
// its line breaks back as they are, every CR and LF as "&#13;" and "&#10;".
CString FileAttributeText(const CString& utf8Text);

// Markup escaping (&, ", <) then CP_ACP -> UTF-8; and the reverse.
CString XmlEscape(const CString& text);
CString XmlUnescape(const CString& text);

}  // namespace textencoding
