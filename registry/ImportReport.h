#pragma once
// How the registry layer tells its caller what the user must hear while an import goes
// on or stops. The layer shows nothing itself: the caller decides how the text reaches
// the user (the launcher shows it in a box, a test records it). Each text is the
// system's own message, ready to show.
#include "classlib/String.h"

class IImportReport {
public:
    // A key could not be created, or lay outside the allowed key: "couldn't create key %s\%s".
    virtual void KeyRefused(const CString& text) = 0;
    // A value could not be written: "couldn't set value %s". The import goes on.
    virtual void ValueRefused(const CString& text) = 0;
    // The file stopped parsing: "Parse error in line %d : (%s)".
    virtual void ParseError(const CString& text) = 0;

protected:
    ~IImportReport() = default;
};
