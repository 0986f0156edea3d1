#pragma once
// The locks a run holds for its whole length: one per drive and data folder (no
// two runs on the same drive's files), and one per Windows user of the PC (the
// settings key and the host record below HKEY_CURRENT_USER are shared by every
// drive that user plugs in). Taken in that order, always; released together.
#include <string>

#include "classlib/Scoped.h"

class CRunLock {
public:
    enum class Result {
        Taken,          // both held
        TakenAbandoned, // held, but a run before ended without letting go: recovery first
        DriveBusy,      // another run on this drive kept it past the wait
        UserBusy,       // another drive's run of this user kept it past the wait
        Unavailable,    // a lock could not be made at all
    };

    CRunLock() = default;
    ~CRunLock() { Release(); }
    CRunLock(const CRunLock&) = delete;
    CRunLock& operator=(const CRunLock&) = delete;

    // Takes both locks, waiting at most waitMs for each. Anything but Taken or
    // TakenAbandoned leaves nothing held, and the run must touch nothing.
    Result Take(const std::string& driveId, unsigned long waitMs);
    void Release();
    bool Held() const { return m_driveHeld && m_userHeld; }

    // The drive lock's name for a drive identity (seen by every session of the PC).
    static std::string DriveLockName(const std::string& driveId);

private:
    CScopedKernelObject m_drive;
    CScopedKernelObject m_user;
    bool m_driveHeld = false;
    bool m_userHeld = false;
};
