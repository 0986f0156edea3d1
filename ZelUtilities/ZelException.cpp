#include "ZelUtilities/ZelException.h"

#include <windows.h>

#include <cstdio>

namespace {
// One thread per program; the record needs no lock.
unsigned long g_reportCount = 0;
CZelException::Report g_lastReport;
}  // namespace

void CZelException::SetLocation(const std::string& file, const std::string& function, int line)
{
    m_report.file = file;
    m_report.function = function;
    m_report.line = line;
}

void CZelException::SetError(int error) { m_report.error = error; }

void CZelException::SetLevel(ZelErrorLevel level) { m_report.level = level; }

void CZelException::SetErrorText(const std::string& text) { m_report.text = text; }

void CZelException::ReportError(void* /*owner*/)
{
    char head[96];
    std::snprintf(head, sizeof(head), "ZelUtilities: Fehler %d (Stufe %d) in ", m_report.error,
                  static_cast<int>(m_report.level));
    char lineText[32];
    std::snprintf(lineText, sizeof(lineText), ", Zeile %d): ", m_report.line);
    std::string message = head + m_report.function + " (" + m_report.file + lineText + m_report.text;
    if (message.empty() || message.back() != '\n')
        message += '\n';
    OutputDebugStringA(message.c_str());

    ++g_reportCount;
    g_lastReport = m_report;
}

unsigned long CZelException::ReportCount() { return g_reportCount; }

CZelException::Report CZelException::LastReport() { return g_lastReport; }
