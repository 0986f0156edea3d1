#pragma once
// Drives a running lokset.exe the way a user would: finds its dialog on the
// screen, types into the bank-code field, presses keys and buttons, and reads
// what the windows show.
#include <windows.h>
#include <functional>
#include <string>

#include "common/ProcessRun.h"

namespace testsupport {

// Polls until the condition holds or timeoutMs passed; returns the last answer.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

// REG_SZ value under HKCU; false (text untouched) when absent or of another type.
bool ReadHkcuString(const char* subKey, const char* valueName, std::string& text);
void DeleteHkcuValue(const char* subKey, const char* valueName);

class CLoksetProcess {
public:
    static const char kDialogCaption[];

    CLoksetProcess() = default;
    ~CLoksetProcess();      // ends a process still running: a failed test leaves nothing behind
    CLoksetProcess(const CLoksetProcess&) = delete;
    CLoksetProcess& operator=(const CLoksetProcess&) = delete;

    // Starts lokset.exe with the argument tail (nothing when empty).
    bool Start(const std::string& args);
    // Waits for the bank-code dialog; nullptr on timeout.
    HWND WaitForDialog(DWORD timeoutMs = 10000);
    // True once the process has ended.
    bool WaitForExit(DWORD timeoutMs = 10000);
    DWORD ProcessId() const { return m_process.Id(); }
    // Its exit code: STILL_ACTIVE while it runs.
    DWORD ExitCode() const { return m_process.ExitCode(); }

    HWND Dialog() const { return m_dialog; }
    HWND Control(int id) const { return m_dialog ? GetDlgItem(m_dialog, id) : nullptr; }
    HWND Field() const;
    // The window that has the keyboard focus in lokset's thread. Without a
    // window manager, a focus event the X server sends late, after a message
    // box closed, can hand the foreground to the desktop and leave no window
    // of lokset active; the dialog is then activated again, as a user's click
    // would, which gives the focus back to the control that had it.
    HWND Focus() const;

    // Types characters into the focused window, one WM_CHAR each, as the
    // keyboard would deliver them.
    void Type(const std::string& text);
    // Posts a key press (down and up) to the focused window, through the
    // dialog's own message loop.
    void PressKey(UINT virtualKey);
    // Clicks a button of the dialog.
    void Click(int id);

    std::string FieldText() const;
    // The field's selection as (start, end).
    void FieldSelection(DWORD& start, DWORD& end) const;

private:
    CChildProcess m_process;
    HWND m_dialog = nullptr;
};

}  // namespace testsupport
