#pragma once
// Shared by the launcher tests: recording a run in-process, reading a run's
// trace file, the step sequences a run must produce, and a drive program
// folder holding the program files.
#include <string>
#include <vector>

#include "launcher/RunObserver.h"

namespace launchertest {

// Lines in the trace file's format; the four "env ..." lines are kept apart.
struct RunRecord {
    std::vector<std::string> events;        // caption/progress/op/msgbox lines, in order
    std::vector<std::string> environment;   // "env AppDataPath ..." and the other three
    std::vector<std::string> keeper;        // "keeper ..." lines: how the keeper went about a save
};

class CRunRecorder : public CRunObserver {
public:
    void OnCaption(const std::string& text) override { record.events.push_back("caption " + text); }
    void OnProgress(int value) override { record.events.push_back("progress " + std::to_string(value)); }
    void OnOperation(const char* name) override { record.events.push_back(std::string("op ") + name); }
    void OnMessageBox(const std::string& text) override;
    void OnEnvironment(const CAppEnvironment& environment) override;
    RunRecord record;
};

// Splits a trace file into a RunRecord; false when it cannot be read.
bool ReadTraceFile(const std::string& path, RunRecord& record);

// The four "env" lines for the given paths.
std::vector<std::string> EnvironmentLines(const std::string& appData, const std::string& hostExec,
                                          const std::string& deviceExec, const std::string& deviceDocument);

// What a run of the action on the device type must report, written out here
// independently of the launcher's own tables. programFiles gives the names of
// the per-file captions; failedFiles lists names whose copy fails (a message box
// each), and updateFails adds the update failure box.
enum class Action { None, HostConfig, HostCleanup, AppStop, Update };
enum class Device { None, U3, Usb, MIdentity };
std::vector<std::string> ExpectedEvents(Action action, Device device,
                                        const std::vector<std::string>& programFiles,
                                        const std::vector<std::string>& failedFiles = {});

// Creates folder with one small file per program file name (content: the name),
// leaving out the names in skip. False if a file could not be written.
bool FillProgramFolder(const std::string& folder, const std::vector<std::string>& names,
                       const std::vector<std::string>& skip = {});

// How many of the names lie in folder as files written by FillProgramFolder.
size_t ProgramFilesIn(const std::string& folder, const std::vector<std::string>& names);

// True when folder holds none of the names.
bool NoProgramFilesIn(const std::string& folder, const std::vector<std::string>& names);

}  // namespace launchertest
