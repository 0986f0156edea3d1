#include "launcher/IncidentLog.h"

#include <windows.h>

#include <cstdio>

#include "classlib/Scoped.h"
#include "registry/TextEncoding.h"

namespace incidentlog {

namespace {

CIncidentLog* g_current = nullptr;

// Another run of the same drive may give up on the drive's lock and log that
// while the holder writes: the log has a short lock of its own.
constexpr DWORD kLogLockWaitMs = 5000;

std::string In(const std::string& folder, const char* name)
{
    return folder + "\\" + name;
}

std::string LockName(const std::string& dataPath)
{
    // The folder's name folded and hashed: mutex names take no backslash.
    unsigned long long hash = 1469598103934665603ull;
    for (char c : dataPath) {
        hash ^= static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        hash *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof(name), "OrbanaIncidentLog-%016llx", hash);
    return name;
}

bool ReadWhole(const std::string& path, std::string& bytes)
{
    bytes.clear();
    CScopedFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size))
        return false;
    // Only the tail can stay; a log grown past the limit by other means is read from there.
    const long long keep = 2 * static_cast<long long>(kLogLimit);
    if (size.QuadPart > keep) {
        LARGE_INTEGER offset;
        offset.QuadPart = size.QuadPart - keep;
        if (!SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN))
            return false;
    }
    char buffer[16384];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr))
            return false;
        if (read == 0)
            return true;
        bytes.append(buffer, read);
    }
}

bool WriteFlushed(const std::string& path, const std::string& bytes)
{
    CScopedFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size() && FlushFileBuffers(file.Get());
}

std::string ComputerName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {0};
    DWORD size = sizeof(name);
    return GetComputerNameA(name, &size) ? std::string(name, size) : std::string("?");
}

// One line of text: line breaks and tabs would cut the line's fields.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r')
            continue;
        if (c == '\n')
            line += " / ";
        else
            line += c == '\t' ? ' ' : c;
    }
    return line;
}

}  // namespace

CIncidentLog::CIncidentLog(const std::string& dataPath, const std::string& action)
    : m_dataPath(dataPath)
{
    m_prefix = "\t" + ComputerName() + "\t" + action + "\t";
    g_current = this;
}

CIncidentLog::~CIncidentLog()
{
    Flush();
    if (g_current == this)
        g_current = nullptr;
}

void CIncidentLog::Add(const std::string& event)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    const std::string line = stamp + m_prefix + OneLine(event);
    m_pending.push_back(textencoding::AnsiToUtf8(CString(line)).str());
}

bool CIncidentLog::Flush()
{
    if (m_pending.empty())
        return true;
    std::string lines;
    for (const std::string& line : m_pending)
        lines += line + "\r\n";
    m_pending.clear();
    if (m_dataPath.empty())
        return false;

    CScopedKernelObject lock(CreateMutexA(nullptr, FALSE, LockName(m_dataPath).c_str()));
    if (!lock)
        return false;
    const DWORD waited = WaitForSingleObject(lock.Get(), kLogLockWaitMs);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
        return false;
    const std::string log = In(m_dataPath, kLogFileName);
    const std::string writing = In(m_dataPath, kLogWritingName);
    std::string existing;
    bool written = false;
    if (ReadWhole(log, existing)) {
        // The whole new log beside the old one first: a cut write leaves the old.
        written = WriteFlushed(writing, AppendBounded(existing, lines, kLogLimit)) &&
                  MoveFileExA(writing.c_str(), log.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!written)
            DeleteFileA(writing.c_str());
    }
    ReleaseMutex(lock.Get());
    return written;
}

void Note(const std::string& event)
{
    if (g_current)
        g_current->Add(event);
}

void FlushNow()
{
    if (g_current)
        g_current->Flush();
}

std::string AppendBounded(const std::string& existing, const std::string& lines, size_t limit)
{
    std::string log = existing;
    if (!log.empty() && log.back() != '\n')
        log += "\r\n";
    log += lines;
    if (log.size() <= limit)
        return log;
    // The oldest whole lines go; a single line longer than the limit is cut at its front.
    const size_t cut = log.size() - limit;
    const size_t lineEnd = log.find('\n', cut == 0 ? 0 : cut - 1);
    if (lineEnd == std::string::npos || lineEnd + 1 >= log.size())
        return log.substr(cut);
    return log.substr(lineEnd + 1);
}

std::vector<std::string> ReadLines(const std::string& dataPath)
{
    std::vector<std::string> lines;
    std::string bytes;
    if (dataPath.empty() || !ReadWhole(In(dataPath, kLogFileName), bytes))
        return lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace incidentlog
