#include "launcher/CustomerBoxes.h"

#include <cstdio>

#include "launcher/OrbwusbNames.h"

namespace customerboxes {

namespace {

std::string Formatted(const char* format, const std::string& text)
{
    std::vector<char> buffer(std::char_traits<char>::length(format) + text.size() + 1);
    std::snprintf(buffer.data(), buffer.size(), format, text.c_str());
    return buffer.data();
}

// The names of one group, at most kMaxNamesInBox, the rest counted.
void AppendNames(std::string& text, const std::vector<std::string>& names)
{
    unsigned shown = 0;
    for (const std::string& name : names) {
        if (shown == orbnames::kMaxNamesInBox)
            break;
        text += "\n  " + name;
        ++shown;
    }
    if (names.size() > shown) {
        char more[64];
        std::snprintf(more, sizeof(more), orbnames::kMessageMoreNames, static_cast<unsigned>(names.size() - shown));
        text += std::string("\n") + more;
    }
}

bool IsFullError(DWORD error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// What Windows says of a device that went away under an open handle or a path.
bool IsGoneError(DWORD error)
{
    return error == ERROR_NOT_READY || error == ERROR_DEV_NOT_EXIST || error == ERROR_DEVICE_NOT_CONNECTED ||
           error == ERROR_INVALID_DRIVE || error == ERROR_BAD_UNIT || error == ERROR_FILE_INVALID ||
           error == ERROR_DEVICE_REMOVED;
}

}  // namespace

std::string WindowsErrorText(DWORD error)
{
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length && buffer ? std::string(buffer, length) : std::string();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::string SizeText(unsigned long long bytes)
{
    char text[64];
    if (bytes < 1024) {
        std::snprintf(text, sizeof(text), "%llu Bytes", bytes);
        return text;
    }
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    int unit = 0;
    unsigned long long size = 1024;
    while (unit < 3 && bytes >= size * 1024) {
        size *= 1024;
        ++unit;
    }
    // Kilobytes whole, the larger units with one decimal, rounded up: a size
    // that is missing must not read smaller than it is.
    if (unit == 0) {
        std::snprintf(text, sizeof(text), "%llu KB", (bytes + 1023) / 1024);
    } else {
        const unsigned long long tenths = (bytes * 10 + size - 1) / size;
        std::snprintf(text, sizeof(text), "%llu,%llu %s", tenths / 10, tenths % 10, units[unit]);
    }
    return text;
}

std::string CopyFailuresText(const std::vector<CFileFailure>& failures, bool mainMissing)
{
    std::vector<std::string> missing, notCopied;
    for (const CFileFailure& failure : failures) {
        if (failure.missingOnDrive) {
            missing.push_back(failure.name);
        } else {
            const std::string why = WindowsErrorText(failure.error);
            notCopied.push_back(failure.name + (why.empty() ? std::string() : " (" + why + ")"));
        }
    }
    std::string text = orbnames::kMessageCopyFailed;
    if (!missing.empty()) {
        text += std::string("\n") + orbnames::kMessageFilesMissingOnDrive;
        AppendNames(text, missing);
    }
    if (!notCopied.empty()) {
        text += std::string("\n") + orbnames::kMessageFilesNotCopied;
        AppendNames(text, notCopied);
    }
    text += std::string("\n") + (mainMissing ? orbnames::kMessageAppCannotStart : orbnames::kMessageAppStartsIncomplete);
    if (!missing.empty())
        text += std::string("\n") + orbnames::kMessageDriveIncompleteAdvice;
    if (!notCopied.empty())
        text += std::string("\n") + orbnames::kMessageCopyToHostAdvice;
    return text;
}

std::string DataSourcesText(const std::vector<std::string>& names)
{
    std::string text = orbnames::kMessageDataSourcesFailed;
    AppendNames(text, names);
    return text + "\n" + orbnames::kMessageDataSourcesAdvice;
}

CSaveFailure ClassifySaveFailure(DWORD error, const CDriveState& drive)
{
    CSaveFailure failure;
    failure.failed = true;
    failure.error = error;
    const bool lacksSpace = drive.freeKnown && drive.neededBytes > drive.freeBytes;
    // A new file refused in the drive's own folder: on a stick's file system,
    // which keeps no access rights, only a write-protected drive does that.
    const bool refused = drive.probeError == ERROR_WRITE_PROTECT || drive.probeError == ERROR_ACCESS_DENIED;
    if (!drive.reachable || IsGoneError(error) || IsGoneError(drive.probeError)) {
        failure.cause = SaveCause::DriveGone;
    } else if (error == ERROR_WRITE_PROTECT || drive.readOnlyVolume || refused) {
        failure.cause = SaveCause::WriteProtected;
    } else if (IsFullError(error) || lacksSpace || IsFullError(drive.probeError)) {
        failure.cause = SaveCause::DriveFull;
        failure.missingBytes = lacksSpace ? drive.neededBytes - drive.freeBytes : 0;
    } else {
        failure.cause = SaveCause::Other;
        // The probe's error is the drive's own now; the failing call's is kept otherwise.
        if (drive.probeError)
            failure.error = drive.probeError;
    }
    return failure;
}

CDriveState ReadDriveState(const std::string& dataPath, unsigned long long neededBytes)
{
    CDriveState state;
    state.neededBytes = neededBytes;
    char root[MAX_PATH] = {0};
    if (dataPath.empty() || !GetVolumePathNameA(dataPath.c_str(), root, sizeof(root))) {
        state.reachable = false;
        return state;
    }
    DWORD flags = 0;
    if (!GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
        GetFileAttributesA(dataPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        state.reachable = false;
        return state;
    }
    state.readOnlyVolume = (flags & FILE_READ_ONLY_VOLUME) != 0;
    ULARGE_INTEGER available = {};
    if (GetDiskFreeSpaceExA(dataPath.c_str(), &available, nullptr, nullptr)) {
        state.freeKnown = true;
        state.freeBytes = available.QuadPart;
    }
    char name[64];
    std::snprintf(name, sizeof(name), "\\orbprobe%lu.tmp", GetCurrentProcessId());
    HANDLE probe = CreateFileA((dataPath + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        state.probeError = GetLastError();
        return state;
    }
    const std::vector<char> zeros(kProbeBytes, 0);
    DWORD written = 0;
    if (!WriteFile(probe, zeros.data(), kProbeBytes, &written, nullptr) || written != kProbeBytes ||
        !FlushFileBuffers(probe))
        state.probeError = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
    CloseHandle(probe);
    return state;
}

std::string SaveFailureText(bool settingsFailed, bool kernelFailed, const CSaveFailure& cause)
{
    std::string text = settingsFailed && kernelFailed ? orbnames::kMessageSaveFailedBoth
                       : kernelFailed                 ? orbnames::kMessageSaveFailedKernel
                                                      : orbnames::kMessageSaveFailedSettings;
    text += "\n";
    switch (cause.cause) {
    case SaveCause::DriveFull:
        text += cause.missingBytes ? Formatted(orbnames::kMessageSaveCauseFull, SizeText(cause.missingBytes))
                                   : std::string(orbnames::kMessageSaveCauseFullUnknown);
        break;
    case SaveCause::WriteProtected:
        text += orbnames::kMessageSaveCauseWriteProtected;
        break;
    case SaveCause::DriveGone:
        text += orbnames::kMessageSaveCauseGone;
        break;
    case SaveCause::KeptKindFull:
        // A retry would meet the same nine files: nothing is promised of it.
        return text + Formatted(orbnames::kMessageSaveCauseKeptFull, cause.dataFolder) + "\n" +
               orbnames::kMessageSaveStaysOnHost;
    case SaveCause::Other: {
        const std::string words = WindowsErrorText(cause.error);
        char line[512];
        std::snprintf(line, sizeof(line), orbnames::kMessageSaveCauseOther,
                      words.empty() ? "?" : words.c_str(), static_cast<unsigned long>(cause.error));
        text += line;
        break;
    }
    }
    return text + "\n" + orbnames::kMessageSaveRetried;
}

}  // namespace customerboxes
