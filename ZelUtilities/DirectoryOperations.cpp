// Operations on directories and directory trees.

#include "ZelUtilities/FileAndPathUtilities.h"

#include <windows.h>

#include <direct.h>
#include <io.h>

#include <cstdio>

#include "ZelUtilities/FindEntries.h"
#ifndef ZEL_LOKSET_VARIANT
#include "ZelUtilities/ZelDate.h"
#endif

namespace {

const char* const kHbciBpd = "\\bpd\\";
const char* const kHbciUpd = "\\upd\\";
const char* const kHbciPtsec = "\\ptsec\\";
const char* const kHbciBpk = "\\bpk\\";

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

// Every file deletion attempt counts, successful or not; directories do not.
unsigned int RemoveDirTree(const std::string& folder, bool removeSelf)
{
    const std::string completed = CompleteFolder(folder);
    unsigned int count = 0;
    CFindEntries entries(completed + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        const std::string full = completed + e->cFileName;
        if (CFindEntries::IsDirectory(*e)) {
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

unsigned int RemoveMatching(const std::string& wildcardPath)
{
    const std::string base = CFileAndPathUtilities::GetPathFromPath(wildcardPath);
    if (wildcardPath.empty() || (!base.empty() && IsEmptyOrBareRoot(base)))
        return 0;
    unsigned int count = 0;
    CFindEntries entries(wildcardPath);
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        const std::string full = base + e->cFileName;
        if (CFindEntries::IsDirectory(*e)) {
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
        if (e == nullptr)
            break;
        if (!CFindEntries::IsDirectory(*e))
            empty = false;
        else if (recursive)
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
    if (!IsEmptyOrBareRoot(folder))
        RemoveDirTree(folder, removeSelf);
}

void CFileAndPathUtilities::RemoveFiles(std::string wildcardPath)
{
    RemoveMatching(wildcardPath);
}
#else
unsigned int CFileAndPathUtilities::RemoveDir(std::string folder, bool removeSelf)
{
    if (IsEmptyOrBareRoot(folder))
        return 0;
    return RemoveDirTree(folder, removeSelf);
}

unsigned int CFileAndPathUtilities::RemoveFiles(std::string wildcardPath)
{
    return RemoveMatching(wildcardPath);
}

unsigned int CFileAndPathUtilities::RemoveFromDirOlderThan(std::string folder, int days)
{
    if (IsEmptyOrBareRoot(folder))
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

void CFileAndPathUtilities::CopyDirRekursiv(std::string source, std::string target)
{
    if (source.empty() || target.empty())
        return;
    const std::string from = CompleteFolder(source);
    const std::string to = CompleteFolder(target);
    // The target exists afterwards even when the source is empty or missing.
    CreateDirectoryTree(target.c_str());
    // One listing per folder and one platform copy per file: under Wine the
    // cost is per call, so nothing else is asked of the file system.
    CFindEntries entries(from + "*");
    while (const WIN32_FIND_DATAA* e = entries.Next()) {
        if (CFindEntries::IsDirectory(*e))
            CopyDirRekursiv(from + e->cFileName + '\\', to + e->cFileName + '\\');
        else
            ::CopyFileA((from + e->cFileName).c_str(), (to + e->cFileName).c_str(), FALSE);  // read-only targets stay
    }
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
        if (!CFindEntries::IsDirectory(*e)) {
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
    if (!success)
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
    for (const char* folder : {kHbciBpd, kHbciUpd, kHbciPtsec, kHbciBpk})
        CopyDirRekursiv(source + folder, target + folder);
#else
    (void)kHbciPtsec;
    // Only data that can be replaced are emptied: without the source folder
    // (an application stop on a host whose kernel folder is gone) the target
    // keeps its bpd and upd.
    if (_access(source.c_str(), 0) == 0) {
        RemoveDir(target + kHbciBpd, false);
        RemoveDir(target + kHbciUpd, false);
    }
    for (const char* folder : {kHbciBpd, kHbciUpd, kHbciBpk})
        CopyDirRekursiv(source + folder, target + folder);
#endif
}

#ifndef ZEL_LOKSET_VARIANT
void CFileAndPathUtilities::RemoveHbciKernelData(std::string folder)
{
    if (folder.empty())
        return;
    for (const char* sub : {kHbciBpd, kHbciUpd, kHbciPtsec, kHbciBpk})
        RemoveDir(folder + sub, false);
}
#endif
