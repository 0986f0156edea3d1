#pragma once
// CProgressWindowThread: the progress window on a thread of its own. The run
// hands over captions and positions and goes on with its work at once; the
// window's thread shows the newest of them whenever it comes to paint. A run of
// many short steps is thus not held up by a paint for each of them (under the
// compatibility layer one paint costs more than copying a small file), and a
// long step still shows its caption straight away, because the window's thread
// is idle while the run works. Starting the window system and making the
// window overlap the run's first steps as well.
//
// A run that is over before its window has been made shows none: the thread
// stops making it at its next step.
//
// Only the thread that made the object calls its members.
#include <windows.h>

#include <memory>
#include <string>

class COrbwusbDlg;

class CProgressWindowThread {
public:
    // Starts the thread, which creates the window (template of COrbwusbDlg) and
    // shows it; the caller does not wait for that. Without ownThread the window
    // is made and shown at once on the caller's thread and painted at every
    // change, with no thread at all.
    explicit CProgressWindowThread(bool ownThread = true);
    ~CProgressWindowThread();
    CProgressWindowThread(const CProgressWindowThread&) = delete;
    CProgressWindowThread& operator=(const CProgressWindowThread&) = delete;

    // Remember the newest caption or position (0..100) and have the window show it.
    void SetStatusText(const std::string& text);
    void SetProgress(int value);

    // Waits until the window's thread has the window system started (or has
    // given up). Under the compatibility layer a thread that makes its first
    // window call while another one is still loading the common controls can
    // wait for it for ever, so the run's own first call waits for this.
    void WaitForWindowSystem();

    // Waits until the window exists and shows the newest caption and position,
    // e.g. before a message box owned by it. The window's handle, or nullptr
    // when it could not be created (the run then goes on without display).
    HWND Settle();
    // The window object once Settle has returned its handle; nullptr otherwise.
    COrbwusbDlg* Window() const;

    // Destroys the window, or has the thread stop making it, and waits for the
    // thread to end. Later calls do nothing.
    void Close();

    class CState;

private:
    std::unique_ptr<CState> m_state;   // shared with the window's thread, which ends first
    bool m_settled = false;
};
