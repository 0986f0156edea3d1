#pragma once

// Error reports of the utility classes. CZelException is the report, not a
// thrown object: nothing throws it. A report goes to the debugger output
// (OutputDebugStringA); no log file is written. The process keeps a count of
// the reports made and the last one, so that a caller (or a test) can see
// that a report happened.

#include <string>

enum ZelErrorLevel {
    ZelErrorLevelInfo = 0,
    ZelErrorLevelError = 1,
    ZelErrorLevelFatal = 2
};

class CZelException {
public:
    CZelException() = default;
    ~CZelException() = default;

    void SetLocation(const std::string& file, const std::string& function, int line);
    void SetError(int error);
    void SetLevel(ZelErrorLevel level);
    void SetErrorText(const std::string& text);

    // Makes the report. `owner` is an optional window for the report; the
    // debugger output needs none and null is the usual argument.
    void ReportError(void* owner);

    // What the last report said.
    struct Report {
        std::string file;
        std::string function;
        int line = 0;
        int error = 0;
        ZelErrorLevel level = ZelErrorLevelInfo;
        std::string text;
    };
    // Reports made by this process so far, and the last of them.
    static unsigned long ReportCount();
    static Report LastReport();

private:
    Report m_report;
};
