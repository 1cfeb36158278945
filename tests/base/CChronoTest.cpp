#include "base/CChrono.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

// Lets gtest show values as "seconds s ms ms" in failure messages.
void PrintTo(const CChrono& c, std::ostream* os) {
    *os << c.Seconds() << " s " << c.Milliseconds() << " ms";
}

namespace {

// Paris time written as a POSIX rule, so the tests need no tzdata and give the
// same calendar on any machine (the rule matches Paris from 1996 on, and for
// any winter date).
constexpr const char* kParisRule = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sets TZ for the duration of a test and restores the previous setting.
class CChronoLocalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) m_savedTz = tz;
        setenv("TZ", kParisRule, 1);
        tzset();
    }
    void TearDown() override {
        if (m_savedTz) {
            setenv("TZ", m_savedTz->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> m_savedTz;
};

// Every failed parse must leave this value in place.
const CChrono kBefore(777, 7);

struct SParseCase {
    const char* text;
    bool ok;
    int32_t seconds;
    uint16_t milliseconds;
};

// A successful parse gives the expected value; a failed one leaves it alone.
template <size_t N>
void CheckParseCases(const SParseCase (&cases)[N], bool (CChrono::*parse)(std::string_view)) {
    for (const SParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        CChrono value = kBefore;
        EXPECT_EQ((value.*parse)(c.text), c.ok);
        EXPECT_EQ(value, c.ok ? CChrono(c.seconds, c.milliseconds) : kBefore);
    }
}

TEST(CChronoTest, ParseHundredthsAcceptsTheFourFormsAsSscanfWould) {
    const SParseCase cases[] = {
        {"12:34:56.78", true, 45296, 780},
        {"12.34.56.78", true, 45296, 780},
        {"12.34.56", true, 45296, 0},
        {"12:34:56", true, 45296, 0},
        // The fraction counts whole hundredths, whatever its digits.
        {"10:00:00.5", true, 36000, 50},
        {"10:00:00.50", true, 36000, 500},
        // The four-number form stops at the missing fraction; H:M:S still reads.
        {"12:34:56.", true, 45296, 0},
        {" 1: 2: 3. 4", true, 3723, 40},
        {"1:2:3.4 and more", true, 3723, 40},
        {"+1:+2:+3", true, 3723, 0},
        {"24:0:0.0", true, 86400, 0},
        {"26:03:04.50", true, 93784, 500},
        {"1:75:00", true, 8100, 0},
        {"1:-30:00", true, 1800, 0},
        // A leading minus is the sign of the whole time.
        {"-00:00:30.50", true, -31, 500},
        {"-1:01:01", true, -3661, 0},
        {"596523:14:07.99", true, INT32_MAX, 990},
        {"12:34", false, 0, 0},
        {"12.34:56", false, 0, 0},
        {":1:2:3", false, 0, 0},
        {"- 1:00:00", false, 0, 0},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"abc", false, 0, 0},
        // Three digits of hundredths would leave 1000 ms or more in the value.
        {"10:00:00.100", false, 0, 0},
        {"10:00:00.-5", false, 0, 0},
        // Beyond the 32-bit seconds, and beyond any integer type.
        {"596523:14:08", false, 0, 0},
        {"99999999999:00:00", false, 0, 0},
        {"1:2:99999999999999999999999", false, 0, 0},
    };
    CheckParseCases(cases, &CChrono::ParseHundredths);
}

TEST(CChronoTest, ParseMillisecondsCarriesTheFractionIntoSeconds) {
    const SParseCase cases[] = {
        {"00:00:59.1500", true, 60, 500},
        {"00:59:59.1000", true, 3600, 0},
        {"12:34:56.789", true, 45296, 789},
        {"12.34.56.789", true, 45296, 789},
        {"12:34:56.5", true, 45296, 5},
        {"00:00:00.65535", true, 65, 535},
        {"-00:00:01.250", true, -2, 750},
        {"596523:14:07.999", true, INT32_MAX, 999},
        // No three-number form.
        {"12:34:56", false, 0, 0},
        {"12.34.56", false, 0, 0},
        // A fraction that does not fit 16 bits is refused, not cut.
        {"00:00:00.65536", false, 0, 0},
        {"12:34:56.-1", false, 0, 0},
        {"596523:14:07.1000", false, 0, 0},
        {"", false, 0, 0},
    };
    CheckParseCases(cases, &CChrono::ParseMilliseconds);
}

TEST(CChronoTest, ParseTypedHundredthsTakesOnlyAWholeWellFormedTime) {
    const SParseCase cases[] = {
        {"00:00:30", true, 30, 0},
        {"12.34.56.78", true, 45296, 780},
        {"12:34:56.78", true, 45296, 780},
        {"10:00:00.5", true, 36000, 50},
        {" 0:5:07 ", true, 307, 0},
        {"26:03:04.50", true, 93784, 500},
        {"596523:14:07.99", true, INT32_MAX, 990},
        // What ParseHundredths reads past: signs, ranges, trailing text.
        {"-00:00:30", false, 0, 0},
        {"+00:00:30", false, 0, 0},
        {"00:00:-1", false, 0, 0},
        {"99:99:99", false, 0, 0},
        {"00:60:00", false, 0, 0},
        {"00:00:60", false, 0, 0},
        {"00:00:30garbage", false, 0, 0},
        {"00:00:30 1", false, 0, 0},
        {"1:2:3.4 and more", false, 0, 0},
        {" 1: 2: 3", false, 0, 0},
        {"12:34:56.", false, 0, 0},
        {"10:00:00.100", false, 0, 0},
        {"00:000:30", false, 0, 0},
        {"12.34:56", false, 0, 0},
        {"12:34", false, 0, 0},
        {"12:34:56:78", false, 0, 0},
        {"596523:14:08", false, 0, 0},
        {"99999999999999999999999:00:00", false, 0, 0},
        {"", false, 0, 0},
        {"  ", false, 0, 0},
    };
    CheckParseCases(cases, &CChrono::ParseTypedHundredths);
}

TEST(CChronoTest, NegativeTimesReadBackFromTheirHundredthsText) {
    // A negative handicap is stored with FormatHundredths and read again with
    // ParseHundredths; the sign must survive the trip.
    const CChrono values[] = {{-31, 500}, {-3661, 0}, {-90000, 10}, {45296, 780}, {93784, 500}};
    for (const CChrono& v : values) {
        const std::string text = v.FormatHundredths();
        SCOPED_TRACE(text);
        CChrono back;
        ASSERT_TRUE(back.ParseHundredths(text));
        EXPECT_EQ(back, v);
    }
}

struct SDayFormCase {
    CChrono value;
    const char* hundredths;
    const char* secondsUp;
    const char* dayTime;
    const char* compact;
    const char* seconds;
};

TEST(CChronoTest, TimeOfDayForms) {
    const SDayFormCase cases[] = {
        {{0, 0}, "00:00:00.00", "00:00:00", "00:00:00", "", "00:00:00"},
        {{45296, 780}, "12:34:56.78", "12:34:57", "12:34:57", "123457", "12:34:56"},
        {{65, 0}, "00:01:05.00", "00:01:05", "00:01:05", "105", "00:01:05"},
        {{0, 5}, "00:00:00.00", "00:00:01", "00:00:01", "1", "00:00:00"},
        // Rounding up carries across the minute, the hour and the day.
        {{59, 999}, "00:00:59.99", "00:01:00", "00:01:00", "100", "00:00:59"},
        {{3599, 1}, "00:59:59.00", "01:00:00", "01:00:00", "10000", "00:59:59"},
        {{39599, 1}, "10:59:59.00", "11:00:00", "11:00:00", "110000", "10:59:59"},
        {{39599, 0}, "10:59:59.00", "10:59:59", "10:59:59", "105959", "10:59:59"},
        {{86399, 500}, "23:59:59.50", "24:00:00", "+24h 00:00:00", "240000", "23:59:59"},
        {{86400, 0}, "24:00:00.00", "24:00:00", "+24h 00:00:00", "240000", "24:00:00"},
        {{93784, 500}, "26:03:04.50", "26:03:05", "+24h 02:03:05", "260305", "26:03:04"},
        {{176400, 0}, "49:00:00.00", "49:00:00", "+48h 01:00:00", "490000", "49:00:00"},
        {{INT32_MAX, 999},
         "596523:14:07.99",
         "596523:14:08",
         "+596520h 03:14:08",
         "5965231408",
         "596523:14:07"},
        // Milliseconds beyond 999 carry instead of printing three hundredths digits.
        {{0, 1500}, "00:00:01.50", "00:00:02", "00:00:02", "2", "00:00:01"},
        // Negative values: a minus sign and the form of the magnitude (-30.5 s here).
        {{-31, 500}, "-00:00:30.50", "-00:00:31", "-00:00:31", "-31", "-00:00:30"},
        {{-1, 0}, "-00:00:01.00", "-00:00:01", "-00:00:01", "-1", "-00:00:01"},
        {{-90000, 0}, "-25:00:00.00", "-25:00:00", "-25:00:00", "-250000", "-25:00:00"},
        {{INT32_MIN, 0},
         "-596523:14:08.00",
         "-596523:14:08",
         "-596523:14:08",
         "-5965231408",
         "-596523:14:08"},
    };
    for (const SDayFormCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        EXPECT_EQ(c.value.FormatHundredths(), c.hundredths);
        EXPECT_EQ(c.value.FormatSecondsUp(), c.secondsUp);
        EXPECT_EQ(c.value.FormatDayTime(), c.dayTime);
        EXPECT_EQ(c.value.FormatCompact(), c.compact);
        EXPECT_EQ(c.value.FormatSeconds(), c.seconds);
    }
}

TEST(CChronoTest, DifferenceBorrowsAndSumCarries) {
    struct SCase {
        CChrono a, b, difference, sum;
    };
    const SCase cases[] = {
        {{10, 200}, {9, 900}, {0, 300}, {20, 100}},
        {{9, 900}, {10, 200}, {-1, 700}, {20, 100}},
        {{0, 600}, {0, 700}, {-1, 900}, {1, 300}},
        {{0, 500}, {0, 500}, {0, 0}, {1, 0}},
        {{-1, 700}, {0, 300}, {-1, 400}, {0, 0}},
        {{0, 1500}, {0, 0}, {1, 500}, {1, 500}},
        // Out of the 32-bit range the seconds wrap instead of overflowing.
        {{INT32_MAX, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX - 1, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " and " + testing::PrintToString(c.b));
        EXPECT_EQ(CChrono::Difference(c.a, c.b), c.difference);
        EXPECT_EQ(CChrono::Sum(c.a, c.b), c.sum);
    }
}

TEST(CChronoTest, OrderingPutsUnsetValuesLast) {
    struct SCase {
        CChrono a, b;
        int order;  // sign of a - b
    };
    const SCase cases[] = {
        {{5, 0}, {}, -1},      {{0, 1}, {}, -1},     {{-5, 0}, {}, -1},
        {{}, {}, 0},           {{5, 0}, {5, 1}, -1}, {{5, 999}, {6, 0}, -1},
        {{-1, 0}, {1, 0}, -1}, {{7, 7}, {7, 7}, 0},  {{5, 1}, {5, 0}, 1},
    };
    for (const SCase& c : cases) {
        // Each pair both ways round.
        for (int swap = 0; swap < 2; ++swap) {
            const CChrono& a = swap ? c.b : c.a;
            const CChrono& b = swap ? c.a : c.b;
            const int order = swap ? -c.order : c.order;
            SCOPED_TRACE(testing::PrintToString(a) + " vs " + testing::PrintToString(b));
            EXPECT_EQ(a < b, order < 0);
            EXPECT_EQ(a <= b, order <= 0);
            EXPECT_EQ(a > b, order > 0);
            EXPECT_EQ(a >= b, order >= 0);
            EXPECT_EQ(a == b, order == 0);
            EXPECT_EQ(a != b, order != 0);
        }
    }
}

TEST(CChronoTest, StateAndKinds) {
    CChrono value(12, 0);
    EXPECT_TRUE(value.IsSet());
    EXPECT_TRUE(CChrono(0, 1).IsSet());
    value.Clear();
    EXPECT_FALSE(value.IsSet());
    EXPECT_EQ(value, CChrono());
    EXPECT_FALSE(CChrono(CChrono::KindUnset).IsSet());
    // An unknown kind must not leave garbage in the fields.
    EXPECT_EQ(CChrono(7), CChrono());

    // Read with the clock the value reads: std::time() follows the kernel's
    // coarse second, which may lag the precise clock by a tick.
    const auto secondsNow = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = secondsNow();
    const CChrono now(CChrono::KindAbsoluteNow);
    const int64_t after = secondsNow();
    EXPECT_GE(now.Seconds(), before);
    EXPECT_LE(now.Seconds(), after);
    EXPECT_LT(now.Milliseconds(), 1000);
}

TEST_F(CChronoLocalTest, TimeOfDayNowIsTheLocalClock) {
    CChrono absolute(CChrono::KindAbsoluteNow);
    const CChrono timeOfDay(CChrono::KindTimeOfDayNow);
    absolute.ToTimeOfDay();
    const CChrono gap = CChrono::Difference(timeOfDay, absolute);
    if (gap.Seconds() < -3600) GTEST_SKIP() << "midnight passed between the two readings";
    // Compared as numbers: a gap of exactly zero is the unset value, which sorts last.
    const int64_t gapMs = int64_t{gap.Seconds()} * 1000 + gap.Milliseconds();
    EXPECT_GE(gapMs, 0);
    EXPECT_LE(gapMs, 2000);
    EXPECT_LT(timeOfDay.Milliseconds(), 1000);
}

struct SDateCase {
    const char* date;
    const char* time;
    bool ok;
    int32_t seconds;  // absolute
    uint16_t milliseconds;
};

TEST_F(CChronoLocalTest, SetFromDateTime) {
    struct SCase {
        SDateCase base;
        int hundredths;
    };
    const SCase cases[] = {
        {{"20240315", "123456", true, 1710502496, 780}, 78},
        {{"20240815", "120000", true, 1723716000, 0}, 0},  // summer time
        {{"20240229", "120000", true, 1709204400, 50}, 5},
        {{" 20240315", "123456", true, 1710502496, 0}, 0},
        // sscanf's widths: the day is read from the one digit left.
        {{"2024031", "120000", true, 1709290800, 0}, 0},
        {{"20380119", "041407", true, INT32_MAX, 0}, 0},
        {{"20240315", "123460", false, 0, 0}, 0},
        {{"20240315", "126000", false, 0, 0}, 0},
        {{"20240315", "240000", false, 0, 0}, 0},
        {{"20241315", "120000", false, 0, 0}, 0},
        {{"20240015", "120000", false, 0, 0}, 0},
        {{"20240100", "120000", false, 0, 0}, 0},
        // Days past the end of the month, which mktime would move into the next one.
        {{"20240230", "120000", false, 0, 0}, 0},
        {{"20230229", "120000", false, 0, 0}, 0},
        {{"18991231", "120000", false, 0, 0}, 0},
        {{"2024-03-15", "120000", false, 0, 0}, 0},
        {{"20240315", "1234", false, 0, 0}, 0},
        {{"", "", false, 0, 0}, 0},
        // The first second that 32-bit seconds cannot hold.
        {{"20380119", "041408", false, 0, 0}, 0},
        {{"20240315", "123456", false, 0, 0}, 100},
        {{"20240315", "123456", false, 0, 0}, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.base.date) + " " + c.base.time + " " +
                     std::to_string(c.hundredths));
        CChrono value = kBefore;
        EXPECT_EQ(value.SetFromDateTime(c.base.date, c.base.time, c.hundredths), c.base.ok);
        EXPECT_EQ(value, c.base.ok ? CChrono(c.base.seconds, c.base.milliseconds) : kBefore);
    }
}

TEST_F(CChronoLocalTest, SetFromDateAndClock) {
    const SDateCase cases[] = {
        {"20240315", "12:34:56.789", true, 1710502496, 789},
        {"20240315", "123456.789", true, 1710502496, 789},
        // The fraction is milliseconds as written.
        {"20240315", "12:34:56.5", true, 1710502496, 5},
        {"20240315", "12:34:59.1500", true, 1710502500, 500},
        {"20240315", " 12: 34: 56. 7 and more", true, 1710502496, 7},
        {"20240815", "12:00:00.000", true, 1723716000, 0},
        // Both sides of the spring change: one second apart.
        {"20240331", "01:59:59.000", true, 1711846799, 0},
        {"20240331", "03:00:00.000", true, 1711846800, 0},
        {"20240315", "12:34:56", false, 0, 0},
        {"20240315", "123456", false, 0, 0},
        {"20240315", "24:00:00.000", false, 0, 0},
        {"20240315", "-1:00:00.000", false, 0, 0},
        {"20240315", "12:34:56.-1", false, 0, 0},
        {"20240315", "12:34:56.65536", false, 0, 0},
        {"20240431", "12:00:00.000", false, 0, 0},
        {"202403", "12:00:00.000", false, 0, 0},
    };
    for (const SDateCase& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        CChrono value = kBefore;
        EXPECT_EQ(value.SetFromDateAndClock(c.date, c.time), c.ok);
        EXPECT_EQ(value, c.ok ? CChrono(c.seconds, c.milliseconds) : kBefore);
    }
}

// Conversions are remembered per minute; a change of zone must not reuse them.
TEST_F(CChronoLocalTest, SetFromDateAndClockFollowsAChangeOfZone) {
    CChrono paris;
    ASSERT_TRUE(paris.SetFromDateAndClock("20240315", "12:34:56.789"));
    setenv("TZ", "UTC0", 1);
    tzset();
    CChrono utc;
    ASSERT_TRUE(utc.SetFromDateAndClock("20240315", "12:34:57.789"));
    EXPECT_EQ(utc, CChrono(paris.Seconds() + 3600 + 1, 789));
}

TEST_F(CChronoLocalTest, AbsoluteForms) {
    struct SCase {
        CChrono value;
        const char* longDate;
        const char* date;
        const char* clockHundredths;
        const char* clock;
    };
    const SCase cases[] = {
        {{1710502496, 789}, "Ven 15 Mars 2024", "15/03/2024", "12:34:56.78", "12:34:56"},
        {{1723716000, 999}, "Jeu 15 Août 2024", "15/08/2024", "12:00:00.99", "12:00:00"},
        {{1733040000, 0}, "Dim 01 Décembre 2024", "01/12/2024", "09:00:00.00", "09:00:00"},
        {{1709204400, 50}, "Jeu 29 Février 2024", "29/02/2024", "12:00:00.05", "12:00:00"},
        {{-627265800, 0}, "Mer 15 Février 1950", "15/02/1950", "00:30:00.00", "00:30:00"},
        {{INT32_MAX, 0}, "Mar 19 Janvier 2038", "19/01/2038", "04:14:07.00", "04:14:07"},
        // The clock forms print zeros for no time; the dates show the epoch.
        {{0, 0}, "Jeu 01 Janvier 1970", "01/01/1970", "00:00:00.00", "00:00:00"},
        {{0, 500}, "Jeu 01 Janvier 1970", "01/01/1970", "01:00:00.50", "01:00:00"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        EXPECT_EQ(c.value.FormatLongDate(), c.longDate);
        EXPECT_EQ(c.value.FormatDate(), c.date);
        EXPECT_EQ(c.value.FormatClockHundredths(), c.clockHundredths);
        EXPECT_EQ(c.value.FormatClock(), c.clock);
    }
}

TEST_F(CChronoLocalTest, ToTimeOfDayUsesTheLocalCalendar) {
    struct SCase {
        CChrono absolute, timeOfDay;
    };
    const SCase cases[] = {
        {{1710502496, 789}, {45296, 789}}, {{1723716000, 0}, {43200, 0}},  // summer time
        {{1711845000, 0}, {5400, 0}},  // 01:30 on the morning summer time starts
        {{1729989000, 0}, {9000, 0}},  // 02:30 summer time, the morning it ends
        {{-627265800, 1}, {1800, 1}},      {{0, 0}, {0, 0}},  // no time stays no time, not 01:00:00
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.absolute));
        CChrono value = c.absolute;
        value.ToTimeOfDay();
        EXPECT_EQ(value, c.timeOfDay);
    }
}

TEST_F(CChronoLocalTest, ToAbsoluteCountsFromTodaysMidnight) {
    const std::string todayBefore = CChrono(CChrono::KindAbsoluteNow).FormatDate();
    CChrono oneAm(3600, 250);
    CChrono nextDayOneAm(25 * 3600, 250);
    oneAm.ToAbsolute();
    nextDayOneAm.ToAbsolute();
    const std::string todayAfter = CChrono(CChrono::KindAbsoluteNow).FormatDate();

    EXPECT_TRUE(oneAm.FormatDate() == todayBefore || oneAm.FormatDate() == todayAfter)
        << oneAm.FormatDate();
    EXPECT_EQ(oneAm.FormatClockHundredths(), "01:00:00.25");
    EXPECT_EQ(CChrono::Difference(nextDayOneAm, oneAm), CChrono(86400, 0));
    oneAm.ToTimeOfDay();
    EXPECT_EQ(oneAm, CChrono(3600, 250));

    CChrono unset;
    unset.ToAbsolute();
    EXPECT_FALSE(unset.IsSet());
}

}  // namespace
