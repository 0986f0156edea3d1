#include "launcher/progress/ProgressWindowThread.h"

#include <imm.h>

#include "classlib/Scoped.h"
#include "classlib/WinApp.h"
#include "launcher/progress/OrbwusbDlg.h"

namespace {

const char kMessageWindowClass[] = "OrbwusbProgressThread";
// Posted: show what changed. Sent: the same, the sender waiting for the paint.
constexpr UINT kMessageRefresh = WM_APP + 1;
constexpr UINT kMessageClose = WM_APP + 2;

class CLock {
public:
    explicit CLock(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    ~CLock() { LeaveCriticalSection(&m_section); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

}  // namespace

// What the run and the window's thread share; the fields under m_lock unless
// said otherwise. The run keeps it until the thread has ended.
class CProgressWindowThread::CState {
public:
    CState() { InitializeCriticalSection(&m_lock); }
    ~CState() { DeleteCriticalSection(&m_lock); }
    CState(const CState&) = delete;
    CState& operator=(const CState&) = delete;

    // The window's thread.
    void Run();
    static LRESULT CALLBACK MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // On the window's thread: puts what changed since the last call on the screen.
    void Apply();
    bool Closing();
    // Waits for the event or for the thread to end, whichever comes first: a
    // thread that ended early never sets its events.
    void WaitFor(HANDLE event);
    // Under m_lock: the window to post a refresh to, or nullptr when one is
    // waiting already or the window's first paint is still to come (it shows
    // everything handed over so far).
    HWND TakeRefresh();
    void PostRefresh(HWND target);

    CRITICAL_SECTION m_lock;
    std::string m_text;
    int m_progress = 0;
    bool m_textChanged = false;
    bool m_progressChanged = false;
    bool m_refreshPosted = false;      // one refresh at a time is waiting to be handled
    bool m_closing = false;
    bool m_ready = false;              // the window exists, or will not be made
    bool m_inline = false;             // no thread: the window is the run's own
    HWND m_messageWindow = nullptr;    // the thread's own, for refresh and close; fixed once ready
    HWND m_dialogWindow = nullptr;     // fixed once ready
    CScopedKernelObject m_readyEvent;  // set with m_ready
    CScopedKernelObject m_startedEvent;  // the thread is done loading the window system's parts
    CScopedKernelObject m_thread;
    // Made, used and destroyed on the window's thread; the run reads the pointer
    // only after waiting for m_readyEvent.
    std::unique_ptr<COrbwusbDlg> m_dialog;
};

namespace {

DWORD WINAPI ProgressThreadMain(void* state)
{
    static_cast<CProgressWindowThread::CState*>(state)->Run();
    return 0;
}

// Changes the shared state with assign, and has the window show it: at once
// when it is the run's own, else through one waiting refresh.
template <typename Assign>
void HandOver(CProgressWindowThread::CState& state, Assign assign)
{
    HWND target = nullptr;
    {
        CLock lock(state.m_lock);
        assign();
        target = state.TakeRefresh();
    }
    if (state.m_inline)
        state.Apply();
    state.PostRefresh(target);
}

}  // namespace

CProgressWindowThread::CProgressWindowThread(bool ownThread) : m_state(new CState)
{
    if (!ownThread) {
        // The window on the run's thread: made now, painted at every change.
        m_state->m_inline = true;
        m_state->m_dialog.reset(new COrbwusbDlg(nullptr));
        AfxEnsureCommonControls();
        if (m_state->m_dialog->Create(COrbwusbDlg::IDD, nullptr)) {
            m_state->m_dialog->ShowWindow(SW_SHOWNORMAL);
            m_state->m_dialogWindow = m_state->m_dialog->m_hWnd;
        }
        m_state->m_ready = true;
        return;
    }
    m_state->m_readyEvent.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    m_state->m_startedEvent.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (m_state->m_readyEvent && m_state->m_startedEvent)
        m_state->m_thread.Reset(CreateThread(nullptr, 0, &ProgressThreadMain, m_state.get(), 0, nullptr));
    if (!m_state->m_thread) {
        // No thread: no window, and nothing to wait for.
        CLock lock(m_state->m_lock);
        m_state->m_ready = true;
        m_state->m_readyEvent.Reset();
        m_state->m_startedEvent.Reset();
    }
}

CProgressWindowThread::~CProgressWindowThread()
{
    Close();
}

void CProgressWindowThread::SetStatusText(const std::string& text)
{
    if (!m_state)
        return;
    CState& state = *m_state;
    HandOver(state, [&] {
        state.m_text = text;
        state.m_textChanged = true;
    });
}

void CProgressWindowThread::SetProgress(int value)
{
    if (!m_state)
        return;
    CState& state = *m_state;
    HandOver(state, [&] {
        state.m_progress = value;
        state.m_progressChanged = true;
    });
}

void CProgressWindowThread::WaitForWindowSystem()
{
    if (m_state && m_state->m_startedEvent)
        m_state->WaitFor(m_state->m_startedEvent.Get());
}

HWND CProgressWindowThread::Settle()
{
    if (!m_state)
        return nullptr;
    if (m_state->m_readyEvent)
        m_state->WaitFor(m_state->m_readyEvent.Get());
    HWND messageWindow = nullptr, dialogWindow = nullptr;
    {
        CLock lock(m_state->m_lock);
        messageWindow = m_state->m_messageWindow;
        dialogWindow = m_state->m_dialogWindow;
    }
    if (messageWindow)
        SendMessageA(messageWindow, kMessageRefresh, 0, 0);
    m_settled = dialogWindow != nullptr;
    return dialogWindow;
}

COrbwusbDlg* CProgressWindowThread::Window() const
{
    return m_settled && m_state ? m_state->m_dialog.get() : nullptr;
}

void CProgressWindowThread::Close()
{
    if (!m_state)
        return;
    HWND messageWindow = nullptr;
    {
        CLock lock(m_state->m_lock);
        m_state->m_closing = true;
        if (m_state->m_ready)
            messageWindow = m_state->m_messageWindow;
    }
    // A window that exists is gone when the run ends; one still being made is
    // given up by its thread at its next step. Either way the thread has ended
    // before the run goes on: a thread left inside the window system's start-up
    // can hold up the end of the process.
    if (messageWindow)
        PostMessageA(messageWindow, kMessageClose, 0, 0);
    if (m_state->m_thread)
        WaitForSingleObject(m_state->m_thread.Get(), INFINITE);
    if (m_state->m_inline && m_state->m_dialog->m_hWnd)
        m_state->m_dialog->DestroyWindow();
    m_state.reset();
    m_settled = false;
}

HWND CProgressWindowThread::CState::TakeRefresh()
{
    if (!m_ready || !m_messageWindow || m_refreshPosted)
        return nullptr;
    m_refreshPosted = true;
    return m_messageWindow;
}

void CProgressWindowThread::CState::PostRefresh(HWND target)
{
    if (target && !PostMessageA(target, kMessageRefresh, 0, 0)) {
        CLock lock(m_lock);
        m_refreshPosted = false;
    }
}

void CProgressWindowThread::CState::WaitFor(HANDLE event)
{
    const HANDLE handles[] = {event, m_thread.Get()};
    WaitForMultipleObjects(2, handles, FALSE, INFINITE);
}

bool CProgressWindowThread::CState::Closing()
{
    CLock lock(m_lock);
    return m_closing;
}

void CProgressWindowThread::CState::Run()
{
    // Everything of the window is made on this thread, so that the run does not
    // wait for the window system to start up either; each part only while the
    // run still wants the window.
    // The window takes no typing: no input method for this thread, which also
    // keeps the compatibility layer's input method from setting up COM on it.
    ImmDisableIME(GetCurrentThreadId());
    m_dialog.reset(new COrbwusbDlg(nullptr));
    if (!Closing())
        AfxEnsureCommonControls();
    HWND messageWindow = nullptr;
    if (!Closing()) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = &CState::MessageProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kMessageWindowClass;
        RegisterClassA(&windowClass);   // fails harmlessly when an earlier run registered it
        messageWindow = CreateWindowExA(0, kMessageWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleA(nullptr), this);
    }
    SetEvent(m_startedEvent.Get());
    // A window that cannot be created leaves the run without display.
    HWND dialogWindow = nullptr;
    if (messageWindow && !Closing() && m_dialog->Create(COrbwusbDlg::IDD, nullptr)) {
        m_dialog->ShowWindow(SW_SHOWNORMAL);
        dialogWindow = m_dialog->m_hWnd;
    }
    if (!dialogWindow && messageWindow) {
        DestroyWindow(messageWindow);
        messageWindow = nullptr;
    }
    bool stop = false;
    {
        CLock lock(m_lock);
        m_messageWindow = messageWindow;
        m_dialogWindow = dialogWindow;
        m_ready = true;
        // The first paint shows everything handed over so far.
        m_refreshPosted = messageWindow != nullptr;
        // A run that closed before this point posts nothing: the window goes
        // again at once.
        stop = m_closing || !messageWindow;
    }
    SetEvent(m_readyEvent.Get());
    if (!stop) {
        Apply();
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (m_dialog->m_hWnd)
        m_dialog->DestroyWindow();
    if (messageWindow)
        DestroyWindow(messageWindow);
    m_dialog.reset();
}

LRESULT CALLBACK CProgressWindowThread::CState::MessageProc(HWND window, UINT message, WPARAM wParam,
                                                           LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message == kMessageRefresh) {
        self->Apply();
        return 0;
    }
    if (self && message == kMessageClose) {
        // The run is over: its last caption is not worth a paint.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void CProgressWindowThread::CState::Apply()
{
    std::string text;
    int progress = 0;
    bool textChanged = false, progressChanged = false;
    {
        CLock lock(m_lock);
        // Cleared before reading: a change made from here on posts a new refresh.
        m_refreshPosted = false;
        text = m_text;
        progress = m_progress;
        textChanged = m_textChanged;
        progressChanged = m_progressChanged;
        m_textChanged = m_progressChanged = false;
    }
    if (!m_dialog->m_hWnd)
        return;
    if (progressChanged)
        m_dialog->SetProgress(static_cast<UINT>(progress));
    if (textChanged)
        m_dialog->SetStatusText(CString(text));
}
