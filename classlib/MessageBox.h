#pragma once
// Message boxes of the class layer. Every box the programs show goes through
// ShowMessageBox, so that a test can answer boxes in-process through a hook.
#include <windows.h>

// Shows a modal box owned by the application's main window, captioned with the
// application's name. Returns the button pressed (IDOK, ...).
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);

// The one path to MessageBoxA: the hook answers instead when one is set.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Test seam: when set, the hook is called instead of showing a box and its
// result is returned. Returns the previous hook. Never set in the programs.
using MessageBoxHook = int (*)(HWND owner, const char* text, const char* caption, UINT type);
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
