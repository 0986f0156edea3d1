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
    // Closes what is held and takes the given handle. Given the handle it holds
    // already, it keeps it open (closing it would leave a closed handle held).
    void Reset(Handle handle = Traits::Empty())
    {
        if (m_handle != Traits::Empty() && m_handle != handle)
            Traits::Close(m_handle);
        m_handle = handle;
    }
    // Closes the handle now, for a caller whose result includes the close, and
    // gives the close call's status (a LONG for keys, a BOOL for the rest); the
    // owner is empty afterwards. An empty owner calls nothing and gives
    // Traits::NotOpen() (ERROR_INVALID_HANDLE, FALSE).
    typename Traits::Status Close()
    {
        if (m_handle == Traits::Empty())
            return Traits::NotOpen();
        return Traits::Close(Release());
    }
    explicit operator bool() const { return m_handle != Traits::Empty(); }

private:
    Handle m_handle = Traits::Empty();
};

struct CKeyTraits {
    using Handle = HKEY;
    using Status = LONG;
    static HKEY Empty() { return nullptr; }
    static LONG Close(HKEY key) { return RegCloseKey(key); }
    static LONG NotOpen() { return ERROR_INVALID_HANDLE; }
};
struct CFindTraits {
    using Handle = HANDLE;
    using Status = BOOL;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static BOOL Close(HANDLE find) { return FindClose(find); }
    static BOOL NotOpen() { return FALSE; }
};
// Files and devices: CreateFile reports failure as INVALID_HANDLE_VALUE.
struct CFileTraits {
    using Handle = HANDLE;
    using Status = BOOL;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static BOOL Close(HANDLE file) { return CloseHandle(file); }
    static BOOL NotOpen() { return FALSE; }
};
// Processes, threads, events: failure is nullptr.
struct CKernelObjectTraits {
    using Handle = HANDLE;
    using Status = BOOL;
    static HANDLE Empty() { return nullptr; }
    static BOOL Close(HANDLE object) { return CloseHandle(object); }
    static BOOL NotOpen() { return FALSE; }
};

using CScopedKey = CScoped<CKeyTraits>;
using CScopedFind = CScoped<CFindTraits>;
using CScopedFile = CScoped<CFileTraits>;
using CScopedKernelObject = CScoped<CKernelObjectTraits>;
