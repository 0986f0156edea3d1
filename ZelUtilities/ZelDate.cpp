#include "ZelUtilities/ZelDate.h"

#include <windows.h>

#include <cstdio>

namespace {

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
long long DaysFromCivil(int y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

bool IsEightDigits(const std::string& s)
{
    if (s.size() != 8)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool ParseDate(const std::string& s, long long& days)
{
    if (!IsEightDigits(s))
        return false;
    const int y = std::stoi(s.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoi(s.substr(4, 2)));
    const unsigned d = static_cast<unsigned>(std::stoi(s.substr(6, 2)));
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    days = DaysFromCivil(y, m, d);
    int yy;
    unsigned mm, dd;
    CivilFromDays(days, yy, mm, dd);
    return yy == y && mm == m && dd == d;  // rejects 31 April and the like
}

bool IsWeekend(long long days)
{
    // 1970-01-01 was a Thursday; 0 = Monday.
    const long long weekday = ((days % 7) + 7 + 3) % 7;
    return weekday >= 5;
}

}  // namespace

std::string CZelDate::GetCurrentDate_YYYYMMTT()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return GetDateAsString(now.wDay, now.wMonth, now.wYear);
}

std::string CZelDate::CalculateVorlaufDatum_YYYYMMDD(const std::string& date, int offset, bool workdaysOnly)
{
    long long days = 0;
    if (!ParseDate(date, days))
        return std::string();
    if (!workdaysOnly) {
        days += offset;
    } else {
        const int step = offset < 0 ? -1 : 1;
        for (int left = offset < 0 ? -offset : offset; left > 0;) {
            days += step;
            if (!IsWeekend(days))
                --left;
        }
        while (IsWeekend(days))
            days += step;
    }
    int y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    if (y < 0 || y > 9999)
        return std::string();
    return GetDateAsString(d, m, static_cast<unsigned>(y));
}

std::string CZelDate::GetDateAsString(unsigned int day, unsigned int month, unsigned int year)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%04u%02u%02u", year, month, day);
    return buffer;
}

long CZelDate::ConvertToLongDate_YYYYMMDD(std::string date)
{
    if (!IsEightDigits(date))
        return 0;
    return std::stol(date);
}
