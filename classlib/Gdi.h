#pragma once
// Device contexts and GDI objects, each with one owner that releases it.
//
// CBrush, CBitmap: own their object and delete it in the destructor.
// CDC: owns a memory context it created (CreateCompatibleDC) and deletes it;
//      a context taken with Attach is borrowed and only forgotten.
// CPaintDC: BeginPaint/EndPaint around its life.  CClientDC: GetDC/ReleaseDC.
#include <windows.h>

#include "classlib/String.h"

class CWnd;
class CDC;

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    ~CBrush() { DeleteObject(); }
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;

    BOOL CreateSolidBrush(COLORREF color);   // FALSE when one is held already or creation failed
    BOOL DeleteObject();
    HBRUSH GetSafeHandle() const { return m_hObject; }
    operator HBRUSH() const { return m_hObject; }

private:
    HBRUSH m_hObject = nullptr;
};

class CBitmap {
public:
    CBitmap() = default;
    ~CBitmap() { DeleteObject(); }
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL LoadBitmap(UINT resourceId);   // from the program's resources
    BOOL DeleteObject();
    BOOL GetBitmap(BITMAP* info) const;
    HBITMAP GetSafeHandle() const { return m_hObject; }
    operator HBITMAP() const { return m_hObject; }

private:
    HBITMAP m_hObject = nullptr;
};

class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory context compatible with dc (nullptr: the screen); owned.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    // Borrows a context: it is never deleted through this object.
    BOOL Attach(HDC dc);
    HDC Detach();

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    // Selects the object and returns the one it replaced, for putting back.
    HGDIOBJ SelectObject(HGDIOBJ object) { return m_hDC ? ::SelectObject(m_hDC, object) : nullptr; }
    HGDIOBJ SelectObject(CBitmap* bitmap) { return SelectObject(static_cast<HGDIOBJ>(bitmap->GetSafeHandle())); }

    int GetClipBox(RECT* rect) const;
    void FillRect(const RECT* rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush->GetSafeHandle()); }
    void FillSolidRect(const RECT* rect, COLORREF color);
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int DrawText(const CString& text, RECT* rect, UINT format);
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop);
    POINT SetWindowOrg(int x, int y);
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

protected:
    HDC m_hDC = nullptr;          // the output context
    bool m_owned = false;         // m_hDC was created here and is deleted here
};

// The context of one WM_PAINT: valid between BeginPaint and EndPaint.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps = {};

private:
    HWND m_hWnd;
};

// The client-area context of a window, outside painting.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;

private:
    HWND m_hWnd;
};
