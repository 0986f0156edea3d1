#include "classlib/WinApp.h"

#include <commctrl.h>

#include "classlib/Wnd.h"

static CWinApp* g_app = nullptr;

CWinApp::CWinApp(const char* appName)
{
    if (appName)
        m_appName = appName;
    m_pszAppName = m_appName.empty() ? nullptr : m_appName.c_str();
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return FALSE; }

int CWinApp::Run()
{
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }

CWinApp* AfxGetApp() { return g_app; }

BOOL AfxEnsureCommonControls()
{
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    // Loaded by name, so that the library is the one the program's manifest asks
    // for, and only by a program that shows a dialog. Two threads doing it at
    // once only load and register twice.
    static volatile LONG s_done = 0;
    if (s_done)
        return TRUE;
    HMODULE library = ::LoadLibraryA("comctl32.dll");
    // Through void*: the exported function's real type is not FARPROC's.
    auto init = library ? reinterpret_cast<InitFunction>(
                              reinterpret_cast<void*>(::GetProcAddress(library, "InitCommonControlsEx")))
                        : nullptr;
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
    if (!init || !init(&controls))
        return FALSE;
    InterlockedExchange(&s_done, 1);
    return TRUE;
}

HINSTANCE AfxGetInstanceHandle()
{
    return g_app && g_app->m_hInstance ? g_app->m_hInstance : GetModuleHandleA(nullptr);
}

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

int AfxWinMain(HINSTANCE instance, LPSTR commandLine, int showCommand)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    app->m_hInstance = instance;
    app->m_commandLine = commandLine ? commandLine : "";
    app->m_lpCmdLine = app->m_commandLine.c_str();
    app->m_nCmdShow = showCommand;
    if (app->m_appName.empty()) {
        // Like the platform's default: the program's file name without extension.
        char path[MAX_PATH] = {0};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string name = path;
        size_t slash = name.find_last_of("\\/");
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.erase(dot);
        app->m_appName = name;
        app->m_pszAppName = app->m_appName.c_str();
    }
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
