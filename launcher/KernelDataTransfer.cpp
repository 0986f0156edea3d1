#include "launcher/KernelDataTransfer.h"

#include <windows.h>
#include <io.h>

#include <cstring>
#include <vector>

#include "ZelUtilities/FileAndPathUtilities.h"

namespace kerneldata {

namespace {

const char* const kReplacedFolders[] = {"\\bpd", "\\upd", "\\bpk"};
const char kStagingMark = '~';
const char kRetiredMark = '_';

// A name beside the folder of the same length (its last character replaced),
// so that whatever fits below the folder also fits below it.
std::string Sibling(const std::string& folder, char mark)
{
    std::string name = folder;
    name.back() = name.back() == mark ? '-' : mark;
    return name;
}

bool PathExists(const std::string& path)
{
    return _access(path.c_str(), 0) == 0;
}

class CFileHandle {
public:
    CFileHandle() = default;
    ~CFileHandle() { if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle); }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    bool OpenForReading(const std::string& path)
    {
        m_handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        return m_handle != INVALID_HANDLE_VALUE;
    }
    HANDLE Get() const { return m_handle; }
private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

class CFindHandle {
public:
    CFindHandle() = default;
    ~CFindHandle() { if (m_handle != INVALID_HANDLE_VALUE) FindClose(m_handle); }
    CFindHandle(const CFindHandle&) = delete;
    CFindHandle& operator=(const CFindHandle&) = delete;
    bool First(const std::string& pattern, WIN32_FIND_DATAA& data)
    {
        m_handle = FindFirstFileA(pattern.c_str(), &data);
        return m_handle != INVALID_HANDLE_VALUE;
    }
    bool Next(WIN32_FIND_DATAA& data) { return FindNextFileA(m_handle, &data) != FALSE; }
private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};


bool ListedTreeArrived(const std::string& source, const std::string& target)
{
    WIN32_FIND_DATAA entry;
    CFindHandle find;
    if (!find.First(source + "\\*", entry))
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_NO_MORE_FILES;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..")
            continue;
        const bool same = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                              ? ListedTreeArrived(source + "\\" + name, target + "\\" + name)
                              : SameContent(source + "\\" + name, target + "\\" + name);
        if (!same)
            return false;
    } while (find.Next(entry));
    return GetLastError() == ERROR_NO_MORE_FILES;
}

// A swap cut short: a folder that is only in the retired set goes back, so the
// target holds a whole set again (old or new, folder by folder).
void UndoInterruptedSwap(const std::string& target, const std::string& retired)
{
    if (!PathExists(retired))
        return;
    for (const char* folder : kReplacedFolders) {
        if (!PathExists(target + folder) && PathExists(retired + folder))
            MoveFileA((retired + folder).c_str(), (target + folder).c_str());
    }
    CFileAndPathUtilities::RemoveDir(retired, true);
}

}  // namespace

bool SameContent(const std::string& first, const std::string& second)
{
    CFileHandle a, b;
    if (!a.OpenForReading(first) || !b.OpenForReading(second))
        return false;
    LARGE_INTEGER sizeA, sizeB;
    if (!GetFileSizeEx(a.Get(), &sizeA) || !GetFileSizeEx(b.Get(), &sizeB) || sizeA.QuadPart != sizeB.QuadPart)
        return false;
    std::vector<char> bufferA(64 * 1024), bufferB(64 * 1024);
    for (;;) {
        DWORD readA = 0, readB = 0;
        if (!ReadFile(a.Get(), bufferA.data(), static_cast<DWORD>(bufferA.size()), &readA, nullptr) ||
            !ReadFile(b.Get(), bufferB.data(), static_cast<DWORD>(bufferB.size()), &readB, nullptr) ||
            readA != readB)
            return false;
        if (readA == 0)
            return true;
        if (std::memcmp(bufferA.data(), bufferB.data(), readA) != 0)
            return false;
    }
}

bool TreeArrived(const std::string& source, const std::string& target)
{
    if (!PathExists(source))
        return true;
    return ListedTreeArrived(source, target);
}

bool ReplaceKernelData(const std::string& source, const std::string& target)
{
    if (source.empty() || target.empty() || !PathExists(source))
        return false;   // nothing to carry back: the target keeps its data
    const std::string staging = Sibling(target, kStagingMark);
    const std::string retired = Sibling(target, kRetiredMark);
    UndoInterruptedSwap(target, retired);
    CFileAndPathUtilities::RemoveDir(staging, true);

    // The new set: bpk keeps the target's files under the copied ones.
    bool complete = true;
    if (PathExists(target + "\\bpk")) {
        CFileAndPathUtilities::CopyDirRekursiv(target + "\\bpk\\", staging + "\\bpk\\");
        complete = TreeArrived(target + "\\bpk", staging + "\\bpk");
    }
    if (complete) {
        CFileAndPathUtilities::CopyHbciKernelData(source, staging);
        for (const char* folder : kReplacedFolders)
            complete = complete && PathExists(staging + folder) && TreeArrived(source + folder, staging + folder);
    }
    if (!complete) {
        CFileAndPathUtilities::RemoveDir(staging, true);
        return false;
    }

    // Folder by folder; a rename needs no room on the drive.
    if (!PathExists(target))
        CFileAndPathUtilities::CreateDirectoryTree(target.c_str());
    CreateDirectoryA(retired.c_str(), nullptr);
    bool swapped = PathExists(retired);
    for (const char* folder : kReplacedFolders) {
        if (!swapped)
            break;
        if (PathExists(target + folder) && !MoveFileA((target + folder).c_str(), (retired + folder).c_str())) {
            swapped = false;
            break;
        }
        if (!MoveFileA((staging + folder).c_str(), (target + folder).c_str()))
            swapped = false;
    }
    if (!swapped)
        UndoInterruptedSwap(target, retired);
    else
        CFileAndPathUtilities::RemoveDir(retired, true);
    CFileAndPathUtilities::RemoveDir(staging, true);
    return swapped;
}

}  // namespace kerneldata
