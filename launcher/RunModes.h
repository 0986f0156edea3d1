#pragma once
// What one start of the launcher does, and from which kind of drive. The
// device type's number is written to the registry ("MVDeviceType"), so the
// values are fixed.

using DeviceType = int;
constexpr DeviceType DeviceNone = 0;        // no switch recognised
constexpr DeviceType DeviceU3 = 1;          // U3 smart drive
constexpr DeviceType DeviceUsb = 2;         // plain USB stick
constexpr DeviceType DeviceMIdentity = 3;   // mIDentity device

using RunAction = int;
constexpr RunAction ActionNone = 0;         // nothing to do
constexpr RunAction ActionHostConfig = 1;   // configure the host
constexpr RunAction ActionHostCleanup = 2;  // clean up the host
constexpr RunAction ActionAppStop = 3;      // save the data back to the drive
constexpr RunAction ActionUpdate = 4;       // copy the program files into a given host folder
