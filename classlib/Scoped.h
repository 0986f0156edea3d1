#pragma once
// CScoped: the one owner of a Win32 handle. A traits type names the handle kind, its
// empty value and its close call; each kind gets a one-line name below. Move-only, so a
// handle has exactly one owner and is closed on every path.
//
// A predefined registry root (HKEY_CURRENT_USER ...) is never given to an owner: it is
// not ours to close.
#include <windows.h>

template <typename Traits>
class CScoped {
public:
    using Handle = typename Traits::Handle;

    CScoped() = default;
    explicit CScoped(Handle handle) : m_handle(handle) {}
    ~CScoped() { Reset(); }
    CScoped(const CScoped&) = delete;
    CScoped& operator=(const CScoped&) = delete;
    CScoped(CScoped&& other) noexcept : m_handle(other.Release()) {}
    CScoped& operator=(CScoped&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    Handle Get() const { return m_handle; }
    // For Win32 out-parameters: closes what is held, then lends the slot.
    Handle* Out()
    {
        Reset();
        return &m_handle;
    }
    // Gives the handle up without closing it.
    Handle Release()
    {
        Handle handle = m_handle;
        m_handle = Traits::Empty();
        return handle;
    }
    void Reset(Handle handle = Traits::Empty())
    {
        if (m_handle != Traits::Empty())
            Traits::Close(m_handle);
        m_handle = handle;
    }
    explicit operator bool() const { return m_handle != Traits::Empty(); }

private:
    Handle m_handle = Traits::Empty();
};

struct CKeyTraits {
    using Handle = HKEY;
    static HKEY Empty() { return nullptr; }
    static void Close(HKEY key) { RegCloseKey(key); }
};
struct CFindTraits {
    using Handle = HANDLE;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE find) { FindClose(find); }
};
// Files and devices: CreateFile reports failure as INVALID_HANDLE_VALUE.
struct CFileTraits {
    using Handle = HANDLE;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE file) { CloseHandle(file); }
};
// Processes, threads, events: failure is nullptr.
struct CKernelObjectTraits {
    using Handle = HANDLE;
    static HANDLE Empty() { return nullptr; }
    static void Close(HANDLE object) { CloseHandle(object); }
};
struct CModuleTraits {
    using Handle = HMODULE;
    static HMODULE Empty() { return nullptr; }
    static void Close(HMODULE module) { FreeLibrary(module); }
};
struct CGdiObjectTraits {
    using Handle = HGDIOBJ;
    static HGDIOBJ Empty() { return nullptr; }
    static void Close(HGDIOBJ object) { DeleteObject(object); }
};
// A memory DC made with CreateCompatibleDC (a window's DC is released, not deleted).
struct CMemoryDCTraits {
    using Handle = HDC;
    static HDC Empty() { return nullptr; }
    static void Close(HDC dc) { DeleteDC(dc); }
};

using CScopedKey = CScoped<CKeyTraits>;
using CScopedFind = CScoped<CFindTraits>;
using CScopedFile = CScoped<CFileTraits>;
using CScopedKernelObject = CScoped<CKernelObjectTraits>;
using CScopedModule = CScoped<CModuleTraits>;
using CScopedGdiObject = CScoped<CGdiObjectTraits>;
using CScopedMemoryDC = CScoped<CMemoryDCTraits>;
