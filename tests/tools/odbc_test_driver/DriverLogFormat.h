#pragma once
// One line per ConfigDSN call in the test driver's log, fields separated by
// tabs:  request  config-mode  result  clean-ups-seen  driver  attributes
// The two texts are escaped so that a line holds any bytes: "\\" for a
// backslash, "\0" for a zero byte, "\xHH" for other control and non-ASCII
// bytes. The attribute list is recorded with its separating zeros and the
// final one. clean-ups-seen is -1 when no stand-in window was found.
#include <cstdio>
#include <string>

namespace odbclog {

inline std::string Escape(const std::string& raw)
{
    std::string out;
    for (unsigned char c : raw) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == 0) {
            out += "\\0";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// False on a malformed escape.
inline bool Unescape(const std::string& text, std::string& raw)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size())
            return false;
        if (text[i] == '\\') {
            out += '\\';
        } else if (text[i] == '0') {
            out += '\0';
        } else if (text[i] == 'x' && i + 2 < text.size()) {
            unsigned value = 0;
            if (std::sscanf(text.substr(i + 1, 2).c_str(), "%2x", &value) != 1)
                return false;
            out += static_cast<char>(value);
            i += 2;
        } else {
            return false;
        }
    }
    raw.swap(out);
    return true;
}

}  // namespace odbclog
