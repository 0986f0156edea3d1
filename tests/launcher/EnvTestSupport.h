#pragma once
// Sets process environment variables and the working directory for one test
// and puts the previous state back afterwards.
#include <windows.h>

#include <string>
#include <vector>

namespace launchertest {

class CScopedEnvironment {
public:
    CScopedEnvironment() = default;
    ~CScopedEnvironment();
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

    void Set(const char* name, const std::string& value);
    void Unset(const char* name);

private:
    void Remember(const char* name);
    struct Saved { std::string name; bool wasSet; std::string value; };
    std::vector<Saved> m_saved;
};

// Unsets all four U3 variables for the scope, then sets the given ones.
struct U3Paths { const char* appData; const char* hostExec; const char* deviceExec; const char* deviceDocument; };
void ApplyU3Paths(CScopedEnvironment& environment, const U3Paths& paths);   // nullptr: unset

class CScopedWorkingDirectory {
public:
    explicit CScopedWorkingDirectory(const std::string& folder);   // changes to folder
    ~CScopedWorkingDirectory();
    CScopedWorkingDirectory(const CScopedWorkingDirectory&) = delete;
    CScopedWorkingDirectory& operator=(const CScopedWorkingDirectory&) = delete;
    bool Changed() const { return m_changed; }

private:
    std::string m_previous;
    bool m_changed = false;
};

}  // namespace launchertest
