#pragma once
// The incident log on the drive: what a troubled run did, one line per event,
// for support to read when a customer says the settings are gone.
//
//   <data folder>\orb.log    UTF-8, lines "date time<TAB>PC<TAB>action<TAB>event" (CR LF)
//   <data folder>\orb.lo~    the next log being written (replaces orb.log once flushed)
//
// Events name files, steps, Windows errors and the texts of boxes; never a
// setting's value or a file's contents. A run that notes nothing writes
// nothing. The log keeps its newest kLogLimit bytes (whole lines), and it is
// replaced whole: a cut write leaves the previous log, and a log cut by other
// means (a copy that stopped) is read up to its last byte and appended to. A log
// that cannot be written is dropped: it never stops or changes a run.
#include <string>
#include <vector>

namespace incidentlog {

constexpr char kLogFileName[] = "orb.log";
constexpr char kLogWritingName[] = "orb.lo~";
constexpr size_t kLogLimit = 64 * 1024;

// The log of one run. While it lives, Note() adds to it.
class CIncidentLog {
public:
    // dataPath without a trailing separator ("" keeps nothing); action names the
    // run ("Einrichtung U3").
    CIncidentLog(const std::string& dataPath, const std::string& action);
    ~CIncidentLog();   // writes what is still pending
    CIncidentLog(const CIncidentLog&) = delete;
    CIncidentLog& operator=(const CIncidentLog&) = delete;

    // One event, in the ANSI code page like every text of the launcher.
    void Add(const std::string& event);
    // Appends the pending events to the drive's log. False when they could not
    // be written (they are dropped then).
    bool Flush();
    bool HasPending() const { return !m_pending.empty(); }

private:
    std::string m_dataPath;
    std::string m_prefix;   // "date time" is put in front per event; PC and action here
    std::vector<std::string> m_pending;
};

// Adds to the log of the running run, if it keeps one.
void Note(const std::string& event);
// Writes what the running run noted so far (before a box, which may stay open
// until the process is ended).
void FlushNow();

// The log's lines (UTF-8, without line ends), oldest first; empty without a log.
std::vector<std::string> ReadLines(const std::string& dataPath);

// What a log file of these bytes and the new lines become: the new lines
// appended (a last line without its end closed first), the oldest whole lines
// dropped until it fits the limit.
std::string AppendBounded(const std::string& existing, const std::string& lines, size_t limit);

}  // namespace incidentlog
