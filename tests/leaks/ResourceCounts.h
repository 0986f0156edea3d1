#pragma once
// Counting what a process holds: kernel handles, GDI objects and USER objects.
// GetProcessHandleCount and GetGuiResources are used where they answer; Wine 8
// answers GetProcessHandleCount with 0 and GetGuiResources with 0 and
// ERROR_CALL_NOT_IMPLEMENTED, so there the counts come from elsewhere:
// - handles: the system's handle table (NtQuerySystemInformation with
//   SystemHandleInformation), entries owned by this process; registry keys,
//   files, events and so on are all server handles there;
// - GDI objects: Wine keeps the GDI handle table in the process, and a handle
//   whose upper word is 0 names a table slot whatever its generation, so
//   GetObjectType on every slot finds each live object (read-only, creates
//   nothing);
// - USER objects: no such probe exists; the windows of this process
//   (top-level ones and all their children, but not the input method's window,
//   which comes and goes with a thread's first window) are counted instead. Cursors,
//   icons and menus are not seen by this fallback.
#include <windows.h>
#include <string>

namespace leaks {

struct ResourceCounts {
    long handles = -1;       // -1: could not be counted
    long gdiObjects = -1;
    long userObjects = -1;
    std::string ToString() const;
};

// Where each count came from, for messages ("GetGuiResources" or the fallback).
struct CountSources {
    const char* handles;
    const char* gdiObjects;
    const char* userObjects;
};

ResourceCounts CountResources(CountSources* sources = nullptr);

long CountProcessHandles();
long CountGdiObjects();
long CountUserObjects();

// The live GDI objects by kind ("bitmap 3, brush 12, ...") where the handle-table probe
// works; empty elsewhere. For failure messages.
std::string DescribeGdiObjects();

}  // namespace leaks
