// CFile and CStdioFile: opening modes, writing, and reading text line by line.
#include <gtest/gtest.h>

#include "classlib/File.h"
#include "common/TestSupport.h"

using testsupport::CTempDir;

TEST(CFileTest, CreateTruncatesAndWritesBytes)
{
    CTempDir dir;
    const std::string path = dir.Sub("b.bin");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "old content that is longer"));
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone));
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeRead));   // already open
    EXPECT_TRUE(file.Write("a\0b", 3));
    EXPECT_TRUE(file.Flush());
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    std::string bytes;
    ASSERT_TRUE(testsupport::ReadFileBytes(path, bytes));
    EXPECT_EQ(std::string("a\0b", 3), bytes);

    EXPECT_FALSE(file.Open(dir.Sub("missing\\x.bin").c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_FALSE(file.Open(dir.Sub("absent.bin").c_str(), CFile::modeRead));
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ(0u, file.Read(&bytes[0], 1));
}

TEST(CFileTest, ShareDenyNoneLetsOthersRead)
{
    CTempDir dir;
    const std::string path = dir.Sub("s.txt");
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone));
    ASSERT_TRUE(file.Write("abc", 3));
    CFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    char buffer[8] = {0};
    EXPECT_EQ(3u, reader.Read(buffer, sizeof(buffer)));
    EXPECT_STREQ("abc", buffer);
}

TEST(CStdioFileTest, ReadStringSplitsLines)
{
    CTempDir dir;
    // A long line crosses the internal read-ahead boundary; CR LF and LF both end a line;
    // a CR elsewhere stays; the last line needs no line end.
    const std::string longLine(70000, 'x');
    const struct {
        const char* label;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"crlf and lf", "a\r\nb\nc", {"a", "b", "c"}},
        {"empty lines", "\r\n\n\r\nz\r\n", {"", "", "", "z"}},
        {"lone cr", "a\rb\r\r\n", {"a\rb\r"}},
        {"empty file", "", {}},
        {"long line", longLine + "\r\n" + longLine, {longLine, longLine}},
        {"cr at boundary", std::string(65535, 'y') + "\r\nq", {std::string(65535, 'y'), "q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.Sub("t.txt");
        ASSERT_TRUE(testsupport::WriteFileBytes(path, c.bytes));
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
        std::vector<std::string> lines;
        std::string line;
        while (file.ReadString(line))
            lines.push_back(line);
        EXPECT_EQ(c.lines, lines);
        CString after("sentinel");
        EXPECT_FALSE(file.ReadString(after));
        EXPECT_EQ("", after);
        file.Close();
    }
}
