#include "LoksetProcess.h"

#include <cstdio>
#include <vector>

#include "MsgBoxAnswerer.h"
#include "common/TestSupport.h"
#include "common/ProgramsUnderTest.h"

namespace testsupport {

const char CLoksetProcess::kDialogCaption[] = "Orbana Software Setup";

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return condition();
        Sleep(10);
    }
}

bool ReadHkcuString(const char* subKey, const char* valueName, std::string& text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    char buffer[1024] = {0};
    DWORD size = sizeof(buffer) - 1;
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    text = buffer;
    return true;
}

void DeleteHkcuValue(const char* subKey, const char* valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, valueName);
    RegCloseKey(key);
}

CLoksetProcess::~CLoksetProcess()
{
    m_process.Terminate(1, 5000);
}

bool CLoksetProcess::Start(const std::string& args)
{
    return m_process.Start({ProgramUnderTest(LOKSET_EXE), args, std::string(), {}});
}

HWND CLoksetProcess::WaitForDialog(DWORD timeoutMs)
{
    WaitUntil([&] {
        m_dialog = FindTopLevelWindow(ProcessId(), "#32770", kDialogCaption);
        return m_dialog != nullptr;
    }, timeoutMs);
    return m_dialog;
}

bool CLoksetProcess::WaitForExit(DWORD timeoutMs)
{
    return m_process.Wait(timeoutMs);
}

HWND CLoksetProcess::Field() const { return Control(1001); }

HWND CLoksetProcess::Focus() const
{
    if (!m_dialog)
        return nullptr;
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    const DWORD thread = GetWindowThreadProcessId(m_dialog, nullptr);
    if (!GetGUIThreadInfo(thread, &info))
        return nullptr;
    // Only the desktop in front and the dialog usable (no box of its own open).
    if (!info.hwndActive && GetForegroundWindow() == GetDesktopWindow() && IsWindowVisible(m_dialog) &&
        IsWindowEnabled(m_dialog)) {
        std::fprintf(stderr, "note: the dialog had lost the foreground to the desktop; activated again\n");
        SetForegroundWindow(m_dialog);
        // The activation reaches lokset's thread as a message of its own.
        WaitUntil([&] { return GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr; }, 2000);
    }
    return info.hwndFocus;
}

void CLoksetProcess::Type(const std::string& text)
{
    HWND target = Focus();
    for (char ch : text)
        SendMessageA(target, WM_CHAR, static_cast<unsigned char>(ch), 1);
}

void CLoksetProcess::PressKey(UINT virtualKey)
{
    HWND target = Focus();
    UINT scan = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
    PostMessageA(target, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
    PostMessageA(target, WM_KEYUP, virtualKey, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

void CLoksetProcess::Click(int id)
{
    // Posted: the click may open a modal message box, which a sent message
    // would wait for.
    PostMessageA(Control(id), BM_CLICK, 0, 0);
}

std::string CLoksetProcess::FieldText() const
{
    char buffer[256] = {0};
    SendMessageA(Field(), WM_GETTEXT, sizeof(buffer), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

void CLoksetProcess::FieldSelection(DWORD& start, DWORD& end) const
{
    DWORD packed = static_cast<DWORD>(SendMessageA(Field(), EM_GETSEL, 0, 0));
    start = LOWORD(packed);
    end = HIWORD(packed);
}

}  // namespace testsupport
