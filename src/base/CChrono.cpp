#include "base/CChrono.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<CChrono>, "CChrono is copied for every detection");

namespace {

using TNumbers = std::array<int64_t, 4>;

// Numbers in time texts are limited to the 32-bit range: no valid time needs
// more, and it keeps h * 3600 * 1000 far from the 64-bit limit.
constexpr int64_t kMaxNumber = std::numeric_limits<int32_t>::max();

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `text` the way sscanf reads it with `form` and returns how many numbers
// were converted before the first mismatch. Only what the time forms use is
// supported: literal characters, and %d / %ld with an optional width (which
// counts the sign and digits after the skipped blanks). Text after the last
// conversion is ignored, as sscanf does. Where sscanf would be undefined (a
// number too large for its type), the scan stops at that number instead.
int ScanForm(std::string_view text, std::string_view form, TNumbers& numbers) {
    size_t t = 0;
    int count = 0;
    size_t f = 0;
    while (f < form.size()) {
        if (form[f] != '%') {
            if (t >= text.size() || text[t] != form[f]) return count;
            ++t;
            ++f;
            continue;
        }
        ++f;
        size_t width = 0;
        while (f < form.size() && IsDigit(form[f])) width = width * 10 + (form[f++] - '0');
        if (f < form.size() && form[f] == 'l') ++f;
        ++f;  // the 'd'

        while (t < text.size() && IsBlank(text[t])) ++t;
        const size_t end = width == 0 ? text.size() : std::min(text.size(), t + width);
        size_t p = t;
        bool negative = false;
        if (p < end && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
        const size_t firstDigit = p;
        int64_t value = 0;
        while (p < end && IsDigit(text[p])) {
            value = value * 10 + (text[p++] - '0');
            if (value > kMaxNumber) return count;
        }
        if (p == firstDigit || count >= static_cast<int>(numbers.size())) return count;
        numbers[count++] = negative ? -value : value;
        t = p;
    }
    return count;
}

// A leading minus is the sign of the whole time ("-00:00:30.50" is minus 30.5
// seconds), which is how the time-of-day forms print negative values.
bool HasLeadingMinus(std::string_view text) {
    size_t t = 0;
    while (t < text.size() && IsBlank(text[t])) ++t;
    return t < text.size() && text[t] == '-';
}

int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t TotalMilliseconds(const CChrono& c) {
    return static_cast<int64_t>(c.Seconds()) * 1000 + c.Milliseconds();
}

// Splits a count of milliseconds into normalised fields; false when the seconds
// do not fit the 32-bit field.
bool FromTotal(int64_t total, CChrono& out) {
    const int64_t seconds = FloorDiv(total, 1000);
    if (seconds < std::numeric_limits<int32_t>::min() ||
        seconds > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    out = CChrono(static_cast<int32_t>(seconds), static_cast<uint16_t>(total - seconds * 1000));
    return true;
}

// Like FromTotal, but seconds beyond the 32-bit range wrap around instead of
// failing: arithmetic has no way to report an error.
CChrono FromTotalWrapping(int64_t total) {
    const int64_t seconds = FloorDiv(total, 1000);
    return CChrono(static_cast<int32_t>(seconds), static_cast<uint16_t>(total - seconds * 1000));
}

// h, m, s of `n` plus a fraction already in milliseconds. The first number
// carries the sign of the whole time when the text began with a minus.
bool ComposeTimeOfDay(bool negative, const TNumbers& n, int64_t fractionMs, CChrono& out) {
    const int64_t hours = negative ? -n[0] : n[0];
    int64_t total = (hours * 3600 + n[1] * 60 + n[2]) * 1000 + fractionMs;
    return FromTotal(negative ? -total : total, out);
}

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int64_t year, int64_t month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A local calendar date and clock -> absolute seconds, daylight saving decided
// by the C library. Rejects values out of range, including days past the end
// of the month, which mktime would silently move into the next month.
bool LocalToAbsolute(const TNumbers& date, int64_t hour, int64_t minute, int64_t second,
                     int64_t& out) {
    const int64_t year = date[0], month = date[1], day = date[2];
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return false;
    }
    // Box clocks are converted for every detection read, and mktime() is most
    // of a conversion's cost. Zone offsets change only on whole minutes, so
    // each thread keeps the start of the last minute it converted, with the
    // zone that was in force then.
    struct CMinuteCache {
        int64_t key = -1;
        int64_t start = 0;
        std::string zone;
    };
    thread_local CMinuteCache cache;
    const int64_t key = (((year * 13 + month) * 32 + day) * 24 + hour) * 60 + minute;
    const char* zone = std::getenv("TZ");
    const std::string_view zoneText = zone ? zone : "";
    if (cache.key != key || cache.zone != zoneText) {
        tm cal{};
        cal.tm_year = static_cast<int>(year - 1900);
        cal.tm_mon = static_cast<int>(month - 1);
        cal.tm_mday = static_cast<int>(day);
        cal.tm_hour = static_cast<int>(hour);
        cal.tm_min = static_cast<int>(minute);
        cal.tm_isdst = -1;
        // mktime's -1 is also a valid time; a successful call always sets tm_wday.
        cal.tm_wday = -1;
        const time_t start = mktime(&cal);
        if (cal.tm_wday < 0) return false;
        cache.key = key;
        cache.start = start;
        cache.zone.assign(zoneText);
    }
    out = cache.start + second;
    return true;
}

bool LocalCalendar(const CChrono& c, tm& out) {
    const time_t seconds = FloorDiv(TotalMilliseconds(c), 1000);
    return localtime_r(&seconds, &out) != nullptr;
}

// A time of day as sign and magnitude, so that negative values print as a
// minus sign and the form of their magnitude.
struct SClockParts {
    const char* sign;
    long long hours, minutes, seconds, hundredths;
};

SClockParts SplitClock(const CChrono& c, bool roundUp) {
    const int64_t total = TotalMilliseconds(c);
    const int64_t magnitude = total < 0 ? -total : total;
    int64_t seconds = magnitude / 1000;
    const int64_t rest = magnitude % 1000;
    if (roundUp && rest != 0) ++seconds;
    return {total < 0 ? "-" : "", seconds / 3600, seconds % 3600 / 60, seconds % 60,
            roundUp ? 0 : rest / 10};
}

// "%02lld" of a value that is never negative. The clock forms are written
// for every detection recorded; printf would be most of their cost.
char* PutTwoDigits(char* out, char* end, long long value) {
    if (value < 10) *out++ = '0';
    return std::to_chars(out, end, value).ptr;
}

// "%s%02lld:%02lld:%02lld" of the parts, then ".%02lld" with `hundredths`.
std::string ClockText(const SClockParts& p, bool hundredths) {
    char text[64];
    char* const end = text + sizeof text;
    char* out = text;
    for (const char* sign = p.sign; *sign; ++sign) *out++ = *sign;
    out = PutTwoDigits(out, end, p.hours);
    *out++ = ':';
    out = PutTwoDigits(out, end, p.minutes);
    *out++ = ':';
    out = PutTwoDigits(out, end, p.seconds);
    if (hundredths) {
        *out++ = '.';
        out = PutTwoDigits(out, end, p.hundredths);
    }
    return std::string(text, out);
}

std::string FormatClockParts(const SClockParts& p) { return ClockText(p, false); }

}  // namespace

CChrono::CChrono(int kind) {
    if (kind != KindAbsoluteNow && kind != KindTimeOfDayNow) return;
    // One reading of the clock for both fields, so that they never straddle a second.
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const time_t now = FloorDiv(nowMs, 1000);
    m_milliseconds = static_cast<uint16_t>(nowMs - static_cast<int64_t>(now) * 1000);
    if (kind == KindAbsoluteNow) {
        m_seconds = static_cast<int32_t>(now);  // 32-bit seconds wrap in 2038
        return;
    }
    tm cal{};
    if (localtime_r(&now, &cal) == nullptr) {
        m_milliseconds = 0;
        return;
    }
    m_seconds = cal.tm_hour * 3600 + cal.tm_min * 60 + cal.tm_sec;
}

void CChrono::ToTimeOfDay() {
    // The zero value means "no time"; converting it must not invent 01:00:00.
    if (!IsSet()) return;
    const time_t absolute = m_seconds;
    tm cal{};
    if (localtime_r(&absolute, &cal) == nullptr) return;
    m_seconds = cal.tm_hour * 3600 + cal.tm_min * 60 + cal.tm_sec;
}

void CChrono::ToAbsolute() {
    if (!IsSet()) return;
    const time_t now = std::time(nullptr);
    tm midnight{};
    if (localtime_r(&now, &midnight) == nullptr) return;
    midnight.tm_hour = 0;
    midnight.tm_min = 0;
    midnight.tm_sec = 0;
    midnight.tm_isdst = -1;
    midnight.tm_wday = -1;
    const time_t start = mktime(&midnight);
    if (midnight.tm_wday < 0) return;
    m_seconds = static_cast<int32_t>(static_cast<int64_t>(start) + m_seconds);
}

bool CChrono::SetFromDateTime(std::string_view date, std::string_view time, int hundredths) {
    TNumbers d{}, t{};
    int64_t absolute = 0;
    CChrono result;
    if (hundredths < 0 || hundredths > 99 || ScanForm(date, "%4d%02d%02d", d) != 3 ||
        ScanForm(time, "%02d%02d%02d", t) != 3 || !LocalToAbsolute(d, t[0], t[1], t[2], absolute) ||
        !FromTotal(absolute * 1000 + hundredths * 10, result)) {
        return false;
    }
    *this = result;
    return true;
}

bool CChrono::SetFromDateAndClock(std::string_view date, std::string_view time) {
    TNumbers d{}, t{};
    if (ScanForm(date, "%4d%02d%02d", d) != 3) return false;
    if (ScanForm(time, "%ld:%ld:%ld.%ld", t) != 4 && ScanForm(time, "%02d%02d%02d.%d", t) != 4) {
        return false;
    }
    // Same fraction rule as ParseMilliseconds, which reads the same box clock
    // field: milliseconds kept in 16 bits, carried into the seconds.
    if (t[3] < 0 || t[3] > 0xFFFF) return false;
    int64_t absolute = 0;
    CChrono result;
    if (!LocalToAbsolute(d, t[0], t[1], t[2], absolute) ||
        !FromTotal(absolute * 1000 + t[3], result)) {
        return false;
    }
    *this = result;
    return true;
}

bool CChrono::ParseHundredths(std::string_view text) {
    TNumbers n{};
    const bool negative = HasLeadingMinus(text);
    CChrono result;
    if (ScanForm(text, "%ld:%ld:%ld.%ld", n) == 4 || ScanForm(text, "%ld.%ld.%ld.%ld", n) == 4) {
        // More than two digits of hundredths would leave 1000 ms or more in the
        // field; a malformed fraction is refused rather than mis-read.
        if (n[3] < 0 || n[3] > 99 || !ComposeTimeOfDay(negative, n, n[3] * 10, result)) {
            return false;
        }
    } else if (ScanForm(text, "%ld.%ld.%ld", n) == 3 || ScanForm(text, "%ld:%ld:%ld", n) == 3) {
        if (!ComposeTimeOfDay(negative, n, 0, result)) return false;
    } else {
        return false;
    }
    *this = result;
    return true;
}

bool CChrono::ParseTypedHundredths(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    const std::string_view time = text.substr(begin, end - begin);
    size_t at = 0;
    // Reads 1 to `maxDigits` digits at `at`; -1 when there are none or more.
    const auto number = [&time, &at](size_t maxDigits) {
        const size_t first = at;
        int64_t value = 0;
        while (at < time.size() && IsDigit(time[at]) && at - first < maxDigits) {
            value = value * 10 + (time[at++] - '0');
            if (value > kMaxNumber) return int64_t{-1};
        }
        const bool tooLong = at < time.size() && IsDigit(time[at]);
        return at == first || tooLong ? int64_t{-1} : value;
    };
    // Hours as long as ParseHundredths allows; it refuses what overflows.
    if (number(time.size()) < 0 || at >= time.size()) return false;
    const char separator = time[at];
    if (separator != ':' && separator != '.') return false;
    for (int field = 0; field < 2; ++field) {
        if (at >= time.size() || time[at++] != separator) return false;
        const int64_t value = number(2);
        if (value < 0 || value > 59) return false;
    }
    if (at < time.size() && (time[at++] != '.' || number(2) < 0)) return false;
    return at == time.size() && ParseHundredths(time);
}

bool CChrono::ParseMilliseconds(std::string_view text) {
    TNumbers n{};
    CChrono result;
    if (ScanForm(text, "%ld:%ld:%ld.%ld", n) != 4 && ScanForm(text, "%ld.%ld.%ld.%ld", n) != 4) {
        return false;
    }
    // The fraction is kept in 16 bits; a larger one would be silently cut.
    if (n[3] < 0 || n[3] > 0xFFFF || !ComposeTimeOfDay(HasLeadingMinus(text), n, n[3], result)) {
        return false;
    }
    *this = result;
    return true;
}

CChrono CChrono::Difference(const CChrono& a, const CChrono& b) {
    return FromTotalWrapping(TotalMilliseconds(a) - TotalMilliseconds(b));
}

CChrono CChrono::Sum(const CChrono& a, const CChrono& b) {
    return FromTotalWrapping(TotalMilliseconds(a) + TotalMilliseconds(b));
}

std::strong_ordering operator<=>(const CChrono& a, const CChrono& b) {
    if (a.IsSet() != b.IsSet())
        return a.IsSet() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.m_seconds != b.m_seconds) return a.m_seconds <=> b.m_seconds;
    return a.m_milliseconds <=> b.m_milliseconds;
}

