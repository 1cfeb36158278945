#pragma once

#include <cstdint>
#include <string>

// Calendar arithmetic of the box-file import. A box stamps each read with its
// own date and clock; the import compares them as a civil date and time, with
// no time zone in between, so a range chosen by the operator means the same
// hours whatever the computer's zone or a daylight-saving change that night.
class CImportCalendar final {
public:
    CImportCalendar() = delete;

    // Days since 1970-01-01 of a proleptic Gregorian date.
    static int64_t DaysFromCivil(int year, int month, int day);
    // YYYYMMDD of a day count.
    static int32_t DateFromDays(int64_t days);
    // Whether the date exists (year 1900 to 9999, 30 February does not).
    static bool IsValidDate(int year, int month, int day);
    static bool IsValidDate(int32_t yyyymmdd) {
        return IsValidDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
    }

    // Milliseconds since 1970-01-01 00:00:00 of a civil date and time: the key
    // on which detections, ranges and markers are compared.
    static int64_t Stamp(int32_t yyyymmdd, int32_t seconds, int milliseconds) {
        const int64_t days = DaysFromCivil(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
        return (days * 86400 + seconds) * 1000 + milliseconds;
    }

    // "Dim 13 Décembre 2026": the French long date the logs show.
    static std::string LongDate(int32_t yyyymmdd);
    // "%02ld:%02ld:%02ld" of a time of day in seconds.
    static std::string Clock(int32_t seconds);
};
