#include "RunRecorder.h"

#include <windows.h>

#include <algorithm>

#include "common/TestSupport.h"
#include "launcher/AppEnvironment.h"
#include "launcher/CustomerBoxes.h"

namespace launchertest {

void CRunRecorder::OnMessageBox(const std::string& text)
{
    std::string line = "msgbox ";
    for (char c : text)
        line += (c == '\n') ? std::string("\\n") : std::string(1, c);
    record.events.push_back(line);
}

void CRunRecorder::OnEnvironment(const CAppEnvironment& environment)
{
    record.environment = EnvironmentLines(environment.GetAppDataPath(), environment.GetHostExecPath(),
                                          environment.GetDeviceExecPath(), environment.GetDeviceDocumentPath());
}

bool ReadTraceFile(const std::string& path, RunRecord& record)
{
    std::string bytes;
    if (!testsupport::ReadFileBytes(path, bytes))
        return false;
    record = RunRecord();
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        if (line.compare(0, 4, "env ") == 0)
            record.environment.push_back(line);
        else if (line.compare(0, 7, "keeper ") == 0)
            record.keeper.push_back(line);
        else
            record.events.push_back(line);
        start = end + 1;
    }
    return true;
}

std::vector<std::string> EnvironmentLines(const std::string& appData, const std::string& hostExec,
                                          const std::string& deviceExec, const std::string& deviceDocument)
{
    return {"env AppDataPath " + appData, "env HostExecPath " + hostExec,
            "env DeviceExecPath " + deviceExec, "env DeviceDocumentPath " + deviceDocument};
}

namespace {

// The update shows a box per file that failed; the configuration one box for
// all of them after the loop (its words are HostConfigTests' to check).
void AddCopyLoop(std::vector<std::string>& events, int start, const std::vector<std::string>& programFiles,
                 const std::vector<std::string>& failedFiles, bool boxPerFile)
{
    const int step = programFiles.empty() ? 0 : (100 - start) / static_cast<int>(programFiles.size());
    int progress = start;
    for (const std::string& name : programFiles) {
        events.push_back("caption Kopiere " + name);
        if (boxPerFile && std::find(failedFiles.begin(), failedFiles.end(), name) != failedFiles.end())
            events.push_back("msgbox Beim Kopieren einer Datei ist ein Fehler aufgetreten\\n" + name);
        progress += step;
        events.push_back("progress " + std::to_string(progress));
    }
    if (!boxPerFile && !failedFiles.empty()) {
        std::vector<customerboxes::CFileFailure> failures;
        for (const std::string& name : programFiles) {
            if (std::find(failedFiles.begin(), failedFiles.end(), name) != failedFiles.end()) {
                customerboxes::CFileFailure failure;
                failure.name = name;
                failure.missingOnDrive = true;
                failures.push_back(failure);
            }
        }
        std::string line = "msgbox ";
        for (char c : customerboxes::CopyFailuresText(failures, failedFiles.front() == programFiles.front()))
            line += (c == '\n') ? std::string("\\n") : std::string(1, c);
        events.push_back(line);
    }
}

}  // namespace

std::vector<std::string> ExpectedEvents(Action action, Device device, const std::vector<std::string>& programFiles,
                                        const std::vector<std::string>& failedFiles)
{
    std::vector<std::string> e;
    const bool u3 = device == Device::U3;
    if (u3) {
        e.push_back("progress 0");
        e.push_back("caption Start vorbereiten");
    }
    switch (action) {
    case Action::HostConfig:
        if (u3) {
            e.insert(e.end(), {"caption U3: Host-PC konfigurieren", "op ImportBankData", "op CreateHostDataDirs",
                               "caption Registrierung einrichten", "op ConfigureRegistry", "progress 10",
                               "caption Dateien kopieren", "op CopyProgramFiles"});
            AddCopyLoop(e, 10, programFiles, failedFiles, false);
            e.insert(e.end(), {"op CopyHbciKernelToHost", "caption Datenbanken einrichten", "op SetupDataSources",
                               "op CopyDocuments"});
        } else {
            e.insert(e.end(), {"op ImportBankData", "op ConfigureRegistry", "progress 40", "op SetupDataSources"});
        }
        break;
    case Action::HostCleanup:
        e.insert(e.end(), {"caption Host-PC aufräumen", "op BroadcastCleanUp",
                           "caption Datenbankenregistrierung entfernen", "op RemoveDataSources",
                           "caption Registry-Einträge löschen", "op DeleteSettingsKey"});
        if (u3)
            e.insert(e.end(), {"caption Dateien löschen", "op RemoveHostFiles"});
        break;
    case Action::AppStop:
        e.insert(e.end(), {"caption Daten aktualisieren", "caption Registrierung sichern", "op SaveRegistryToDevice"});
        if (u3)
            e.insert(e.end(), {"progress 30", "caption Dateien kopieren", "op CopyHbciKernelToDevice", "progress 80"});
        break;
    case Action::Update:
        if (u3) {
            e.push_back("op CopyProgramFiles");
            AddCopyLoop(e, 0, programFiles, failedFiles, true);
            if (!failedFiles.empty())
                e.push_back("msgbox Orbana Software kann die Dateien auf dem Host-PC nicht aktualisieren.\\n"
                            "Bitte entfernen Sie zunächst das mobile Laufwerk ordnungsgemäß.\\n"
                            "Beim nächsten Starten der Software wird die Aktualisierung erneut versucht.");
        }
        break;
    case Action::None:
        break;
    }
    if (u3) {
        e.push_back("progress 100");
        e.push_back("caption Fertigstellen");
    }
    return e;
}

bool FillProgramFolder(const std::string& folder, const std::vector<std::string>& names,
                       const std::vector<std::string>& skip)
{
    if (!testsupport::MakeDirs(folder))
        return false;
    for (const std::string& name : names) {
        if (std::find(skip.begin(), skip.end(), name) != skip.end())
            continue;
        if (!testsupport::WriteFileBytes(folder + "\\" + name, name))
            return false;
    }
    return true;
}

size_t ProgramFilesIn(const std::string& folder, const std::vector<std::string>& names)
{
    size_t found = 0;
    for (const std::string& name : names) {
        std::string content;
        if (testsupport::ReadFileBytes(folder + "\\" + name, content) && content == name)
            ++found;
    }
    return found;
}

bool NoProgramFilesIn(const std::string& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (GetFileAttributesA((folder + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES)
            return false;
    }
    return true;
}

}  // namespace launchertest
