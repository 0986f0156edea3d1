#pragma once

// Calendar dates as eight-digit strings "YYYYMMDD" (Gregorian calendar).

#include <string>

class CZelDate {
public:
    // Today's local date, "YYYYMMDD".
    static std::string GetCurrentDate_YYYYMMTT();

    // The date `offset` days after `date` (before it for a negative offset).
    // With workdaysOnly, only Monday to Friday are counted and a date that
    // lies on a weekend moves on to the next working day in the offset's
    // direction. Empty for a date that is not eight digits of a valid day.
    static std::string CalculateVorlaufDatum_YYYYMMDD(const std::string& date, int offset, bool workdaysOnly);

    // "YYYYMMDD" of the given day, month and year (not checked).
    static std::string GetDateAsString(unsigned int day, unsigned int month, unsigned int year);

    // YYYYMMDD as a number, so that earlier dates give smaller numbers;
    // 0 for a text that is not eight digits.
    static long ConvertToLongDate_YYYYMMDD(std::string date);
};
