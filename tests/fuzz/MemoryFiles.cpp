#include "MemoryFiles.h"

#include <windows.h>
#include <algorithm>
#include <cstring>

namespace fuzz {

namespace {

using CreateFileAProc = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using ReadFileProc = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using CloseHandleProc = BOOL(WINAPI*)(HANDLE);

CreateFileAProc g_createFile = nullptr;
ReadFileProc g_readFile = nullptr;
CloseHandleProc g_closeHandle = nullptr;

// A value no real handle takes.
HANDLE const kMemoryHandle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FFF0F00));

std::string g_path;
const std::string* g_content = nullptr;
size_t g_offset = 0;
bool g_open = false;

HANDLE WINAPI MemoryCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE pattern)
{
    if (g_content && name && !g_open && _stricmp(name, g_path.c_str()) == 0 && access == GENERIC_READ &&
        disposition == OPEN_EXISTING) {
        g_open = true;
        g_offset = 0;
        return kMemoryHandle;
    }
    return g_createFile(name, access, share, security, disposition, flags, pattern);
}

BOOL WINAPI MemoryReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped)
{
    if (file != kMemoryHandle)
        return g_readFile(file, buffer, count, read, overlapped);
    const size_t left = g_content ? g_content->size() - g_offset : 0;
    const DWORD got = static_cast<DWORD>(std::min<size_t>(left, count));
    if (got)
        memcpy(buffer, g_content->data() + g_offset, got);
    g_offset += got;
    if (read)
        *read = got;
    return TRUE;
}

BOOL WINAPI MemoryCloseHandle(HANDLE handle)
{
    if (handle == kMemoryHandle) {
        g_open = false;
        return TRUE;
    }
    return g_closeHandle(handle);
}

// Points one import of this program at a replacement; returns the original.
void* Redirect(const char* module, const char* function, void* replacement)
{
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress)
        return nullptr;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); import->Name;
         ++import) {
        if (_stricmp(reinterpret_cast<const char*>(base + import->Name), module) != 0 || !import->OriginalFirstThunk)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0)
                continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection))
                return nullptr;
            void* original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
            return original;
        }
    }
    return nullptr;
}

}  // namespace

bool InstallMemoryFiles()
{
    if (g_createFile)
        return true;
    void* create = Redirect("kernel32.dll", "CreateFileA", reinterpret_cast<void*>(MemoryCreateFile));
    void* read = Redirect("kernel32.dll", "ReadFile", reinterpret_cast<void*>(MemoryReadFile));
    void* close = Redirect("kernel32.dll", "CloseHandle", reinterpret_cast<void*>(MemoryCloseHandle));
    g_createFile = reinterpret_cast<CreateFileAProc>(create ? create : reinterpret_cast<void*>(CreateFileA));
    g_readFile = reinterpret_cast<ReadFileProc>(read ? read : reinterpret_cast<void*>(ReadFile));
    g_closeHandle = reinterpret_cast<CloseHandleProc>(close ? close : reinterpret_cast<void*>(CloseHandle));
    return create && read && close;
}

void ServeFromMemory(const std::string& path, const std::string* content)
{
    g_path = path;
    g_content = content;
    g_open = false;
    g_offset = 0;
}

}  // namespace fuzz
