#include "launcher/AppEnvironment.h"

#include "launcher/OrbwusbNames.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "classlib/Scoped.h"

#include <vector>

namespace {

// The value of a process environment variable, or "" when it is not set.
// Read through the system rather than the run-time's copy, so that changes
// made with SetEnvironmentVariable after start-up are seen too.
std::wstring ReadEnvironmentVariable(const char* name)
{
    const std::wstring wideName(name, name + std::strlen(name));   // the names are ASCII
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::wstring();
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(length);   // too small: length is the size needed, with the zero
    }
}

// The text in the ANSI code page; false when a character has no form there.
bool ToAnsi(const std::wstring& text, std::string& ansi)
{
    ansi.clear();
    if (text.empty())
        return true;
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault)
        return false;
    ansi.resize(length);
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), &ansi[0], length,
                        nullptr, &usedDefault);
    return !usedDefault;
}

// The volume the path lies on, as "X:\\" or its mount point; "" when unknown.
std::wstring VolumeOf(const std::wstring& path)
{
    std::vector<wchar_t> volume(path.size() + MAX_PATH);
    if (GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        return volume.data();
    if (path.size() >= 2 && path[1] == L':')
        return path.substr(0, 2) + L"\\";
    return std::wstring();
}

bool AttachedThroughUsb(const std::wstring& volume)
{
    if (volume.size() < 2 || volume[1] != L':')
        return false;
    const std::wstring device = L"\\\\.\\" + volume.substr(0, 2);
    CScopedFile handle(CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
    if (!handle)
        return false;
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_DEVICE_DESCRIPTOR descriptor = {};
    DWORD returned = 0;
    return DeviceIoControl(handle.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &descriptor,
                           sizeof(descriptor), &returned, nullptr) &&
           returned >= offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof(descriptor.BusType) &&
           descriptor.BusType == BusTypeUsb;
}

// A removable drive, or a fixed disk on USB (some sticks say they are fixed);
// never the drive Windows runs from, nor a network share.
bool OnPortableDrive(const std::wstring& path)
{
    const std::wstring volume = VolumeOf(path);
    if (volume.empty() || volume.compare(0, 2, L"\\\\") == 0)
        return false;
    wchar_t windows[MAX_PATH] = {0};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length > 0 && length < MAX_PATH && _wcsicmp(VolumeOf(windows).c_str(), volume.c_str()) == 0)
        return false;
    switch (GetDriveTypeW(volume.c_str())) {
    case DRIVE_REMOVABLE:
        return true;
    case DRIVE_FIXED:
        return AttachedThroughUsb(volume);
    default:
        return false;
    }
}

// Where a folder really lies: its final path, every link followed; "" when the
// system cannot say.
std::wstring FinalPathOf(const std::wstring& folder)
{
    CScopedFile handle(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return std::wstring();
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = GetFinalPathNameByHandleW(handle.Get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle.Get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= buffer.size())
        return std::wstring();
    std::wstring path(buffer.data(), length);
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        path.erase(0, 4);
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return path;
}

// The folder lies, links followed, on the drive its name gives: its final path
// is below the final path of that drive's root. A folder or root whose final
// path cannot be had is taken as named (the check then has nothing to go on).
// Gives the final path where it leads elsewhere.
bool ResolvesOntoItsDrive(const std::wstring& folder, std::wstring& leadsTo)
{
    // The drive by its name: the system's volume of a path may follow the link.
    const std::wstring volume =
        folder.size() >= 2 && folder[1] == L':' ? folder.substr(0, 2) + L"\\" : VolumeOf(folder);
    const std::wstring finalFolder = FinalPathOf(folder);
    const std::wstring finalRoot = volume.empty() ? std::wstring() : FinalPathOf(volume);
    if (finalFolder.empty() || finalRoot.empty())
        return true;
    std::wstring root = finalRoot;
    if (root.back() != L'\\')
        root += L'\\';
    const std::wstring below = finalFolder + L"\\";
    if (below.size() >= root.size() && _wcsnicmp(below.c_str(), root.c_str(), root.size()) == 0)
        return true;
    leadsTo = finalFolder;
    return false;
}

}  // namespace

bool OnPortableDrive(const std::string& path)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0)
        return false;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[0], length);
    return OnPortableDrive(wide);
}

std::string CAppEnvironment::NameInAnsi(const std::wstring& path)
{
    std::string ansi;
    if (ToAnsi(path, ansi))
        return ansi;
    std::vector<wchar_t> shortName(path.size() + MAX_PATH);
    const DWORD length = GetShortPathNameW(path.c_str(), shortName.data(), static_cast<DWORD>(shortName.size()));
    if (length > 0 && length < shortName.size() && ToAnsi(std::wstring(shortName.data(), length), ansi))
        return ansi;
    // Shown as well as the code page can; never used as a path.
    const int size = WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string shown(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &shown[0], size, nullptr, nullptr);
    if (m_refusedFolder.empty())
        m_refusedFolder = shown;
    return std::string();
}

CU3Environment::CU3Environment()
{
    InitPaths();
}

void CU3Environment::InitPaths()
{
    // The customer's data are written only to the drive: a data folder that a
    // link leads off the drive is refused, as a USB folder off the drive is.
    const std::wstring data = ReadEnvironmentVariable(orbnames::kEnvU3AppDataPath);
    std::wstring leadsTo;
    if (!data.empty() && !ResolvesOntoItsDrive(data, leadsTo)) {
        std::string shown = NameInAnsi(leadsTo);
        SetForeignFolder(NameInAnsi(data) + orbnames::kDataFolderLeadsTo +
                         (shown.empty() ? std::string(orbnames::kUnknownFolder) : shown));
    } else {
        SetAppDataPath(NameInAnsi(data));
    }
    SetHostExecPath(NameInAnsi(ReadEnvironmentVariable(orbnames::kEnvU3HostExecPath)));
    SetDeviceExecPath(NameInAnsi(ReadEnvironmentVariable(orbnames::kEnvU3DeviceExecPath)));
    SetDeviceDocumentPath(NameInAnsi(ReadEnvironmentVariable(orbnames::kEnvU3DeviceDocumentPath)));
    // The platform says so when the drive went before it ran an action (a drive
    // pulled during the eject): only "false" means gone, as an unset variable
    // (an older platform) says nothing.
    const std::wstring available = ReadEnvironmentVariable(orbnames::kEnvU3IsDeviceAvailable);
    SetDeviceAvailable(_wcsicmp(available.c_str(), L"false") != 0);
}

CUsbEnvironment::CUsbEnvironment()
{
    InitPaths();
}

void CUsbEnvironment::InitPaths()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) {
        buffer.resize(length);
        length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length >= buffer.size())
        return;   // no working directory: the paths stay empty
    std::wstring wide(buffer.data(), length);
    // Kept without a trailing separator, as every other path (a drive's root keeps its own).
    if (wide.size() > 3 && wide.back() == L'\\')
        wide.pop_back();
    const std::string workingDirectory = NameInAnsi(wide);
    if (workingDirectory.empty())
        return;
    if (!OnPortableDrive(wide)) {
        SetForeignFolder(workingDirectory);
        return;
    }
    SetAppDataPath(workingDirectory);
    SetHostExecPath(workingDirectory);
    SetDeviceExecPath(workingDirectory);
    SetDeviceDocumentPath(workingDirectory);
}
