// Path strings: splitting, joining, the temporary folder, volume labels and
// the removable-drive test.

#include "ZelUtilities/FileAndPathUtilities.h"

#include <windows.h>

#include <io.h>
#include <stdlib.h>

#include <vector>

namespace {

struct PathParts {
    std::string drive;
    std::string dir;
    std::string name;
    std::string ext;
};

#ifdef ZEL_LOKSET_VARIANT
// Whether every part fits the platform's buffers (drive 2, the others 255
// characters), worked out with the same rules as the split itself.
bool PartsFitPlatformLimits(const std::string& path)
{
    const size_t driveEnd = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    const size_t lastSeparator = path.find_last_of("\\/");
    const size_t dirEnd = lastSeparator == std::string::npos || lastSeparator < driveEnd ? driveEnd : lastSeparator + 1;
    size_t extStart = path.rfind('.');
    if (extStart == std::string::npos || extStart < dirEnd)
        extStart = path.size();
    const size_t kLimit = 255;
    return dirEnd - driveEnd <= kLimit && extStart - dirEnd <= kLimit && path.size() - extStart <= kLimit;
}
#endif

// Buffers as long as the path itself, so that no part can overflow them.
// The older set splits only paths within the platform's limits and gives
// empty parts for any other.
PathParts SplitPath(const std::string& path)
{
    const size_t size = path.size() + 3;
    std::vector<char> drive(size, '\0'), dir(size, '\0'), name(size, '\0'), ext(size, '\0');
#ifdef ZEL_LOKSET_VARIANT
    if (!PartsFitPlatformLimits(path))
        return PathParts();
    _splitpath(path.c_str(), drive.data(), dir.data(), name.data(), ext.data());
#else
    if (_splitpath_s(path.c_str(), drive.data(), size, dir.data(), size, name.data(), size, ext.data(), size) != 0)
        return PathParts();
#endif
    return PathParts{drive.data(), dir.data(), name.data(), ext.data()};
}

[[maybe_unused]] bool EndsWithSeparator(const std::string& s)
{
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

// Value of an environment variable; false when it is not set.
bool ReadEnvironment(const char* name, std::string& value)
{
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0)
        return false;
    std::vector<char> buffer(needed + 1, '\0');
    GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    value.assign(buffer.data());
    return true;
}

}  // namespace

CFileAndPathUtilities::CFileAndPathUtilities() {}

CFileAndPathUtilities::CFileAndPathUtilities(const CFileAndPathUtilities&) {}

CFileAndPathUtilities& CFileAndPathUtilities::operator=(const CFileAndPathUtilities&) { return *this; }

CFileAndPathUtilities::~CFileAndPathUtilities() {}

std::string CFileAndPathUtilities::GetDriveFromPath(std::string path)
{
    return SplitPath(path).drive;
}

std::string CFileAndPathUtilities::GetDirectoryFromPath(std::string path)
{
    return SplitPath(path).dir;
}

std::string CFileAndPathUtilities::GetPathFromPath(std::string path)
{
    const PathParts parts = SplitPath(path);
    return parts.drive + parts.dir;
}

std::string CFileAndPathUtilities::GetFileFromPath(std::string path)
{
    const PathParts parts = SplitPath(path);
    return parts.name + parts.ext;
}

std::string CFileAndPathUtilities::GetFilenameFromPath(std::string path)
{
    return SplitPath(path).name;
}

std::string CFileAndPathUtilities::GetExtensionFromPath(std::string path)
{
    return SplitPath(path).ext;
}

#ifndef ZEL_LOKSET_VARIANT
std::string CFileAndPathUtilities::Append2Path(std::string path, std::string part)
{
    if (part.empty()) {
        if (!EndsWithSeparator(path))
            path += '\\';
        return path;
    }
    // Dots are trimmed too, so a relative part can never climb to a parent.
    static const char kTrimSet[] = "./\\ \t";
    const size_t first = part.find_first_not_of(kTrimSet);
    const std::string trimmed =
        first == std::string::npos ? std::string() : part.substr(first, part.find_last_not_of(kTrimSet) - first + 1);
    if (path.empty())
        return trimmed;
    if (trimmed.empty())
        return path;
    if (!EndsWithSeparator(path))
        path += '\\';
    return path + trimmed;
}
#endif

std::string CFileAndPathUtilities::GetTmpFromEnv()
{
#ifndef ZEL_LOKSET_VARIANT
    char buffer[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, buffer);
    if (length != 0 && length < MAX_PATH)
        return buffer;
    if (length >= MAX_PATH) {
        // The folder did not fit; the platform told us how much it needs.
        std::vector<char> large(length + 1, '\0');
        const DWORD got = GetTempPathA(static_cast<DWORD>(large.size()), large.data());
        if (got != 0 && got < large.size())
            return large.data();
    }
#endif
    std::string value;
    for (const char* name : {"temp", "tmp"}) {
        if (ReadEnvironment(name, value) && !value.empty() && _access(value.c_str(), 0) == 0)
            return value;
    }
    return std::string();
}

std::string CFileAndPathUtilities::GetVolumeLabel(std::string root)
{
    char volumeName[1024] = {};
    char fileSystemName[1024] = {};
    if (!GetVolumeInformationA(root.c_str(), volumeName, sizeof(volumeName), nullptr, nullptr, nullptr,
                               fileSystemName, sizeof(fileSystemName)))
        return std::string();
    return volumeName;
}

bool CFileAndPathUtilities::IsPathOnRemovableDrive(std::string path)
{
    if (path.empty())
        return false;
    const size_t slash = path.find('\\');
    if (slash == std::string::npos)
        return false;
    return GetDriveTypeA(path.substr(0, slash + 1).c_str()) == DRIVE_REMOVABLE;
}
