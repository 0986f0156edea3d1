// The date helpers that the age-based deletion relies on.
#include <gtest/gtest.h>

#include <windows.h>

#include "ZelUtilities/ZelDate.h"

namespace {

TEST(ZelDate, CurrentDateIsTodayAsEightDigits)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(CZelDate::GetDateAsString(now.wDay, now.wMonth, now.wYear), CZelDate::GetCurrentDate_YYYYMMTT());
}

TEST(ZelDate, GetDateAsStringTakesDayMonthYear)
{
    EXPECT_EQ("20240302", CZelDate::GetDateAsString(2, 3, 2024));
    EXPECT_EQ("19991231", CZelDate::GetDateAsString(31, 12, 1999));
}

TEST(ZelDate, CalculateVorlaufDatumTable)
{
    struct Case { const char* date; int offset; bool workdays; const char* expected; };
    const Case cases[] = {
        {"20240310", -7, false, "20240303"},
        {"20240310", -8, false, "20240302"},
        {"20240301", -1, false, "20240229"},   // leap year
        {"20230301", -1, false, "20230228"},
        {"20231231", 1, false, "20240101"},
        {"20240310", 0, false, "20240310"},
        {"20240101", -366, false, "20221231"},
        {"20240308", 1, true, "20240311"},     // Friday + 1 working day = Monday
        {"20240311", -1, true, "20240308"},    // Monday - 1 working day = Friday
        {"20240309", 0, true, "20240311"},     // Saturday moves on to Monday
        {"2024031", -1, false, ""},
        {"20240230", -1, false, ""},           // no such day
        {"2024x310", -1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + std::to_string(c.offset) + (c.workdays ? " workdays" : ""));
        EXPECT_EQ(c.expected, CZelDate::CalculateVorlaufDatum_YYYYMMDD(c.date, c.offset, c.workdays));
    }
}

TEST(ZelDate, ConvertToLongDateOrdersDates)
{
    EXPECT_EQ(20240302L, CZelDate::ConvertToLongDate_YYYYMMDD("20240302"));
    EXPECT_LT(CZelDate::ConvertToLongDate_YYYYMMDD("20231231"), CZelDate::ConvertToLongDate_YYYYMMDD("20240101"));
    EXPECT_EQ(0L, CZelDate::ConvertToLongDate_YYYYMMDD("gestern"));
}

}  // namespace
