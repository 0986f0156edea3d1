// msgbox_answerer.exe: waits for message boxes of a program, prints each one's
// caption and text ("caption<TAB>text", one line per box, also to --log) and
// answers it. For shell scripts and demos; tests use the library directly.
//
//   msgbox_answerer.exe [--pid N] [--count N] [--timeout MS] [--button ID]
//                       [--hold MS] [--log FILE]
//   msgbox_answerer.exe --click "<window caption>" <control id> [--timeout MS]
//   msgbox_answerer.exe --wait-window "<window caption>" [--timeout MS]
//
// --hold keeps each box open for that long before answering (time for a
// screenshot). --click presses a button of a visible window of any process;
// --wait-window waits until a window with that caption is visible.
// Exit code 0 when every expected box was answered (or the click was made), 1
// on a timeout, 2 on bad arguments.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "MsgBoxAnswerer.h"

namespace {

struct ClickSearch {
    const char* caption;
    HWND found;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM param)
{
    ClickSearch* search = reinterpret_cast<ClickSearch*>(param);
    char text[512] = {0};
    GetWindowTextA(window, text, sizeof(text));
    if (IsWindowVisible(window) && strcmp(text, search->caption) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// controlId 0: only wait for the window.
int Click(const char* caption, int controlId, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        ClickSearch search{caption, nullptr};
        EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
        if (search.found && controlId == 0)
            return 0;
        HWND button = search.found ? GetDlgItem(search.found, controlId) : nullptr;
        if (button) {
            PostMessageA(button, BM_CLICK, 0, 0);
            return 0;
        }
        if (GetTickCount() - start >= timeoutMs)
            return 1;
        Sleep(20);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    DWORD processId = 0;
    int count = 1;
    DWORD timeoutMs = 10000;
    int buttonId = IDOK;
    DWORD holdMs = 0;
    const char* logPath = nullptr;
    const char* clickCaption = nullptr;
    int clickId = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--click" && i + 2 < argc) {
            clickCaption = argv[++i];
            clickId = atoi(argv[++i]);
        } else if (arg == "--wait-window" && hasValue) {
            clickCaption = argv[++i];
            clickId = 0;
        } else if (arg == "--pid" && hasValue)
            processId = strtoul(argv[++i], nullptr, 10);
        else if (arg == "--count" && hasValue)
            count = atoi(argv[++i]);
        else if (arg == "--timeout" && hasValue)
            timeoutMs = strtoul(argv[++i], nullptr, 10);
        else if (arg == "--button" && hasValue)
            buttonId = atoi(argv[++i]);
        else if (arg == "--hold" && hasValue)
            holdMs = strtoul(argv[++i], nullptr, 10);
        else if (arg == "--log" && hasValue)
            logPath = argv[++i];
        else {
            fprintf(stderr, "msgbox_answerer: unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    if (clickCaption)
        return Click(clickCaption, clickId, timeoutMs);

    for (int answered = 0; answered < count; ++answered) {
        testsupport::MessageBoxInfo box;
        if (!testsupport::WaitForMessageBox(processId, timeoutMs, box))
            return 1;
        std::string line = box.caption + "\t" + box.text + "\n";
        fputs(line.c_str(), stdout);
        fflush(stdout);
        if (logPath) {
            if (FILE* log = fopen(logPath, "ab")) {
                fputs(line.c_str(), log);
                fclose(log);
            }
        }
        if (holdMs)
            Sleep(holdMs);
        if (!testsupport::AnswerMessageBox(box, buttonId, timeoutMs))
            return 1;
    }
    return 0;
}
