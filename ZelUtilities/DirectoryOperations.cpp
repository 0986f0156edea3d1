// Operations on directories and directory trees.

#include "ZelUtilities/FileAndPathUtilities.h"

#include <windows.h>

#include <direct.h>
#include <io.h>

#include <cstdio>

#include "ZelUtilities/FindEntries.h"
#include "classlib/Scoped.h"
#include "shared/SharedNames.h"
#ifndef ZEL_LOKSET_VARIANT
#include "ZelUtilities/ZelDate.h"
#endif

namespace {

// A sub-folder of the kernel data below a data folder, with its closing separator.
std::string KernelSubFolder(const std::string& folder, const char* name)
{
    return folder + '\\' + name + '\\';
}

// Folder completion: only a trailing backslash counts.
std::string CompleteFolder(const std::string& folder)
{
    if (!folder.empty() && folder.back() == '\\')
        return folder;
    return folder + '\\';
}

// An empty folder would be completed to "\", the root of the current drive;
// a bare root names a whole drive. The deleting walks refuse both.
bool IsEmptyOrBareRoot(const std::string& folder)
{
    const size_t end = folder.find_last_not_of("\\/");
    if (end == std::string::npos)
        return true;  // empty, or separators only
    return end == 1 && folder[1] == ':';  // "C:", "C:\", "C:/"
}

void ClearReadOnly(const std::string& path, const WIN32_FIND_DATAA& entry)
{
    if (CFindEntries::IsReadOnly(entry))
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Removes a directory link itself, never what it points to: the link is
// opened as itself and deleted through that handle. Where the platform hands
// over the folder it points to instead (Wine does so for a Unix symbolic link,
// and its removal calls would then act on that folder), the link stays.
// True when it is gone.
bool RemoveLink(const std::string& path)
{
    const CScopedFile link(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link)
        return false;
    bool removed = false;
    FILE_ATTRIBUTE_TAG_INFO opened = {};
    if (GetFileInformationByHandleEx(link.Get(), FileAttributeTagInfo, &opened, sizeof(opened)) &&
        (opened.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        FILE_DISPOSITION_INFO disposition = {TRUE};
        removed = SetFileInformationByHandle(link.Get(), FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
    }
    return removed;
}

// Every file deletion attempt counts, successful or not; directories and
// links do not. A link is removed itself, never walked into.
unsigned int RemoveDirTree(const std::string& folder, bool removeSelf)
{
    const std::string completed = CompleteFolder(folder);
    unsigned int count = 0;
    CFindEntries entries(completed + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        const std::string full = completed + e->cFileName;
        if (CFindEntries::IsLink(*e)) {
            RemoveLink(full);  // a link that stays keeps its folder, which then stays too
        } else if (CFindEntries::IsDirectory(*e)) {
            count += RemoveDirTree(full, true);
        } else {
            ClearReadOnly(full, *e);
            std::remove(full.c_str());  // a failure is counted all the same
            ++count;
        }
    }
    if (removeSelf)
        _rmdir(folder.c_str());  // fails harmlessly while something is left inside
    return count;
}

// The folder given to a deleting walk may itself be a link: then only the
// link goes (when asked to remove the folder), not what it points to.
bool RemoveIfLink(const std::string& folder, bool removeSelf)
{
    if (!CFindEntries::IsLinkPath(folder))
        return false;
    if (removeSelf)
        RemoveLink(folder);
    return true;
}

unsigned int RemoveMatching(const std::string& wildcardPath)
{
    const std::string base = CFileAndPathUtilities::GetPathFromPath(wildcardPath);
    if (wildcardPath.empty() || (!base.empty() && IsEmptyOrBareRoot(base)))
        return 0;
    unsigned int count = 0;
    CFindEntries entries(wildcardPath);
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        const std::string full = base + e->cFileName;
        if (CFindEntries::IsLink(*e)) {
            RemoveLink(full);
        } else if (CFindEntries::IsDirectory(*e)) {
            count += RemoveDirTree(full, true);
        } else {
            ClearReadOnly(full, *e);
            std::remove(full.c_str());
            ++count;
        }
    }
    return count;
}

#ifndef ZEL_LOKSET_VARIANT
// Joins a folder and an entry name as Append2Path does, but keeps the name
// whole: Append2Path trims leading dots, which would rename ".profil" to
// "profil" and miss a ".cfg" folder.
std::string JoinEntry(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    const char last = folder.back();
    return last == '\\' || last == '/' ? folder + name : folder + '\\' + name;
}

unsigned int RemoveOlderThan(const std::string& folder, int days)
{
    const std::string completed = CompleteFolder(folder);
    unsigned int count = 0;
    CFindEntries entries(completed + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        const std::string full = completed + e->cFileName;
        if (CFindEntries::IsLink(*e))
            continue;  // neither walked into nor deleted: only files go here
        if (CFindEntries::IsDirectory(*e)) {
            count += RemoveOlderThan(full, days);  // directories stay, even when emptied
            continue;
        }
        SYSTEMTIME written;  // the UTC date counts, no local time
        if (!FileTimeToSystemTime(&e->ftLastWriteTime, &written))
            continue;
        const std::string today = CZelDate::GetCurrentDate_YYYYMMTT();
        const std::string cutOff = CZelDate::CalculateVorlaufDatum_YYYYMMDD(today, -days, false);
        const std::string fileDate = CZelDate::GetDateAsString(written.wDay, written.wMonth, written.wYear);
        if (CZelDate::ConvertToLongDate_YYYYMMDD(fileDate) < CZelDate::ConvertToLongDate_YYYYMMDD(cutOff)) {
            ClearReadOnly(full, *e);
            std::remove(full.c_str());
            ++count;
        }
    }
    return count;
}
#endif

}  // namespace

bool CFileAndPathUtilities::CreateDirectoryTree(const char* path)
{
    if (path == nullptr)
        return false;
    if (CreateDirectoryA(path, nullptr))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        const std::string text(path);
        const size_t slash = text.rfind('\\');
        if (slash == std::string::npos)
            return false;
        if (!CreateDirectoryTree(text.substr(0, slash).c_str()))
            return false;
        // Only a real creation counts now: "C:\a\b\" exists at this point
        // because its parent attempt made "C:\a\b".
        return CreateDirectoryA(path, nullptr) != FALSE;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesA(path);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    return false;
}

#ifndef ZEL_LOKSET_VARIANT
bool CFileAndPathUtilities::DirectoryExists(const std::string& path)
{
    // The test enters the folder and goes back. The platform calls are used
    // rather than the run-time library's, which would also move the
    // remembered current directory of the folder's drive.
    char saved[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, saved);
    if (length == 0 || length >= MAX_PATH)
        return false;
    if (path.empty() || !SetCurrentDirectoryA(path.c_str()))
        return false;
    SetCurrentDirectoryA(saved);
    return true;
}

bool CFileAndPathUtilities::DirectoryIsEmpty(const std::string& folder, bool recursive)
{
    bool empty = true;
    CFindEntries entries(Append2Path(folder, "*"));
    while (empty) {
        const WIN32_FIND_DATAA* e = entries.Next();
        if (e == nullptr) {
            // A folder that could not be listed to its end (beyond the path
            // limit, a read error) may hold files.
            empty = !entries.Failed();
            break;
        }
        // A link counts as content: it is not walked into, and a removal of
        // the folder would leave it behind.
        if (CFindEntries::IsFolder(*e) && recursive)
            empty = DirectoryIsEmpty(JoinEntry(folder, e->cFileName), true);
        else
            empty = false;
    }
    return empty;
}
#endif

std::list<std::string> CFileAndPathUtilities::GetSubDirsFromPath(std::string folder)
{
    std::list<std::string> names;
    CFindEntries entries(folder + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsDirectory(*e))
            names.push_back(e->cFileName);
    }
    return names;
}

#ifdef ZEL_LOKSET_VARIANT
void CFileAndPathUtilities::RemoveDir(std::string folder, bool removeSelf)
{
    if (!IsEmptyOrBareRoot(folder) && !RemoveIfLink(folder, removeSelf))
        RemoveDirTree(folder, removeSelf);
}

void CFileAndPathUtilities::RemoveFiles(std::string wildcardPath)
{
    RemoveMatching(wildcardPath);
}
#else
unsigned int CFileAndPathUtilities::RemoveDir(std::string folder, bool removeSelf)
{
    if (IsEmptyOrBareRoot(folder) || RemoveIfLink(folder, removeSelf))
        return 0;
    return RemoveDirTree(folder, removeSelf);
}

unsigned int CFileAndPathUtilities::RemoveFiles(std::string wildcardPath)
{
    return RemoveMatching(wildcardPath);
}

unsigned int CFileAndPathUtilities::RemoveFromDirOlderThan(std::string folder, int days)
{
    if (IsEmptyOrBareRoot(folder) || CFindEntries::IsLinkPath(folder))
        return 0;
    return RemoveOlderThan(folder, days);
}
#endif

void CFileAndPathUtilities::CopyDir(std::string source, std::string target, std::string prefix)
{
    const std::string sourceFolder = GetPathFromPath(source);
    CFindEntries entries(source + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsDirectory(*e))
            continue;
        const std::string to = target + prefix + e->cFileName;
        // An existing read-only, hidden or system target would refuse the copy.
        SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::CopyFileA((sourceFolder + e->cFileName).c_str(), to.c_str(), FALSE);
    }
}

