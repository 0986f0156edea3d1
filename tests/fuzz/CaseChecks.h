#pragma once
// The contracts a fuzz case checks, shared by the Wine driver and the Linux
// libFuzzer harness: the text functions on every attribute text the reader
// delivers, and the messages an import shows.
#include <string>
#include <vector>

#include "classlib/String.h"

namespace fuzz {

bool StartsWith(const std::string& text, const char* prefix);
// At most `limit` characters, bytes outside printable ASCII as \xNN.
std::string Printable(const std::string& text, size_t limit = 60);

// XmlUnescape, Utf8ToAnsi, XmlEscape, TextToValue/ValueToText for every type and
// NameToType on one attribute text as it stands in the file; broken rules are appended.
void CheckText(const CString& raw, std::vector<std::string>& failures);

// The boxes of one import: only its three messages, "couldn't create key" exactly when
// it failed, nothing after a parse error, and the same parse error the reader alone
// found (parseError, empty when none).
void CheckImportMessages(bool importResult, const std::string& parseError, const std::vector<std::string>& messages,
                         std::vector<std::string>& failures);

}  // namespace fuzz
