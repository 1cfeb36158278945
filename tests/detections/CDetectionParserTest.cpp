#include "base/CDayStamps.h"
#include "base/CLog.h"
#include "base/CSettings.h"
#include "chiptable/CChipTable.h"
#include "detections/CDetectionParser.h"
#include "support/CTempDir.h"
#include "support/CUtcZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Seconds since the epoch of a UTC "YYYY-MM-DD HH:MM:SS".
int32_t Epoch(const char* text) {
    std::tm tm{};
    strptime(text, "%Y-%m-%d %H:%M:%S", &tm);
    return static_cast<int32_t>(timegm(&tm));
}

int CountOccurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

const char* const kDateWarning = "### Caution: Box and Computer dates seem incompatible!";

// Event days 0..3 are 9 to 12 June 2026, local time fixed to UTC.
class CDetectionParserTest : public ::testing::Test {
protected:
    CDetectionParserTest()
        : m_log(m_dir.File("Tarvex.log"), [] { return std::chrono::system_clock::now(); }) {
        m_dayStamps.Compute(std::chrono::system_clock::from_time_t(Epoch("2026-06-09 14:03:05")),
                            0);
    }

    void LoadTable(const std::string& text) {
        const std::string path = m_dir.File("ChipTable.dtb");
        WriteWholeFile(path, text);
        std::string reason;
        ASSERT_TRUE(m_table.LoadChipTableFile(path, reason)) << reason;
    }

    bool Parse(const std::string& line) {
        m_error = "not cleared";
        return ParseDetectionLine(line, m_dayStamps, m_table, m_settings, m_log, m_detection,
                                  m_error);
    }

    std::string LogText() const { return ReadWholeFile(m_dir.File("Tarvex.log")); }

    CUtcZone m_zone;
    CTempDir m_dir;
    CLog m_log;
    CDayStamps m_dayStamps;
    CChipTable m_table;
    CSettings m_settings;
    CParsedDetection m_detection;
    std::string m_error;
};

