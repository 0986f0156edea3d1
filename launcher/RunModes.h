#pragma once
// What one start of the launcher does, and from which kind of drive. The
// device type's number is written to the registry ("MVDeviceType"), so the
// numbers are fixed; the application object's accessors take and give them.

enum class DeviceType : int {
    DeviceNone = 0,        // no switch recognised
    DeviceU3 = 1,          // U3 smart drive
    DeviceUsb = 2,         // plain USB stick
    DeviceMIdentity = 3,   // mIDentity device
};

enum class RunAction : int {
    ActionNone = 0,         // nothing to do
    ActionHostConfig = 1,   // configure the host
    ActionHostCleanup = 2,  // clean up the host
    ActionAppStop = 3,      // save the data back to the drive
    ActionUpdate = 4,       // copy the program files into a given host folder
};
