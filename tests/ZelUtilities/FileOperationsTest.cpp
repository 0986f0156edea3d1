// Operations on single files, on real files in a temporary folder.
#include <gtest/gtest.h>

#include "ZelTestSupport.h"
#include "ZelUtilities/FileAndPathUtilities.h"
#ifndef ZEL_LOKSET_VARIANT
#include "ZelUtilities/ZelException.h"
#endif

using U = CFileAndPathUtilities;
using namespace zeltest;

namespace {

class FileOperations : public ::testing::Test {
protected:
    std::string P(const std::string& relative) const { return m_dir.Sub(relative); }
    testsupport::CTempDir m_dir;
};

TEST_F(FileOperations, FileExists)
{
    ASSERT_TRUE(MakeFile(P("f.txt")));
    ASSERT_TRUE(testsupport::MakeDirs(P("sub")));
    struct Case { std::string path; bool expected; };
    const Case cases[] = {{"", false}, {P("f.txt"), true}, {P("sub"), true}, {P("missing.txt"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, U::FileExists(c.path));
    }
}

TEST_F(FileOperations, CopyFileReplacesReadOnlyTarget)
{
    ASSERT_TRUE(MakeFile(P("src.txt"), "new"));
    ASSERT_TRUE(MakeFile(P("dst.txt"), "old content"));
    ASSERT_TRUE(SetReadOnly(P("dst.txt")));
    EXPECT_EQ(0, U::CopyFileA(P("src.txt"), P("dst.txt")));
    EXPECT_EQ("new", ReadAll(P("dst.txt")));
    EXPECT_EQ(0, U::CopyFileA(P("src.txt"), P("fresh.txt")));
    EXPECT_EQ("new", ReadAll(P("fresh.txt")));
}

TEST_F(FileOperations, CopyFileOfMissingSourceFails)
{
    EXPECT_EQ(-1, U::CopyFileA(P("missing.txt"), P("dst.txt")));
    EXPECT_FALSE(Exists(P("dst.txt")));
}

TEST_F(FileOperations, GetFileContentAsStringDropsNulAndKeepsLineEnds)
{
    struct Case { const char* label; std::string bytes; std::string expected; };
    const Case cases[] = {
        {"nul", std::string("a\0b", 3), "ab"},
        {"line ends", "x\r\ny\nz\r", "x\r\ny\nz\r"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(MakeFile(P("c.bin"), c.bytes));
        std::string output = "previous";
        EXPECT_EQ(0, U::GetFileContentAsString(P("c.bin"), output));
        EXPECT_EQ(c.expected, output);  // replaced, not appended
    }
}

TEST_F(FileOperations, GetFileContentAsStringOfMissingFileLeavesOutput)
{
    std::string output = "unchanged";
    EXPECT_EQ(-1, U::GetFileContentAsString(P("missing"), output));
    EXPECT_EQ("unchanged", output);
}

#ifndef ZEL_LOKSET_VARIANT
TEST_F(FileOperations, IsReadableFile)
{
    ASSERT_TRUE(MakeFile(P("f.txt")));
    EXPECT_FALSE(U::IsReadableFile(""));
    EXPECT_TRUE(U::IsReadableFile(P("f.txt")));
    EXPECT_FALSE(U::IsReadableFile(P("missing.txt")));
}

TEST_F(FileOperations, SizeEmptinessAndTime)
{
    ASSERT_TRUE(MakeFile(P("empty.txt"), ""));
    ASSERT_TRUE(MakeFile(P("five.txt"), "12345"));
    EXPECT_FALSE(U::IsNotEmptyFile(P("empty.txt")));
    EXPECT_TRUE(U::IsNotEmptyFile(P("five.txt")));
    EXPECT_FALSE(U::IsNotEmptyFile(P("missing.txt")));
    EXPECT_FALSE(U::IsNotEmptyFile(""));
    EXPECT_EQ(0, U::GetFileSize(P("empty.txt")));
    EXPECT_EQ(5, U::GetFileSize(P("five.txt")));
    EXPECT_EQ(-1, U::GetFileSize(P("missing.txt")));

    ASSERT_TRUE(SetWriteDateUtc(P("five.txt"), "20200102"));   // 2020-01-02 12:00 UTC
    EXPECT_EQ(1577966400L, U::GetFileModTime(P("five.txt")));
    EXPECT_EQ(-1, U::GetFileModTime(P("missing.txt")));
}

TEST_F(FileOperations, GetFileAsStringAppendsLinesWithoutBreaks)
{
    const char* contents[] = {"ab\ncd", "ab\ncd\n", "ab\r\ncd\r\n", "ab\r\ncd"};
    for (const char* content : contents) {
        SCOPED_TRACE(testing::PrintToString(std::string(content)));
        ASSERT_TRUE(MakeFile(P("lines.txt"), content));
        std::string output = "x";
        const unsigned long reportsBefore = CZelException::ReportCount();
        EXPECT_TRUE(U::_GetFileAsString(P("lines.txt"), output));
        EXPECT_EQ("xabcd", output);
        EXPECT_EQ(reportsBefore, CZelException::ReportCount());
    }
}

TEST_F(FileOperations, GetFileAsStringReportsUnreadableFileOnce)
{
    const std::string missing = P("missing.txt");
    std::string output = "unchanged";
    const unsigned long reportsBefore = CZelException::ReportCount();
    EXPECT_FALSE(U::_GetFileAsString(missing, output));
    EXPECT_EQ("unchanged", output);
    EXPECT_EQ(reportsBefore + 1, CZelException::ReportCount());
    const CZelException::Report report = CZelException::LastReport();
    EXPECT_EQ(11027, report.error);
    EXPECT_EQ(1, static_cast<int>(report.level));
    EXPECT_EQ("CFileAndPathUtilities::_GetFileAsString", report.function);
    EXPECT_EQ("..\\..\\ZelUtilities\\FileAndPathUtilities", report.file);
    EXPECT_EQ(1080, report.line);
    EXPECT_EQ("Datei " + missing + " konnte nicht zum lesen geöffnet werden !\n", report.text);
}

TEST_F(FileOperations, ReplaceStringInFileTable)
{
    struct Case { std::string before; const char* search; const char* replacement; std::string after; };
    const Case cases[] = {
        {"aaaa", "aa", "a", "aa"},
        {"aa", "a", "aa", "aaaa"},
        {"eins\r\nzwei\r\n", "zwei", "drei", "eins\r\ndrei\r\n"},
        {"nichts", "x", "y", "nichts"},
        {"abc", "", "y", "abc"},   // an empty search text changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + " / " + c.search + " -> " + c.replacement);
        ASSERT_TRUE(MakeFile(P("r.txt"), c.before));
        EXPECT_TRUE(U::ReplaceStringInFile(P("r.txt"), c.search, c.replacement));
        EXPECT_EQ(c.after, ReadAll(P("r.txt")));
    }
}

TEST_F(FileOperations, ReplaceStringInMissingFileFailsAndCreatesNothing)
{
    EXPECT_FALSE(U::ReplaceStringInFile(P("missing.txt"), "a", "b"));
    EXPECT_FALSE(Exists(P("missing.txt")));
}

TEST_F(FileOperations, ReplaceStringInFileThatCannotBeWrittenFailsAndKeepsIt)
{
    ASSERT_TRUE(MakeFile(P("held.txt"), "alt alt"));
    // Another program reads the file and lets nobody write or replace it.
    HANDLE held = CreateFileA(P("held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    HANDLE writer = CreateFileA(P("held.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);   // the fault: no write gets through
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);

    EXPECT_FALSE(U::ReplaceStringInFile(P("held.txt"), "alt", "neu"));
    CloseHandle(held);
    EXPECT_EQ("alt alt", ReadAll(P("held.txt")));
    EXPECT_EQ((std::vector<std::string>{"held.txt"}), testsupport::ListTree(m_dir.Path()));

    // Once it is free, the same call replaces the text.
    EXPECT_TRUE(U::ReplaceStringInFile(P("held.txt"), "alt", "neu"));
    EXPECT_EQ("neu neu", ReadAll(P("held.txt")));
    EXPECT_EQ((std::vector<std::string>{"held.txt"}), testsupport::ListTree(m_dir.Path()));
}

TEST_F(FileOperations, SaveByteVector)
{
    const std::vector<unsigned char> bytes = {'a', 0, 'b', 0xFF};
    const std::string bytesText("a\0b\xFF", 4);

    EXPECT_FALSE(U::SaveByteVector("", bytes, true));

    EXPECT_FALSE(U::SaveByteVector(P("missing.bin"), bytes, false));
    EXPECT_FALSE(Exists(P("missing.bin")));

    ASSERT_TRUE(MakeFile(P("empty.bin"), ""));
    EXPECT_FALSE(U::SaveByteVector(P("empty.bin"), bytes, false));
    EXPECT_EQ("", ReadAll(P("empty.bin")));

    ASSERT_TRUE(MakeFile(P("long.bin"), "a much longer old content"));
    EXPECT_TRUE(U::SaveByteVector(P("long.bin"), bytes, false));
    EXPECT_EQ(bytesText, ReadAll(P("long.bin")));   // truncated

    EXPECT_TRUE(U::SaveByteVector(P("new.bin"), bytes, true));
    EXPECT_EQ(bytesText, ReadAll(P("new.bin")));

    EXPECT_TRUE(U::SaveByteVector(P("none.bin"), {}, true));
    EXPECT_TRUE(Exists(P("none.bin")));
    EXPECT_EQ("", ReadAll(P("none.bin")));

    EXPECT_FALSE(U::SaveByteVector(P("nofolder\\x.bin"), bytes, true));
}
#endif

}  // namespace
