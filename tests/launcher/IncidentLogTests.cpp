// The incident log on the drive: bounded, replaced whole, appended to after a
// cut, and never written when nothing happened; real files in a temporary folder.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "launcher/IncidentLog.h"

using testsupport::CTempDir;

namespace {

std::string FileText(const std::string& path)
{
    std::string bytes;
    return testsupport::ReadFileBytes(path, bytes) ? bytes : std::string("<missing>");
}

TEST(IncidentLog, AppendBoundedKeepsWholeNewestLines)
{
    struct Row { const char* says; std::string existing, lines; size_t limit; std::string expected; };
    const Row rows[] = {
        {"empty log", "", "a\r\n", 100, "a\r\n"},
        {"appended", "a\r\n", "b\r\n", 100, "a\r\nb\r\n"},
        {"cut last line closed first", "a\r\nhal", "b\r\n", 100, "a\r\nhal\r\nb\r\n"},
        {"oldest go", "111\r\n222\r\n", "333\r\n", 10, "222\r\n333\r\n"},
        {"exactly the limit", "111\r\n", "222\r\n", 10, "111\r\n222\r\n"},
        {"one line longer than the limit", "", "0123456789abc\r\n", 10, "56789abc\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        const std::string log = incidentlog::AppendBounded(row.existing, row.lines, row.limit);
        EXPECT_EQ(row.expected, log);
        EXPECT_LE(log.size(), row.limit);
    }
}

TEST(IncidentLog, RunWithNothingToTellWritesNothing)
{
    CTempDir dir;
    { incidentlog::CIncidentLog log(dir.Path(), "Beenden USB"); }
    EXPECT_EQ(std::vector<std::string>{}, testsupport::ListTree(dir.Path()));
    incidentlog::Note("ohne Lauf");   // no run keeps a log now: dropped
    EXPECT_EQ(std::vector<std::string>{}, testsupport::ListTree(dir.Path()));
}

TEST(IncidentLog, LinesCarryTimePcActionAndEventAndACutLogIsAppendedTo)
{
    CTempDir dir;
    const std::string path = dir.Sub(incidentlog::kLogFileName);
    // What a copy that stopped half-way leaves: a last line without its end.
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "2026-01-01 10:00:00\tPC\tEinrichtung U3\tMeld"));
    {
        incidentlog::CIncidentLog log(dir.Path(), "Beenden U3");
        incidentlog::Note("erste\nzweite\tZeile");
        incidentlog::Note("Sitzung aufbewahrt als reg.new");
    }
    const std::vector<std::string> lines = incidentlog::ReadLines(dir.Path());
    ASSERT_EQ(3u, lines.size()) << FileText(path);
    EXPECT_EQ("2026-01-01 10:00:00\tPC\tEinrichtung U3\tMeld", lines[0]);
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {0};
    DWORD size = sizeof(computer);
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    const std::string middle = std::string("\t") + computer + "\tBeenden U3\t";
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        ASSERT_GT(lines[i].size(), 19u);
        EXPECT_EQ(' ', lines[i][10]);
        EXPECT_EQ(middle, lines[i].substr(19, middle.size()));
    }
    EXPECT_EQ("erste / zweite Zeile", lines[1].substr(19 + middle.size()));
    EXPECT_EQ("Sitzung aufbewahrt als reg.new", lines[2].substr(19 + middle.size()));
    // Nothing is left beside it.
    EXPECT_EQ(std::vector<std::string>{incidentlog::kLogFileName}, testsupport::ListTree(dir.Path()));
}

TEST(IncidentLog, StaysWithinItsLimitDroppingTheOldestLines)
{
    CTempDir dir;
    const std::string path = dir.Sub(incidentlog::kLogFileName);
    std::string old;
    for (int i = 0; old.size() < incidentlog::kLogLimit; ++i)
        old += "2026-01-01 10:00:00\tPC\tEinrichtung U3\talte Zeile " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(testsupport::WriteFileBytes(path, old));
    {
        incidentlog::CIncidentLog log(dir.Path(), "Aufräumen U3");
        incidentlog::Note("neueste Zeile");
    }
    const std::string bytes = FileText(path);
    EXPECT_LE(bytes.size(), incidentlog::kLogLimit);
    EXPECT_EQ(std::string::npos, bytes.find("alte Zeile 0\r\n"));
    EXPECT_EQ(0u, bytes.find("2026-01-01 10:00:00\t"));   // whole lines only
    const std::vector<std::string> lines = incidentlog::ReadLines(dir.Path());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines.back().find("neueste Zeile"));
}

TEST(IncidentLog, LogThatCannotBeWrittenIsDroppedQuietly)
{
    CTempDir dir;
    incidentlog::CIncidentLog log(dir.Sub("fehlt\\Ordner"), "Beenden USB");
    incidentlog::Note("geht verloren");
    EXPECT_FALSE(log.Flush());
    EXPECT_FALSE(log.HasPending());
}

}  // namespace
