#pragma once
// Reports for the registry import in tests and tools: one that shows the texts in the
// boxes the launcher shows (so a message-box hook or answerer sees them as in a run),
// and one that keeps them.
#include <windows.h>
#include <string>
#include <vector>

#include "classlib/MessageBox.h"
#include "registry/ImportReport.h"

namespace testsupport {

class CBoxImportReport final : public IImportReport {
public:
    void KeyRefused(const CString& text) override { Show(text, true); }
    void ValueRefused(const CString& text) override { Show(text, true); }
    void ParseError(const CString& text) override { Show(text, false); }

private:
    static void Show(const CString& text, bool arrowCursor)
    {
        if (arrowCursor)
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        AfxMessageBox(text, MB_OK);
    }
};

class CRecordingImportReport final : public IImportReport {
public:
    void KeyRefused(const CString& text) override { texts.push_back(text.str()); keysRefused++; }
    void ValueRefused(const CString& text) override { texts.push_back(text.str()); valuesRefused++; }
    void ParseError(const CString& text) override { texts.push_back(text.str()); parseErrors++; }

    std::vector<std::string> texts;   // every text, in the order reported
    int keysRefused = 0, valuesRefused = 0, parseErrors = 0;
};

}  // namespace testsupport
