#include <gtest/gtest.h>

#include "classlib/String.h"

TEST(CStringTest, SlicesStayInsideTheText)
{
    const CString text("Fertigstellen");
    struct Case { int first; int count; const char* mid; };
    const Case cases[] = { {0, 4, "Fert"}, {5, 100, "gstellen"}, {13, 1, ""}, {-3, 2, "Fe"}, {2, 0, ""}, {20, 3, ""} };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_STREQ(c.mid, text.Mid(c.first, c.count));
    }
    EXPECT_STREQ("Fert", text.Left(4));
    EXPECT_STREQ("", text.Left(-1));
    EXPECT_STREQ("len", text.Right(3));
    EXPECT_STREQ("Fertigstellen", text.Right(99));
}

TEST(CStringTest, FindReplaceAndFormat)
{
    CString text("a;b;;c");
    EXPECT_EQ(1, text.Find(';'));
    EXPECT_EQ(3, text.Find(';', 2));
    EXPECT_EQ(-1, text.Find('x'));
    EXPECT_EQ(4, text.ReverseFind(';'));
    EXPECT_EQ(3, text.Replace(";", "--"));
    EXPECT_STREQ("a--b----c", text);
    CString formatted;
    formatted.Format("Parse error in line %d : (%s)", 7, "x");
    EXPECT_STREQ("Parse error in line 7 : (x)", formatted);
    formatted.Format("%s", std::string(5000, 'q').c_str());
    EXPECT_EQ(5000, formatted.GetLength());
}

TEST(CStringTest, BufferRoundTripKeepsApiWrittenText)
{
    CString text;
    char* buffer = text.GetBuffer(16);
    strcpy(buffer, "Kopiere");
    text.ReleaseBuffer();
    EXPECT_STREQ("Kopiere", text);
    EXPECT_EQ(7, text.GetLength());
}

TEST(CStringTest, UmlautsAreCodePage1252)
{
    const CString text("aufräumen");
    EXPECT_EQ(9, text.GetLength());
    EXPECT_EQ(static_cast<char>(0xE4), text[4]);
}
