#include "ScreenTestSupport.h"

#include <commctrl.h>

#include <cstdio>

namespace screentest {

void InitControls()
{
    static bool done = false;
    if (done)
        return;
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    done = true;
}

void PumpMessages()
{
    MSG message;
    for (int round = 0; round < 3; ++round) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    }
}

std::vector<COLORREF> ReadRow(HWND window, int y)
{
    RECT client;
    GetClientRect(window, &client);
    std::vector<COLORREF> row;
    HDC dc = GetDC(window);
    if (!dc)
        return row;
    for (int x = 0; x < client.right; ++x)
        row.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return row;
}

COLORREF ReadPixel(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    if (!dc)
        return CLR_INVALID;
    COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

std::string Describe(COLORREF color)
{
    char text[48];
    std::snprintf(text, sizeof text, "RGB(%u,%u,%u)", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

namespace {
const char kHostClass[] = "ProgressTestHost";
}

CProgressHost::CProgressHost(int width, int height, DWORD extraStyle)
{
    InitControls();
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kHostClass;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        registered = RegisterClassA(&wc) != 0;
    }
    m_host = CreateWindowExA(0, kHostClass, "", WS_POPUP | WS_VISIBLE, 20, 500, width, height,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (m_host)
        m_bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | extraStyle, 0, 0, width, height,
                                m_host, reinterpret_cast<HMENU>(1000), GetModuleHandleA(nullptr), nullptr);
    PumpMessages();
}

CProgressHost::~CProgressHost()
{
    if (m_host)
        DestroyWindow(m_host);
    PumpMessages();
}

std::string TextOf(HWND window)
{
    char text[256] = {0};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ClassOf(HWND window)
{
    char name[64] = {0};
    GetClassNameA(window, name, sizeof name);
    return name;
}

}  // namespace screentest
