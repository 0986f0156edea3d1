#pragma once
// Support for tests that look at real windows on the (Xvfb) screen.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace screentest {

// Registers the common controls once.
void InitControls();

// Dispatches every waiting message of this thread, a few rounds, so that
// pending paints reach the windows.
void PumpMessages();

// The colours of one row of a window's client area, read from the screen.
std::vector<COLORREF> ReadRow(HWND window, int y);
COLORREF ReadPixel(HWND window, int x, int y);

std::string Describe(COLORREF color);

// A window's text and class name ("" when there is none).
std::string TextOf(HWND window);
std::string ClassOf(HWND window);

// A top-level popup window holding one plain progress control (id 1000) of the
// given client size, destroyed with the object.
class CProgressHost {
public:
    CProgressHost(int width, int height, DWORD extraStyle = PBS_SMOOTH);
    ~CProgressHost();
    CProgressHost(const CProgressHost&) = delete;
    CProgressHost& operator=(const CProgressHost&) = delete;
    HWND Host() const { return m_host; }
    HWND Bar() const { return m_bar; }

private:
    HWND m_host = nullptr;
    HWND m_bar = nullptr;
};

}  // namespace screentest
