// Operations on single files.

#include "ZelUtilities/FileAndPathUtilities.h"

#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#ifndef ZEL_LOKSET_VARIANT
#include "ZelUtilities/ZelException.h"
#include "classlib/Scoped.h"
#endif

bool CFileAndPathUtilities::FileExists(std::string path)
{
    if (path.empty())
        return false;
    return _access(path.c_str(), 0) == 0;
}

#ifndef ZEL_LOKSET_VARIANT
bool CFileAndPathUtilities::IsReadableFile(std::string path)
{
    if (path.empty())
        return false;
    return _access(path.c_str(), 4) == 0;
}

bool CFileAndPathUtilities::IsNotEmptyFile(std::string path)
{
    if (!FileExists(path))
        return false;
    struct _stat64i32 status;
    if (_stat64i32(path.c_str(), &status) != 0)
        return false;
    return status.st_size != 0;
}

long CFileAndPathUtilities::GetFileSize(std::string path)
{
    struct _stat64i32 status;
    if (_stat64i32(path.c_str(), &status) != 0)
        return -1;
    return static_cast<long>(status.st_size);
}

long CFileAndPathUtilities::GetFileModTime(std::string path)
{
    struct _stat64i32 status;
    if (_stat64i32(path.c_str(), &status) != 0)
        return -1;
    return static_cast<long>(status.st_mtime);
}
#endif

int CFileAndPathUtilities::CopyFileA(std::string source, std::string target)
{
    // A read-only, hidden or system target would refuse to be replaced; with
    // no target yet this fails harmlessly.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::CopyFileA(source.c_str(), target.c_str(), FALSE) ? 0 : -1;
}

#ifndef ZEL_LOKSET_VARIANT
bool CFileAndPathUtilities::_GetFileAsString(std::string path, std::string& output)
{
    std::ifstream in(path.c_str());  // text mode: CR LF arrives as LF
    if (!in.is_open()) {
        CZelException report;
        report.SetLocation("..\\..\\ZelUtilities\\FileAndPathUtilities", "CFileAndPathUtilities::_GetFileAsString",
                           1080);
        report.SetError(11027);
        report.SetLevel(ZelErrorLevelError);
        report.SetErrorText("Datei " + path + " konnte nicht zum lesen geöffnet werden !\n");
        report.ReportError(nullptr);
        return false;
    }
    std::string line;
    while (in.good()) {
        std::getline(in, line);
        output += line;
    }
    return true;
}
#endif

int CFileAndPathUtilities::GetFileContentAsString(std::string path, std::string& output)
{
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open())
        return -1;
    std::string content;
    char c = 0;
    // NUL bytes are left out: the content is text.
    while (in.get(c)) {
        if (c != '\0')
            content += c;
    }
    output = content;
    return 0;
}

#ifndef ZEL_LOKSET_VARIANT
namespace {

// The new content is written beside the file under a name as long as its own
// (the last character replaced by '~'), flushed, and swapped in whole: a
// write that fails part way (a full drive) leaves the file as it was.
bool ReplaceFileContent(const std::string& path, const std::string& content)
{
    std::string beside = path;
    beside.back() = beside.back() == '~' ? '-' : '~';
    CScopedFile file(CreateFileA(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    const bool complete = (content.empty() ||
                           (WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                            written == content.size())) &&
                          FlushFileBuffers(file.Get());
    file.Reset();
    if (complete && MoveFileExA(beside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileA(beside.c_str());
    return false;
}

}  // namespace

bool CFileAndPathUtilities::ReplaceStringInFile(std::string path, std::string search, std::string replacement)
{
    std::string content;
    if (GetFileContentAsString(path, content) != 0)
        return false;
    // An empty search text matches nowhere; the file stays as it is.
    if (search.empty())
        return true;
    size_t position = 0;
    while ((position = content.find(search, position)) != std::string::npos) {
        content.replace(position, search.size(), replacement);
        position += replacement.size();  // inserted text is never searched again
    }
    return ReplaceFileContent(path, content);
}

bool CFileAndPathUtilities::SaveByteVector(std::string path, const std::vector<unsigned char>& bytes, bool create)
{
    if (path.empty())
        return false;
    if (!create && !IsNotEmptyFile(path))
        return false;
    std::ofstream out(path.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    if (!bytes.empty())
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    const bool written = out.good();
    out.close();
    return written && !out.fail();
}
#endif