namespace {

// One listing per folder and one platform copy per file: under Wine the cost
// is per call, so nothing else is asked of the file system. Both folders end
// with a backslash; the target exists.
void CopyTree(const std::string& from, const std::string& to)
{
    CFindEntries entries(from + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsLink(*e))
            continue;  // a link is skipped: not followed and not recreated in the target
        if (CFindEntries::IsDirectory(*e)) {
            const std::string subTarget = to + e->cFileName;
            // A folder already in the target may be a link: nothing is written through it.
            if (!CreateDirectoryA(subTarget.c_str(), nullptr) &&
                (GetLastError() != ERROR_ALREADY_EXISTS || CFindEntries::IsLinkPath(subTarget)))
                continue;
            CopyTree(from + e->cFileName + '\\', subTarget + '\\');
        } else {
            ::CopyFileA((from + e->cFileName).c_str(), (to + e->cFileName).c_str(), FALSE);  // read-only targets stay
        }
    }
}

}  // namespace

void CFileAndPathUtilities::CopyDirRekursiv(std::string source, std::string target)
{
    if (source.empty() || target.empty())
        return;
    // The target exists afterwards even when the source is empty or missing;
    // a target that is a link is left as it is, and nothing goes through it.
    if (CFindEntries::IsLinkPath(target))
        return;
    CreateDirectoryTree(target.c_str());
    CopyTree(CompleteFolder(source), CompleteFolder(target));
}

