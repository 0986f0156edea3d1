#pragma once
// CWinApp: the application object. The one global instance registers itself on
// construction; the program's entry point hands it the instance handle and the
// command-line tail and calls InitInstance. Returning FALSE ends the program
// without a message loop.
#include <windows.h>
#include <string>

class CWnd;

class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int Run();            // the message loop, entered only when InitInstance returns TRUE
    virtual int ExitInstance();   // the exit code

    // Formerly switched on three-dimensional controls; visual styles do that now.
    BOOL Enable3dControls() { return TRUE; }
    // The default help handler: this system ships no help file.
    void OnHelp() {}

    HINSTANCE m_hInstance = nullptr;
    const char* m_lpCmdLine = "";     // the arguments without the program's own path
    int m_nCmdShow = SW_SHOWNORMAL;
    const char* m_pszAppName = nullptr;
    CWnd* m_pMainWnd = nullptr;

private:
    std::string m_appName;
    std::string m_commandLine;
    friend int AfxWinMain(HINSTANCE, LPSTR, int);
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
CWnd* AfxGetMainWnd();
// Registers the common controls' window classes (progress bar and the rest)
// the first time; dialogs call it before they are created. FALSE when the
// library or its classes could not be had.
BOOL AfxEnsureCommonControls();

// Runs the registered application: called by the program's WinMain.
int AfxWinMain(HINSTANCE instance, LPSTR commandLine, int showCommand);
