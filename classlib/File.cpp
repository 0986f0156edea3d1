#include "classlib/File.h"

#include <algorithm>
#include <cstring>

CFile::~CFile()
{
    Close();
}

bool CFile::Open(const char* fileName, UINT openFlags)
{
    if (IsOpen() || !fileName)
        return false;

    DWORD access = GENERIC_READ;
    switch (openFlags & 0x3) {
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: break;
    }

    DWORD share = 0;
    switch (openFlags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    case shareExclusive: share = 0; break;
    default: share = 0; break;   // compatibility mode behaves as exclusive
    }

    DWORD disposition = OPEN_EXISTING;
    if (openFlags & modeCreate)
        disposition = (openFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

    m_file.Reset(CreateFileA(fileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    return IsOpen();
}

UINT CFile::Read(void* buffer, UINT count)
{
    DWORD read = 0;
    if (!IsOpen() || !ReadFile(GetHandle(), buffer, count, &read, nullptr))
        return 0;
    return read;
}

bool CFile::Write(const void* buffer, UINT count)
{
    if (!IsOpen())
        return false;
    const char* bytes = static_cast<const char*>(buffer);
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(GetHandle(), bytes, count, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

bool CFile::Flush()
{
    return IsOpen() && FlushFileBuffers(GetHandle());
}

void CFile::Close()
{
    if (IsOpen()) {
        m_file.Reset();
    }
}

bool CStdioFile::Open(const char* fileName, UINT openFlags)
{
    m_buffer.clear();
    m_next = 0;
    m_atEnd = false;
    m_readFailed = false;
    return CFile::Open(fileName, openFlags);
}

bool CStdioFile::Fill()
{
    if (m_atEnd)
        return false;
    m_buffer.erase(0, m_next);
    m_next = 0;
    const size_t kChunk = 64 * 1024;
    const size_t old = m_buffer.size();
    m_buffer.resize(old + kChunk);
    DWORD got = 0;
    if (!IsOpen() || !ReadFile(GetHandle(), &m_buffer[old], static_cast<DWORD>(kChunk), &got, nullptr)) {
        m_readFailed = true;
        got = 0;
    }
    m_buffer.resize(old + got);
    if (got == 0)
        m_atEnd = true;
    return got > 0;
}

bool CStdioFile::ReadString(std::string& line)
{
    line.clear();
    if (!IsOpen())
        return false;
    size_t scanFrom = m_next;
    for (;;) {
        size_t lf = m_buffer.find('\n', scanFrom);
        if (lf != std::string::npos) {
            size_t end = lf;
            if (end > m_next && m_buffer[end - 1] == '\r')
                --end;
            line.assign(m_buffer, m_next, end - m_next);
            m_next = lf + 1;
            return true;
        }
        const size_t consumed = m_next;
        scanFrom = m_buffer.size() - consumed;   // offsets shift by what Fill drops
        if (!Fill()) {
            // The last line may lack its line end.
            if (m_next >= m_buffer.size())
                return false;
            line.assign(m_buffer, m_next, std::string::npos);
            m_next = m_buffer.size();
            return true;
        }
    }
}

void CStdioFile::FillTo(size_t count)
{
    while (m_buffer.size() - m_next < count && Fill()) {
    }
}

bool CStdioFile::ReadLinePiece(std::string& piece, bool& lineEnded, size_t maxBytes)
{
    piece.clear();
    lineEnded = false;
    if (!IsOpen() || maxBytes == 0)
        return false;
    // One byte more than the piece, so that a CR at its end is seen with what follows.
    FillTo(maxBytes + 1);
    const size_t waiting = m_buffer.size() - m_next;
    if (waiting == 0)
        return false;
    const size_t look = std::min(waiting, maxBytes + 1);
    const char* start = m_buffer.data() + m_next;
    const char* hit = static_cast<const char*>(memchr(start, '\n', look));
    if (hit) {
        const size_t lf = m_next + static_cast<size_t>(hit - start);
        size_t end = lf;
        if (end > m_next && m_buffer[end - 1] == '\r')
            --end;
        piece.assign(m_buffer, m_next, end - m_next);
        m_next = lf + 1;
        lineEnded = true;
        return true;
    }
    const size_t take = std::min(waiting, maxBytes);
    piece.assign(m_buffer, m_next, take);
    m_next += take;
    lineEnded = m_next >= m_buffer.size() && m_atEnd;   // the last line, without a line end
    return true;
}

bool CStdioFile::ReadString(CString& line)
{
    std::string text;
    bool ok = ReadString(text);
    line = text;
    return ok;
}

void CStdioFile::Close()
{
    CFile::Close();
    m_buffer.clear();
    m_next = 0;
    m_atEnd = false;
    m_readFailed = false;
}
