#include "ResourceCounts.h"

#include <cstdio>
#include <vector>

namespace leaks {

namespace {

// The layout of one SystemHandleInformation entry.
struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE handleFlags;
    USHORT handleValue;
    PVOID objectPointer;
    ULONG accessMask;
};

struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
const ULONG kSystemHandleInformation = 16;
const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

long HandlesFromSystemTable()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll)
        return -1;
    auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
    if (!query)
        return -1;
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        ULONG needed = 0;
        LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch && buffer.size() < (64u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0)
            return -1;
        break;
    }
    const HandleTable* table = reinterpret_cast<const HandleTable*>(buffer.data());
    const ULONG self = GetCurrentProcessId();
    long count = 0;
    for (ULONG i = 0; i < table->count; ++i) {
        if (table->entries[i].ownerPid == self)
            ++count;
    }
    return count;
}

long GdiFromHandleTable()
{
    long count = 0;
    for (ULONG_PTR slot = 1; slot < 0x10000; ++slot) {
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0)
            ++count;
    }
    return count;
}

BOOL CALLBACK CountChild(HWND, LPARAM counter)
{
    ++*reinterpret_cast<long*>(counter);
    return TRUE;
}

// The input method's window comes and goes with a thread's first and last window.
bool IsInputMethodWindow(HWND window)
{
    char name[32] = {0};
    GetClassNameA(window, name, sizeof(name));
    return lstrcmpiA(name, "IME") == 0 || lstrcmpiA(name, "MSCTFIME UI") == 0;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM counter)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId() && !IsInputMethodWindow(window)) {
        ++*reinterpret_cast<long*>(counter);
        EnumChildWindows(window, CountChild, counter);
    }
    return TRUE;
}

}  // namespace

long CountProcessHandles()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0)
        return static_cast<long>(count);
    return HandlesFromSystemTable();
}

long CountGdiObjects()
{
    DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (count != 0)
        return static_cast<long>(count);
    return GdiFromHandleTable();
}

long CountUserObjects()
{
    DWORD count = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    if (count != 0)
        return static_cast<long>(count);
    long windows = 0;
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&windows));
    // Message-only windows are not top-level windows for EnumWindows.
    HWND messageOnly = nullptr;
    while ((messageOnly = FindWindowExA(HWND_MESSAGE, messageOnly, nullptr, nullptr)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(messageOnly, &pid);
        if (pid == GetCurrentProcessId())
            ++windows;
    }
    return windows;
}

std::string DescribeGdiObjects()
{
    static const char* const kKinds[] = {"?", "pen", "brush", "dc", "metadc", "palette", "font", "bitmap",
                                         "region", "metafile", "memdc", "extpen", "enhmetadc", "enhmetafile",
                                         "colorspace"};
    long counts[15] = {0};
    for (ULONG_PTR slot = 1; slot < 0x10000; ++slot) {
        const DWORD kind = GetObjectType(reinterpret_cast<HGDIOBJ>(slot));
        if (kind != 0)
            ++counts[kind < 15 ? kind : 0];
    }
    std::string text;
    for (int kind = 0; kind < 15; ++kind) {
        if (counts[kind] == 0)
            continue;
        char part[48];
        snprintf(part, sizeof(part), "%s%s %ld", text.empty() ? "" : ", ", kKinds[kind], counts[kind]);
        text += part;
    }
    return text;
}

ResourceCounts CountResources(CountSources* sources)
{
    ResourceCounts counts;
    DWORD handles = 0;
    const bool handleApi = GetProcessHandleCount(GetCurrentProcess(), &handles) && handles != 0;
    const bool gdiApi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS) != 0;
    const bool userApi = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) != 0;
    counts.handles = CountProcessHandles();
    counts.gdiObjects = CountGdiObjects();
    counts.userObjects = CountUserObjects();
    if (sources) {
        sources->handles = handleApi ? "GetProcessHandleCount" : "system handle table";
        sources->gdiObjects = gdiApi ? "GetGuiResources(GR_GDIOBJECTS)" : "GDI handle table probe";
        sources->userObjects = userApi ? "GetGuiResources(GR_USEROBJECTS)" : "windows of this process";
    }
    return counts;
}

std::string ResourceCounts::ToString() const
{
    char text[128];
    snprintf(text, sizeof(text), "handles %ld, GDI objects %ld, USER objects %ld", handles, gdiObjects, userObjects);
    return text;
}

}  // namespace leaks
