#include "MsgBoxAnswerer.h"

namespace testsupport {
namespace {

const char kDialogClass[] = "#32770";
// The message text static: 0xFFFF on Windows and newer Wine, 100 on older Wine.
const int kTextIds[] = {0xFFFF, 100};

std::string WindowText(HWND window)
{
    char buffer[4096] = {0};
    GetWindowTextA(window, buffer, sizeof(buffer));
    return buffer;
}

std::string ClassOf(HWND window)
{
    char buffer[256] = {0};
    GetClassNameA(window, buffer, sizeof(buffer));
    return buffer;
}

bool HasEditChild(HWND window)
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (lstrcmpiA(ClassOf(child).c_str(), "Edit") == 0)
            return true;
    }
    return false;
}

bool ReadBox(HWND window, MessageBoxInfo& box)
{
    if (ClassOf(window) != kDialogClass || !IsWindowVisible(window) || HasEditChild(window))
        return false;
    for (int id : kTextIds) {
        HWND text = GetDlgItem(window, id);
        if (text && lstrcmpiA(ClassOf(text).c_str(), "Static") == 0) {
            box.window = window;
            GetWindowThreadProcessId(window, &box.processId);
            box.caption = WindowText(window);
            box.text = WindowText(text);
            return true;
        }
    }
    return false;
}

struct Search {
    DWORD processId;
    std::vector<MessageBoxInfo> boxes;
};

BOOL CALLBACK CollectBox(HWND window, LPARAM param)
{
    Search* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (search->processId != 0 && owner != search->processId)
        return TRUE;
    MessageBoxInfo box;
    if (ReadBox(window, box))
        search->boxes.push_back(box);
    return TRUE;
}

struct WindowSearch {
    DWORD processId;
    const char* className;
    const char* caption;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window))
        return TRUE;
    if (search->className && ClassOf(window) != search->className)
        return TRUE;
    if (search->caption && WindowText(window) != search->caption)
        return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

std::vector<MessageBoxInfo> FindMessageBoxes(DWORD processId)
{
    Search search{processId, {}};
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&search));
    return search.boxes;
}

bool WaitForMessageBox(DWORD processId, DWORD timeoutMs, MessageBoxInfo& box)
{
    const DWORD start = GetTickCount();
    for (;;) {
        std::vector<MessageBoxInfo> boxes = FindMessageBoxes(processId);
        if (!boxes.empty()) {
            box = boxes.front();
            return true;
        }
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
}

bool AnswerMessageBox(const MessageBoxInfo& box, int buttonId, DWORD timeoutMs)
{
    if (!IsWindow(box.window))
        return true;
    PostMessageA(box.window, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
    const DWORD start = GetTickCount();
    while (IsWindow(box.window) && IsWindowVisible(box.window)) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

HWND FindTopLevelWindow(DWORD processId, const char* className, const char* caption)
{
    WindowSearch search{processId, className, caption, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace testsupport