std::string CChrono::FormatLongDate() const {
    static constexpr const char* kDays[] = {"Dim", "Lun", "Mar", "Mer", "Jeu", "Ven", "Sam"};
    static constexpr const char* kMonths[] = {"Janvier",   "Février", "Mars",     "Avril",
                                              "Mai",       "Juin",    "Juillet",  "Août",
                                              "Septembre", "Octobre", "Novembre", "Décembre"};
    tm cal{};
    if (!LocalCalendar(*this, cal)) return {};
    const char* day = cal.tm_wday >= 0 && cal.tm_wday < 7 ? kDays[cal.tm_wday] : "";
    const char* month = cal.tm_mon >= 0 && cal.tm_mon < 12 ? kMonths[cal.tm_mon] : "";
    char text[64];
    std::snprintf(text, sizeof text, "%s %02d %s %4d", day, cal.tm_mday, month, cal.tm_year + 1900);
    return text;
}

std::string CChrono::FormatDate() const {
    tm cal{};
    if (!LocalCalendar(*this, cal)) return "00/00/0000";
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%2d", cal.tm_mday, cal.tm_mon + 1,
                  cal.tm_year + 1900);
    return text;
}

std::string CChrono::FormatClockHundredths() const {
    tm cal{};
    if (!IsSet() || !LocalCalendar(*this, cal)) return "00:00:00.00";
    const int64_t total = TotalMilliseconds(*this);
    const int hundredths = static_cast<int>((total - FloorDiv(total, 1000) * 1000) / 10);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", cal.tm_hour, cal.tm_min, cal.tm_sec,
                  hundredths);
    return text;
}

