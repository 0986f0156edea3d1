#include "launcher/AppEnvironment.h"

#include "launcher/OrbwusbNames.h"

#include <windows.h>
#include <direct.h>

#include <vector>

namespace {

// The value of a process environment variable, or "" when it is not set.
// Read through the system rather than the run-time's copy, so that changes
// made with SetEnvironmentVariableA after start-up are seen too.
std::string ReadEnvironmentVariable(const char* name)
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size())
            return std::string(buffer.data(), length);
        buffer.resize(length);   // too small: length is the size needed, with the zero
    }
}

}  // namespace

CU3Environment::CU3Environment()
{
    InitPaths();
}

void CU3Environment::InitPaths()
{
    SetAppDataPath(ReadEnvironmentVariable(orbnames::kEnvU3AppDataPath));
    SetHostExecPath(ReadEnvironmentVariable(orbnames::kEnvU3HostExecPath));
    SetDeviceExecPath(ReadEnvironmentVariable(orbnames::kEnvU3DeviceExecPath));
    SetDeviceDocumentPath(ReadEnvironmentVariable(orbnames::kEnvU3DeviceDocumentPath));
}

CUsbEnvironment::CUsbEnvironment()
{
    InitPaths();
}

void CUsbEnvironment::InitPaths()
{
    char buffer[MAX_PATH] = {0};
    if (!_getcwd(buffer, sizeof(buffer)))
        return;   // no working directory: the paths stay empty
    const std::string workingDirectory = buffer;
    SetAppDataPath(workingDirectory);
    SetHostExecPath(workingDirectory);
    SetDeviceExecPath(workingDirectory);
    SetDeviceDocumentPath(workingDirectory);
}
