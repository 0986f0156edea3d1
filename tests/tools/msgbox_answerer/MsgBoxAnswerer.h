#pragma once
// Finds, reads and answers the message boxes of another program, the way a
// user in front of the screen would: by looking at the visible windows.
// Usable in-process by tests (link orb_msgbox_answerer) and from the shell
// through msgbox_answerer.exe.
#include <windows.h>
#include <string>
#include <vector>

namespace testsupport {

struct MessageBoxInfo {
    HWND window = nullptr;
    DWORD processId = 0;
    std::string caption;
    std::string text;           // the box's message text
};

// Visible top-level message boxes (dialog class with the box's text static and
// no edit field) of processId, or of every process when processId is 0.
std::vector<MessageBoxInfo> FindMessageBoxes(DWORD processId);

// Waits up to timeoutMs for a message box of processId. True and box filled
// when one appeared; box untouched otherwise.
bool WaitForMessageBox(DWORD processId, DWORD timeoutMs, MessageBoxInfo& box);

// Presses buttonId (IDOK, IDCANCEL, ...) and waits up to timeoutMs for the box
// to go away. True when it went.
bool AnswerMessageBox(const MessageBoxInfo& box, int buttonId, DWORD timeoutMs);

// Visible top-level window of processId with the given class and caption
// (nullptr: any caption), or nullptr.
HWND FindTopLevelWindow(DWORD processId, const char* className, const char* caption);

}  // namespace testsupport
