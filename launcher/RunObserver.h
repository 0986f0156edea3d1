#pragma once
// Watching a launcher run from outside without changing it. The application
// object reports every caption it shows, every progress value it stores, every
// operation the run calls and every message box, in the order they happen.
//
// In-process: derive from CRunObserver and hand it to COrbwusbApp::SetRunObserver.
// From another process: set the environment variable ORBWUSB_TRACE to a file
// name before starting orbwusb.exe; the run then appends one line per event:
//     caption <text>        (the text in the ANSI code page)
//     progress <value>      (decimal)
//     op <operation name>   (for example "op ImportBankData")
//     msgbox <text>         (line feeds written as the two characters \n)
//     env <name> <path>     (the four folders, once the environment is made;
//                            name is AppDataPath, HostExecPath, DeviceExecPath
//                            or DeviceDocumentPath)
//     keeper <event>        (how the session keeper went about a save, for
//                            example "keeper SettingsExported")
// Without an observer and without the variable nothing is reported.
#include <cstdio>
#include <string>

class CAppEnvironment;

class CRunObserver {
public:
    virtual ~CRunObserver() = default;
    virtual void OnCaption(const std::string& text) = 0;
    virtual void OnProgress(int value) = 0;
    virtual void OnOperation(const char* name) = 0;
    // Called just before the modal box opens.
    virtual void OnMessageBox(const std::string& text) = 0;
    // Called once the run has made its environment, before any step.
    virtual void OnEnvironment(const CAppEnvironment& environment) = 0;
    // How the session keeper went about its work (no data of the session).
    virtual void OnKeeperEvent(const char* /*event*/) {}
};

// Appends the lines described above to a file. Each line is flushed at once,
// so a reader sees everything up to the last event even if the run is stopped.
class CTraceFileObserver : public CRunObserver {
public:
    explicit CTraceFileObserver(const std::string& fileName);   // opens for appending
    ~CTraceFileObserver() override;
    CTraceFileObserver(const CTraceFileObserver&) = delete;
    CTraceFileObserver& operator=(const CTraceFileObserver&) = delete;

    bool IsOpen() const { return m_file != nullptr; }

    void OnCaption(const std::string& text) override;
    void OnProgress(int value) override;
    void OnOperation(const char* name) override;
    void OnMessageBox(const std::string& text) override;
    void OnEnvironment(const CAppEnvironment& environment) override;
    void OnKeeperEvent(const char* event) override;

private:
    void WriteLine(const char* kind, const std::string& text);
    std::FILE* m_file = nullptr;
};
