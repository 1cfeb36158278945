#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

// The one time value of the acquisition: detection times, box clocks, clock
// differences, export times and durations.
//
// A value means either a time of day (seconds past local midnight of the race
// day, 24 hours more per later event day, so it may exceed 86 399) or an
// absolute time (seconds since 1970-01-01 00:00:00 UTC); the code that holds it
// knows which. Zero seconds and zero milliseconds means "no time known": it
// prints as fixed texts and sorts after every set value.
//
// A plain value type: six bytes of data, trivially copyable, no virtual
// destructor (nothing derives from it, and a vptr would double its size for
// every detection). Only the returned texts allocate. Every operation is safe
// to call from several threads at once (reentrant C library calls only).
//
// Negative values (a negative Difference, a handicap larger than a time) print
// in the time-of-day forms as a minus sign followed by the form of the
// magnitude, e.g. -0.5 s is "-00:00:00.50"; ParseHundredths and
// ParseMilliseconds read a leading minus as the sign of the whole time, so a
// negative handicap stored as text reads back as the same value.
class CChrono {
public:
    // The kinds accepted by CChrono(int kind).
    enum EKind : int { KindUnset = 0, KindAbsoluteNow = 1, KindTimeOfDayNow = 2 };

    CChrono() = default;
    // KindUnset, KindAbsoluteNow (system clock with milliseconds) or
    // KindTimeOfDayNow (local clock, hours*3600 + minutes*60 + seconds, with
    // milliseconds). Any other kind gives the unset value.
    explicit CChrono(int kind);
    CChrono(int32_t seconds, uint16_t milliseconds)
        : m_seconds(seconds), m_milliseconds(milliseconds) {}

    int32_t Seconds() const { return m_seconds; }
    uint16_t Milliseconds() const { return m_milliseconds; }

    bool IsSet() const { return m_seconds != 0 || m_milliseconds != 0; }
    void Clear() { *this = CChrono(); }

    // Absolute -> local time of day. An unset value stays unset.
    void ToTimeOfDay();
    // Time of day -> absolute, counted from today's local midnight. An unset
    // value stays unset.
    void ToAbsolute();

    // The parsers return false and leave the value unchanged when the text does
    // not match or a number is out of range.

    // Date "YYYYMMDD", time "HHMMSS", local calendar -> absolute; hundredths 0-99.
    bool SetFromDateTime(std::string_view date, std::string_view time, int hundredths);
    // Date "YYYYMMDD", time "H:M:S.mmm" or "HHMMSS.mmm" (box clock), local
    // calendar -> absolute. The fraction is milliseconds as written; 1000 or
    // more carries into the seconds, as in ParseMilliseconds.
    bool SetFromDateAndClock(std::string_view date, std::string_view time);
    // Time of day "H:M:S.hh", "H.M.S.hh", "H.M.S" or "H:M:S". The fraction is
    // a whole number of hundredths, 0 to 99 (".5" is 5 hundredths).
    bool ParseHundredths(std::string_view text);
    // A time the operator types (a minimum gap, a passage time): one of the
    // forms of ParseHundredths written exactly, "H:M:S", "H.M.S", "H:M:S.hh"
    // or "H.M.S.hh", digits only, minutes and seconds 0 to 59, one or two
    // digits of hundredths, blanks allowed around it. No sign and nothing
    // after it: ParseHundredths reads past both, which suits stored texts and
    // would turn a typing slip into a time nobody meant.
    bool ParseTypedHundredths(std::string_view text);
    // Time of day "H:M:S.mmm" or "H.M.S.mmm"; the fraction (0 to 65535) is
    // milliseconds and carries into the seconds.
    bool ParseMilliseconds(std::string_view text);

    // a - b and a + b, milliseconds borrowed from or carried into the seconds.
    // Seconds beyond the 32-bit range wrap around.
    static CChrono Difference(const CChrono& a, const CChrono& b);
    static CChrono Sum(const CChrono& a, const CChrono& b);

    // Set values first, by seconds then milliseconds; unset values last.
    friend std::strong_ordering operator<=>(const CChrono& a, const CChrono& b);
    friend bool operator==(const CChrono& a, const CChrono& b) = default;

    // Absolute forms, from the local calendar.
    std::string FormatLongDate() const;         // "Ven 15 Mars 2024" (always French)
    std::string FormatDate() const;             // "15/03/2024"
    std::string FormatClockHundredths() const;  // "12:34:56.78"; unset "00:00:00.00"
    std::string FormatClock() const;            // "12:34:56"; unset "00:00:00"

    // Time-of-day forms; hours are not wrapped at 24.
    std::string FormatHundredths() const;  // "26:03:04.50", milliseconds truncated
    std::string FormatSecondsUp() const;   // "26:03:05", rounded up to the second
    std::string FormatDayTime() const;     // "+24h 02:03:05", rounded up
    std::string FormatCompact() const;     // "260305": rounded up, no colons or leading zeros
    std::string FormatSeconds() const;     // "26:03:04", milliseconds dropped

private:
    int32_t m_seconds = 0;
    uint16_t m_milliseconds = 0;
};