std::string CChrono::FormatClock() const {
    tm cal{};
    if (!IsSet() || !LocalCalendar(*this, cal)) return "00:00:00";
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", cal.tm_hour, cal.tm_min, cal.tm_sec);
    return text;
}

std::string CChrono::FormatHundredths() const { return ClockText(SplitClock(*this, false), true); }

std::string CChrono::FormatSecondsUp() const { return FormatClockParts(SplitClock(*this, true)); }

std::string CChrono::FormatDayTime() const {
    SClockParts p = SplitClock(*this, true);
    // A day prefix means nothing for a negative duration; it prints like FormatSecondsUp.
    if (p.hours < 24 || *p.sign != '\0') return FormatClockParts(p);
    const long long days = p.hours / 24;
    p.hours %= 24;
    char text[48];
    std::snprintf(text, sizeof text, "+%lldh %02lld:%02lld:%02lld", 24 * days, p.hours, p.minutes,
                  p.seconds);
    return text;
}

std::string CChrono::FormatCompact() const {
    const SClockParts p = SplitClock(*this, true);
    char digits[48];
    std::snprintf(digits, sizeof digits, "%02lld%02lld%02lld", p.hours, p.minutes, p.seconds);
    const std::string_view all(digits);
    const size_t first = all.find_first_not_of('0');
    if (first == std::string_view::npos) return {};
    return std::string(p.sign) + std::string(all.substr(first));
}

std::string CChrono::FormatSeconds() const { return FormatClockParts(SplitClock(*this, false)); }
