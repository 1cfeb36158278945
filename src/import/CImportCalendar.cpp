/*
 * Converts between civil dates and day counts since 1970-01-01, and formats dates and clock times
 * for the import logs. DaysFromCivil and DateFromDays are inverses built on 400-year eras.
 * LongDate checks the date, counts its days to find the weekday, and formats it with the French
 * names of the tables above.
 */
#include "import/CImportCalendar.h"

#include <cstdio>

namespace {

const char* const kWeekdays[] = {"Dim", "Lun", "Mar", "Mer", "Jeu", "Ven", "Sam"};
const char* const kMonths[] = {"Janvier",   "Février", "Mars",     "Avril",
                               "Mai",       "Juin",    "Juillet",  "Août",
                               "Septembre", "Octobre", "Novembre", "Décembre"};

}  // namespace

// Howard Hinnant's days_from_civil: exact for every Gregorian date.
int64_t CImportCalendar::DaysFromCivil(int year, int month, int day) {
    // January and February count as months of the year before, so a leap day falls at the end of
    // the shifted year. For 1970-01-01: y is 1969, era 4, yearOfEra 369, dayOfYear 306 and
    // dayOfEra 135080, and 4 × 146097 + 135080 - 719468 gives 0.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    // Floors toward negative infinity for negative years, so each era spans 400 whole years, which
    // is 146097 days.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int32_t CImportCalendar::DateFromDays(int64_t days) {
    // Moves onto the same shifted epoch that DaysFromCivil subtracts, then undoes its steps. The
    // year gets back its 1 for January and February.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return static_cast<int32_t>(year * 10000 + month * 100 + day);
}

bool CImportCalendar::IsValidDate(int year, int month, int day) {
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string CImportCalendar::LongDate(int32_t yyyymmdd) {
    const int year = yyyymmdd / 10000;
    const int month = yyyymmdd / 100 % 100;
    const int day = yyyymmdd % 100;
    // An invalid date gives an empty string.
    if (!IsValidDate(year, month, day)) return {};
    // 1970-01-01 was a Thursday.
    const int64_t days = DaysFromCivil(year, month, day);
    // Day 0 is a Thursday, index 4, and adding 7 keeps the remainder non-negative before 1970. For
    // example, day -1 (1969-12-31) gives (-1 + 7 + 4) % 7 = 3, which is "Mer".
    const int weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);
    char text[64];
    std::snprintf(text, sizeof text, "%s %02d %s %4d", kWeekdays[weekday], day, kMonths[month - 1],
                  year);
    return text;
}

std::string CImportCalendar::Clock(int32_t seconds) {
    char text[32];
    // Hours do not wrap at 24: 90000 seconds prints 25:00:00.
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", static_cast<long>(seconds / 3600),
                  static_cast<long>(seconds % 3600 / 60), static_cast<long>(seconds % 60));
    return text;
}
