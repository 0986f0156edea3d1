#pragma once
// CFile: an unbuffered binary file on one Win32 handle. CStdioFile: a buffered
// text file read line by line. Only what the XML classes need. Nothing throws:
// every operation reports through its result.
#include <windows.h>
#include <string>

#include "classlib/Scoped.h"
#include "classlib/String.h"

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,       // create, or truncate an existing file
        modeNoTruncate = 0x2000,   // with modeCreate: open an existing file as it is
        typeText = 0x4000,
        typeBinary = 0x8000,
    };

    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False when already open or the system refuses; the file stays closed then.
    virtual bool Open(const char* fileName, UINT openFlags);
    // Bytes read; 0 at the end of the file or on failure.
    virtual UINT Read(void* buffer, UINT count);
    // True only when all bytes were written.
    virtual bool Write(const void* buffer, UINT count);
    // Flushes the system's buffers to the device.
    virtual bool Flush();
    virtual void Close();
    bool IsOpen() const { return static_cast<bool>(m_file); }
    // The open file's handle, for calls the class does not wrap; INVALID_HANDLE_VALUE when closed.
    HANDLE GetHandle() const { return m_file.Get(); }

private:
    CScopedFile m_file;
};

class CStdioFile : public CFile {
public:
    CStdioFile() = default;

    bool Open(const char* fileName, UINT openFlags) override;
    // The next line without its line end: a line ends at LF, and CR LF counts as one line
    // end. False at the end of the file (line emptied), and when the system refuses a
    // read (ReadFailed then tells the two apart).
    bool ReadString(std::string& line);
    bool ReadString(CString& line);
    // The next piece of the current line, at most maxBytes long, so that a long line (or a
    // file without line ends) is never held whole. lineEnded tells whether the piece ends
    // its line (the line end is dropped as by ReadString; at the end of the file the last
    // line ends too). False, with nothing read, at the end of the file or when a read is
    // refused.
    bool ReadLinePiece(std::string& piece, bool& lineEnded, size_t maxBytes);
    // A read the system refused ended the text early (a drive pulled, an I/O error).
    bool ReadFailed() const { return m_readFailed; }
    void Close() override;

private:
    bool Fill();
    // Reads until at least count bytes wait past m_next, or the file ends.
    void FillTo(size_t count);

    std::string m_buffer;
    size_t m_next = 0;     // first unread byte in m_buffer
    bool m_atEnd = false;
    bool m_readFailed = false;
};