TEST(SplitBoxFieldsTest, CountsEmptyInnerFieldsButNotAnEmptyLastOne) {
    struct SCase {
        const char* line;
        int count;
        std::vector<std::string> stored;
    };
    const SCase cases[] = {
        {"", 0, {}},
        {"a", 1, {"a"}},
        {"a;", 1, {"a"}},
        {";", 1, {""}},
        {"a;;b", 3, {"a", "", "b"}},
        {"a;b;;", 3, {"a", "b", ""}},
        {"1;2;3;4;5;6;7;", 7, {"1", "2", "3", "4", "5", "6", "7"}},
        {"1;2;3;4;5;6;7;8", 8, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        // Fields past the eighth are counted, never written past the array.
        {"1;2;3;4;5;6;7;8;9;10", 10, {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const SCase& c : cases) {
        std::array<std::string_view, 8> fields;
        EXPECT_EQ(SplitBoxFields(c.line, fields), c.count) << c.line;
        for (size_t i = 0; i < c.stored.size(); ++i)
            EXPECT_EQ(fields[i], c.stored[i]) << c.line << " field " << i + 1;
    }
}

TEST_F(CDetectionParserTest, TimesAndDayCorrection) {
    struct SCase {
        const char* line;
        int32_t raceSeconds;
        uint16_t raceMs;
        const char* absolute;
        uint16_t absoluteMs;
        bool warns;
    };
    const SCase cases[] = {
        {"1;P;ABC;2026-06-09;01:15:00.250;x;y;z", 4500, 250, "2026-06-09 01:15:00", 250, false},
        {"1;P;ABC;2026-06-10;01:15:00.250;x;y;z", 24 * 3600 + 4500, 250, "2026-06-10 01:15:00", 250,
         false},
        {"1;P;ABC;2026-06-11;01:15:00.000;x;y;z", 49 * 3600 + 900, 0, "2026-06-11 01:15:00", 0,
         false},
        {"1;P;ABC;2026-06-12;23:59:59.999;x;y;z", 72 * 3600 + 86399, 999, "2026-06-12 23:59:59",
         999, false},
        // The day before D0 and the day after D3 keep the time as read.
        {"1;P;ABC;2026-06-08;01:15:00.000;x;y;z", 4500, 0, "2026-06-08 01:15:00", 0, true},
        {"1;P;ABC;2026-06-13;01:15:00.000;x;y;z", 4500, 0, "2026-06-13 01:15:00", 0, true},
        // Hyphens are dropped before the comparison, wherever they are.
        {"1;P;ABC;20260611;01:15:00.000;x;y;z", 49 * 3600 + 900, 0, "2026-06-11 01:15:00", 0,
         false},
        // A date with more than the eight digits is no event day.
        {"1;P;ABC;2026-06-09-1;01:15:00.000;x;y;z", 4500, 0, "2026-06-09 01:15:00", 0, true},
        // Milliseconds of 1000 or more carry into the seconds in both times.
        {"1;P;ABC;2026-06-09;01:15:00.1500;x;y;z", 4501, 500, "2026-06-09 01:15:01", 500, false},
        {"1;P;ABC;2026-06-09;1:2:3.4;x;y;z", 3723, 4, "2026-06-09 01:02:03", 4, false},
        {"1;P;ABC;2026-06-09;01:15:00.000;x;y;z;more;fields", 4500, 0, "2026-06-09 01:15:00", 0,
         false},
    };
    for (const SCase& c : cases) {
        const std::string before = LogText();
        ASSERT_TRUE(Parse(c.line)) << c.line;
        EXPECT_EQ(m_error, "") << c.line;
        EXPECT_EQ(m_detection.chip, "ABC") << c.line;
        EXPECT_EQ(m_detection.raceTime, CChrono(c.raceSeconds, c.raceMs)) << c.line;
        EXPECT_EQ(m_detection.absoluteTime, CChrono(Epoch(c.absolute), c.absoluteMs)) << c.line;
        const std::string added = LogText().substr(before.size());
        EXPECT_EQ(CountOccurrences(added, kDateWarning), c.warns ? 1 : 0) << c.line;
    }
}

TEST_F(CDetectionParserTest, RejectedLines) {
    struct SCase {
        const char* line;
        const char* error;
    };
    const SCase cases[] = {
        {"1;P;ABC;2026-06-09;01:15:00.000;x;y",
         "Invalid detection format: [1;P;ABC;2026-06-09;01:15:00.000;x;y]"},
        // The eighth field is empty and last: not a field.
        {"1;P;ABC;2026-06-09;01:15:00.000;x;y;",
         "Invalid detection format: [1;P;ABC;2026-06-09;01:15:00.000;x;y;]"},
        {"", "Invalid detection format: []"},
        // A control byte in the chip code would reach the files and the terminal.
        {"1;P;A\x1B[2JB;2026-06-09;01:15:00.000;x;y;z",
         "Invalid detection format: [1;P;A\x1B[2JB;2026-06-09;01:15:00.000;x;y;z]"},
        {"1;P;A\aB;2026-06-09;01:15:00.000;x;y;z",
         "Invalid detection format: [1;P;A\aB;2026-06-09;01:15:00.000;x;y;z]"},
        {"1;P;A\tB;2026-06-09;01:15:00.000;x;y;z",
         "Invalid detection format: [1;P;A\tB;2026-06-09;01:15:00.000;x;y;z]"},
        {"1;P;A\x7F;2026-06-09;01:15:00.000;x;y;z",
         "Invalid detection format: [1;P;A\x7F;2026-06-09;01:15:00.000;x;y;z]"},
        // Unreadable dates and times fail without a text: the caller shows the line.
        {"1;P;ABC;2026-06-09;01:15;x;y;z", ""},
        {"1;P;ABC;2026-06-09;01:15:00;x;y;z", ""},
        {"1;P;ABC;2026-06-09;;x;y;z", ""},
        {"1;P;ABC;2026-02-30;01:15:00.000;x;y;z", ""},
        {"1;P;ABC;;01:15:00.000;x;y;z", ""},
        {"1;P;ABC;2026-06-09;25:15:00.000;x;y;z", ""},
        // The absolute reader knows the compact clock, the race-time reader
        // does not; without a race time the read cannot be recorded.
        {"1;P;ABC;2026-06-09;011500.250;x;y;z", ""},
    };
    for (const SCase& c : cases) {
        m_detection = CParsedDetection{"untouched", CChrono(1, 0), CChrono(2, 0)};
        EXPECT_FALSE(Parse(c.line)) << c.line;
        EXPECT_EQ(m_error, c.error) << c.line;
        EXPECT_EQ(m_detection.chip, "untouched") << c.line;
    }
    // A NUL inside the chip code once went into the incoming file.
    static constexpr char kWithNul[] = "1;P;A\0B;2026-06-09;01:15:00.000;x;y;z";
    const std::string withNul(kWithNul, sizeof kWithNul - 1);
    EXPECT_FALSE(Parse(withNul));
    EXPECT_EQ(m_error, "Invalid detection format: [" + withNul + "]");
    EXPECT_EQ(CountOccurrences(LogText(), kDateWarning), 0);
}

TEST_F(CDetectionParserTest, ChipTranslation) {
    // The table keeps chips of up to 63 characters: the longest key that can
    // translate, and a key too long for any table (its text must still be
    // reported whole).
    const std::string longestPrefix(58, 'L');
    const std::string longPrefix(200, 'L');
    LoadTable("PRE-ABC 125\r\nXYZ 7\r\n" + longestPrefix + "-LONG 9\r\n");
    struct SCase {
        bool sendNumbers;
        bool ignoreUnknown;
        std::string prefix;
        const char* chip;
        const char* expectedChip;  // nullptr: discarded
        std::string error;
    };
    const SCase cases[] = {
        {true, false, "PRE", "ABC", "125", ""},
        // The table ignores ASCII case; the chip text is replaced whole.
        {true, true, "pre", "abc", "125", ""},
        // Only the prefixed key is looked up.
        {true, false, "PRE", "XYZ", "XYZ", ""},
        {true, false, "PRE", "ZZZ", "ZZZ", ""},
        {true, true, "PRE", "ZZZ", nullptr, "## Unknown chip [PRE-ZZZ]. Detection discarded"},
        {true, true, "", "ABC", nullptr, "## Unknown chip [-ABC]. Detection discarded"},
        {true, false, longestPrefix, "LONG", "9", ""},
        {true, false, longPrefix, "LONG", "LONG", ""},
        {true, true, longPrefix, "NONE", nullptr,
         "## Unknown chip [" + longPrefix + "-NONE]. Detection discarded"},
        // Without translation nothing is looked up, so nothing is discarded.
        {false, true, "PRE", "ABC", "ABC", ""},
        {false, true, "PRE", "ZZZ", "ZZZ", ""},
    };
    for (const SCase& c : cases) {
        m_settings.GMacshaSendNumbers = c.sendNumbers;
        m_settings.GMacshaIgnoreUnknownTags = c.ignoreUnknown;
        const std::string line = "1;" + c.prefix + ";" + c.chip + ";2026-06-09;10:00:00.000;x;y;z";
        const bool ok = Parse(line);
        EXPECT_EQ(ok, c.expectedChip != nullptr) << line;
        EXPECT_EQ(m_error, c.error) << line;
        if (ok && c.expectedChip) {
            EXPECT_EQ(m_detection.chip, c.expectedChip) << line;
        }
    }
}

TEST_F(CDetectionParserTest, AnEmptyTableTranslatesNothingAndDiscardsNothing) {
    m_settings.GMacshaSendNumbers = true;
    m_settings.GMacshaIgnoreUnknownTags = true;
    ASSERT_TRUE(Parse("1;PRE;ABC;2026-06-09;10:00:00.000;x;y;z"));
    EXPECT_EQ(m_detection.chip, "ABC");
}

}  // namespace
