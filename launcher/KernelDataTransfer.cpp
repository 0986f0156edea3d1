#include "launcher/KernelDataTransfer.h"

#include <windows.h>
#include <io.h>

#include <cstring>
#include <vector>

#include "classlib/Scoped.h"
#include "ZelUtilities/FileAndPathUtilities.h"
#include "ZelUtilities/FindEntries.h"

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

// Opened for a sequential read of the whole file.
CScopedFile OpenForReading(const std::string& path)
{
    return CScopedFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

std::string WithSeparator(const std::string& folder)
{
    return (!folder.empty() && folder.back() == '\\') ? folder : folder + '\\';
}

// Both folders end with a backslash. Links below the source are left out, as
// every copy leaves them out; a listing that stops part way (a path beyond the
// limit, a read error) has not arrived.
bool CompareTree(const std::string& from, const std::string& to)
{
    CFindEntries entries(from + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsLink(*e))
            continue;
        const bool same = CFindEntries::IsDirectory(*e)
                              ? CompareTree(from + e->cFileName + '\\', to + e->cFileName + '\\')
                              : SameContent(from + e->cFileName, to + e->cFileName);
        if (!same)
            return false;
    }
    return !entries.Failed();
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A swap cut short: a folder that is only in the retired set goes back, so the
// target holds a whole set again (old or new, folder by folder). The retired
// set is removed only once every folder is back; a folder that could not go
// back keeps it, whole, for the next try. True when every folder is back.
bool UndoInterruptedSwap(const std::string& target, const std::string& retired)
{
    if (!PathExists(retired))
        return true;
    if (!PathExists(target))
        CFileAndPathUtilities::CreateDirectoryTree(target.c_str());
    bool allBack = true;
    for (const char* folder : kReplacedFolders) {
        if (!PathExists(target + folder) && PathExists(retired + folder) &&
            !MoveFileA((retired + folder).c_str(), (target + folder).c_str()))
            allBack = false;
    }
    if (allBack)
        CFileAndPathUtilities::RemoveDir(retired, true);
    return allBack;
}

// What a removal of the retired set could not take (a link the platform does
// not let a program remove) moves out of the way of the next swap, under a
// free name of the same length.
bool ParkLeftovers(const std::string& retired)
{
    for (const char* folder : kReplacedFolders) {
        const std::string leftover = retired + folder;
        if (!PathExists(leftover))
            continue;
        bool parked = false;
        for (char mark = '0'; mark <= '9' && !parked; ++mark) {
            std::string name = leftover;
            name.back() = mark;
            parked = !PathExists(name) && MoveFileA(leftover.c_str(), name.c_str());
        }
        if (!parked)
            return false;
    }
    return true;
}

}  // namespace

bool SameContent(const std::string& first, const std::string& second)
{
    const CScopedFile a = OpenForReading(first);
    const CScopedFile b = OpenForReading(second);
    if (!a || !b)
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
    return IsFolder(source) && CompareTree(WithSeparator(source), WithSeparator(target));
}

bool TreeArrivedOrNoSource(const std::string& source, const std::string& target)
{
    return !PathExists(source) || TreeArrived(source, target);
}

bool RecoverInterruptedSwap(const std::string& target)
{
    return target.empty() || UndoInterruptedSwap(target, Sibling(target, kRetiredMark));
}

bool ReplaceKernelData(const std::string& source, const std::string& target)
{
    if (source.empty() || target.empty() || !PathExists(source))
        return false;   // nothing to carry back: the target keeps its data
    const std::string staging = Sibling(target, kStagingMark);
    const std::string retired = Sibling(target, kRetiredMark);
    // A folder of the target that is a link cannot be set aside without
    // taking what it points to along: the target keeps what it has.
    for (const char* folder : kReplacedFolders) {
        if (CFindEntries::IsLinkPath(target + folder))
            return false;
    }
    if (!UndoInterruptedSwap(target, retired) || !ParkLeftovers(retired))
        return false;
    CFileAndPathUtilities::RemoveDir(staging, true);

    // The new set: bpk keeps the target's files under the copied ones.
    bool complete = true;
    if (PathExists(target + "\\bpk")) {
        CFileAndPathUtilities::CopyDirRekursiv(target + "\\bpk\\", staging + "\\bpk\\");
        complete = TreeArrivedOrNoSource(target + "\\bpk", staging + "\\bpk");
    }
    if (complete) {
        CFileAndPathUtilities::CopyHbciKernelData(source, staging);
        for (const char* folder : kReplacedFolders)
            complete = complete && PathExists(staging + folder) &&
                       TreeArrivedOrNoSource(source + folder, staging + folder);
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