#ifndef ZEL_LOKSET_VARIANT
bool CFileAndPathUtilities::MoveFiles(std::string source, std::string target, std::string pattern)
{
    if (source == target)
        return true;
    if (!DirectoryExists(source))
        return false;
    bool success = true;
    if (!DirectoryExists(target))
        CreateDirectoryTree(target.c_str());
    const std::string listing = Append2Path(source, pattern);
    const std::string sourceFolder = GetPathFromPath(listing);
    CFindEntries entries(listing);
    // The listing runs to its end, but after the first failure nothing more
    // is moved, so that what stayed behind is easy to tell.
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsLink(*e)) {
            // Not moved: a move would take the folder it points to along on
            // some platforms. What stays behind makes the result false.
            success = false;
        } else if (!CFindEntries::IsDirectory(*e)) {
            const std::string from = sourceFolder + e->cFileName;
            ClearReadOnly(from, *e);
            if (success)
                success = MoveFileA(from.c_str(), JoinEntry(target, e->cFileName).c_str()) != FALSE;
        } else if (success) {
            const std::string subSource = JoinEntry(source, e->cFileName);
            if (MoveFiles(subSource, JoinEntry(target, e->cFileName), "*")) {
                if (DirectoryIsEmpty(subSource, false))
                    RemoveDirectoryA(subSource.c_str());
            } else {
                success = false;
            }
        }
    }
    if (!success || entries.Failed())
        return false;
    if (DirectoryIsEmpty(source, false))
        RemoveDirectoryA(source.c_str());
    return true;
}
#endif

void CFileAndPathUtilities::CopyHbciKernelData(std::string source, std::string target)
{
    // Names built from an empty data folder would point at the drive root's
    // "\bpd\" and the like.
    if (source.empty() || target.empty())
        return;
    if (_access(target.c_str(), 0) != 0)
        CreateDirectoryTree(target.c_str());
#ifdef ZEL_LOKSET_VARIANT
    for (const char* name : {shared::kBpdFolder, shared::kUpdFolder, shared::kPtsecFolder, shared::kBpkFolder})
        CopyDirRekursiv(KernelSubFolder(source, name), KernelSubFolder(target, name));
#else
    // Only data that can be replaced are emptied: without the source folder
    // (an application stop on a host whose kernel folder is gone) the target
    // keeps its bpd and upd.
    if (_access(source.c_str(), 0) == 0) {
        // The copy below goes on whatever stays; callers that need a whole set check it.
        static_cast<void>(RemoveDir(KernelSubFolder(target, shared::kBpdFolder), false));
        static_cast<void>(RemoveDir(KernelSubFolder(target, shared::kUpdFolder), false));
    }
    for (const char* name : {shared::kBpdFolder, shared::kUpdFolder, shared::kBpkFolder})
        CopyDirRekursiv(KernelSubFolder(source, name), KernelSubFolder(target, name));
#endif
}

#ifndef ZEL_LOKSET_VARIANT
void CFileAndPathUtilities::RemoveHbciKernelData(std::string folder)
{
    if (folder.empty())
        return;
    for (const char* name : {shared::kBpdFolder, shared::kUpdFolder, shared::kPtsecFolder, shared::kBpkFolder})
        static_cast<void>(RemoveDir(KernelSubFolder(folder, name), false));   // a count, not a success
}
#endif
