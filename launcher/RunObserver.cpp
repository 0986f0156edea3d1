#include "launcher/RunObserver.h"

#include "launcher/AppEnvironment.h"

CTraceFileObserver::CTraceFileObserver(const std::string& fileName)
{
    if (!fileName.empty())
        m_file = std::fopen(fileName.c_str(), "ab");
}

CTraceFileObserver::~CTraceFileObserver()
{
    if (m_file)
        std::fclose(m_file);
}

void CTraceFileObserver::WriteLine(const char* kind, const std::string& text)
{
    if (!m_file)
        return;
    std::string line = kind;
    line += ' ';
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c != '\r')
            line += c;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fflush(m_file);
}

void CTraceFileObserver::OnCaption(const std::string& text) { WriteLine("caption", text); }
void CTraceFileObserver::OnProgress(int value) { WriteLine("progress", std::to_string(value)); }
void CTraceFileObserver::OnOperation(const char* name) { WriteLine("op", name); }
void CTraceFileObserver::OnMessageBox(const std::string& text) { WriteLine("msgbox", text); }
void CTraceFileObserver::OnKeeperEvent(const char* event) { WriteLine("keeper", event); }

void CTraceFileObserver::OnEnvironment(const CAppEnvironment& environment)
{
    WriteLine("env", "AppDataPath " + environment.GetAppDataPath());
    WriteLine("env", "HostExecPath " + environment.GetHostExecPath());
    WriteLine("env", "DeviceExecPath " + environment.GetDeviceExecPath());
    WriteLine("env", "DeviceDocumentPath " + environment.GetDeviceDocumentPath());
}
