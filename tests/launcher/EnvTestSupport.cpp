#include "EnvTestSupport.h"

#include <vector>

namespace launchertest {

CScopedEnvironment::~CScopedEnvironment()
{
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
        SetEnvironmentVariableA(it->name.c_str(), it->wasSet ? it->value.c_str() : nullptr);
}

void CScopedEnvironment::Remember(const char* name)
{
    std::vector<char> buffer(32768);
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    const bool wasSet = length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    m_saved.push_back({name, wasSet, std::string(buffer.data(), length < buffer.size() ? length : 0)});
}

void CScopedEnvironment::Set(const char* name, const std::string& value)
{
    Remember(name);
    SetEnvironmentVariableA(name, value.c_str());
}

void CScopedEnvironment::Unset(const char* name)
{
    Remember(name);
    SetEnvironmentVariableA(name, nullptr);
}

void ApplyU3Paths(CScopedEnvironment& environment, const U3Paths& paths)
{
    const struct { const char* name; const char* value; } variables[] = {
        {"U3_APP_DATA_PATH", paths.appData},
        {"U3_HOST_EXEC_PATH", paths.hostExec},
        {"U3_DEVICE_EXEC_PATH", paths.deviceExec},
        {"U3_DEVICE_DOCUMENT_PATH", paths.deviceDocument},
    };
    for (const auto& variable : variables) {
        if (variable.value)
            environment.Set(variable.name, variable.value);
        else
            environment.Unset(variable.name);
    }
}

CScopedWorkingDirectory::CScopedWorkingDirectory(const std::string& folder)
{
    char buffer[MAX_PATH + 1] = {0};
    DWORD length = GetCurrentDirectoryA(sizeof(buffer), buffer);
    if (length > 0 && length < sizeof(buffer))
        m_previous.assign(buffer, length);
    m_changed = SetCurrentDirectoryA(folder.c_str()) != FALSE;
}

CScopedWorkingDirectory::~CScopedWorkingDirectory()
{
    if (m_changed && !m_previous.empty())
        SetCurrentDirectoryA(m_previous.c_str());
}

}  // namespace launchertest
