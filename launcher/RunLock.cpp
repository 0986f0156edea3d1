#include "launcher/RunLock.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

unsigned long long Hash(const std::string& text)
{
    unsigned long long hash = 1469598103934665603ULL;   // FNV-1a
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The global name first; without a global namespace for this user, the session's own.
HANDLE OpenMutex(const std::string& globalName)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, globalName.c_str());
    if (!mutex)
        mutex = CreateMutexA(nullptr, FALSE, globalName.substr(std::strlen("Global\\")).c_str());
    return mutex;
}

enum class Wait { Taken, Abandoned, Busy };

Wait WaitFor(HANDLE mutex, unsigned long waitMs)
{
    switch (WaitForSingleObject(mutex, waitMs)) {
    case WAIT_OBJECT_0: return Wait::Taken;
    case WAIT_ABANDONED: return Wait::Abandoned;
    default: return Wait::Busy;
    }
}

std::string UserLockName()
{
    char user[256] = {0};
    DWORD length = sizeof(user);
    const std::string name = GetUserNameA(user, &length) ? std::string(user) : std::string();
    char text[64];
    std::snprintf(text, sizeof(text), "Global\\OrbanaMobileUser.%016llx", Hash(name));
    return text;
}

}  // namespace

std::string CRunLock::DriveLockName(const std::string& driveId)
{
    char name[64];
    std::snprintf(name, sizeof(name), "Global\\OrbanaMobileRun.%016llx", Hash(driveId));
    return name;
}

CRunLock::Result CRunLock::Take(const std::string& driveId, unsigned long waitMs)
{
    Release();
    m_drive.Reset(OpenMutex(DriveLockName(driveId)));
    m_user.Reset(OpenMutex(UserLockName()));
    if (!m_drive || !m_user) {
        Release();
        return Result::Unavailable;
    }
    const Wait drive = WaitFor(m_drive.Get(), waitMs);
    if (drive == Wait::Busy) {
        Release();
        return Result::DriveBusy;
    }
    m_driveHeld = true;
    const Wait user = WaitFor(m_user.Get(), waitMs);
    if (user == Wait::Busy) {
        Release();
        return Result::UserBusy;
    }
    m_userHeld = true;
    return drive == Wait::Abandoned || user == Wait::Abandoned ? Result::TakenAbandoned : Result::Taken;
}

void CRunLock::Release()
{
    // The user's lock first: the reverse of the order they were taken in.
    if (m_userHeld)
        ReleaseMutex(m_user.Get());
    if (m_driveHeld)
        ReleaseMutex(m_drive.Get());
    m_userHeld = false;
    m_driveHeld = false;
    m_user.Reset();
    m_drive.Reset();
}
