/*
 * Checks manual insertion: Check reads the bib, time and detector of a CManualInput in a fixed
 * order and stops at the first refusal with its message. Otherwise it fills a CManualDetection
 * with the bib, chip, absolute and race times and the detector name. A chip table loaded from a
 * temp file turns bibs into chips unless the settings send numbers, and a table that was never
 * loaded stands for having none. The static helpers decide whether the dialog opens, which
 * correction to propose from day stamps and what line to display, and DefaultDetector remembers
 * the last accepted box.
 */
#include "detections/CManualInsertion.h"

#include "base/CDayStamps.h"
#include "base/CSettings.h"
#include "chiptable/CChipTable.h"
#include "support/CTempDir.h"
#include "support/CUtcZone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using std::chrono::system_clock;

// 2024-03-15 00:00:00 UTC.
constexpr int32_t kMidnight = 1710460800;
// A fixed moment ten hours after kMidnight; typed times are placed on the day of this moment.
const system_clock::time_point kNow = system_clock::from_time_t(kMidnight + 10 * 3600);

class CManualInsertionTest : public ::testing::Test {
protected:
    // Numbers are off by default, so bibs go through the table; the file holds one chip and bib
    // per CRLF line, and a failed load stops the test and shows the reason.
    void SetUp() override {
        m_settings.GMacshaSendNumbers = false;
        const std::string path = m_dir.File("ChipTable.dtb");
        // "7 7": a chip code equal to its bib, which must count as found.
        WriteWholeFile(path, "A1 5\r\n7 7\r\nC125 125\r\nMAX 65535\r\n");
        std::string reason;
        ASSERT_TRUE(m_table.LoadChipTableFile(path, reason)) << reason;
    }

    // The defaults give a valid time, the first detector and no correction, so each case changes
    // only the field it checks.
    CManualInput Input(const std::string& bib, const std::string& time = "12:00:00",
                       int detectorIndex = 0, int correction = 0) const {
        CManualInput input;
        input.bib = bib;
        input.time = time;
        input.detectorIndex = detectorIndex;
        input.correction = correction;
        return input;
    }

    // The message of a refused input, or "" when it was accepted.
    std::string Refusal(const CManualInput& input, const CChipTable& table) {
        // Both outputs are reset before each Check, so a message or detection left by the previous
        // case cannot pass for this case's result.
        m_message = "unchanged";
        m_detection = CManualDetection();
        return m_insertion.Check(input, m_detectors, m_settings, table, kNow, m_detection,
                                 m_message)
                   ? ""
                   : m_message;
    }
    std::string Refusal(const CManualInput& input) { return Refusal(input, m_table); }

    CUtcZone m_zone;
    CTempDir m_dir;
    CSettings m_settings;
    CChipTable m_table;
    // This table is never loaded, so it plays the part of a missing table.
    CChipTable m_emptyTable;
    CManualInsertion m_insertion;
    std::vector<std::string> m_detectors{"BoxA", "BoxB", "BoxC"};
    CManualDetection m_detection;
    std::string m_message;
};

TEST_F(CManualInsertionTest, OpensOnlyWithNumbersSentOrATable) {
    struct {
        bool numbers;
        bool table;
        bool expected;
    } const cases[] = {
        {false, false, false},
        {false, true, true},
        {true, false, true},
        {true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "numbers " << c.numbers << ", table " << c.table);
        m_settings.GMacshaSendNumbers = c.numbers;
        // The dialog stays closed only when numbers are not sent and no table is loaded.
        EXPECT_EQ(CManualInsertion::CanOpen(m_settings, c.table ? m_table : m_emptyTable),
                  c.expected);
    }
}

TEST_F(CManualInsertionTest, BibIsReadAndTranslated) {
    const std::string invalid = CManualInsertion::kInvalidBibMessage;
    const std::string notFound = CManualInsertion::kBibNotFoundMessage;
    struct {
        const char* bib;
        bool numbers;
        bool table;
        const char* refusal;  // "" when accepted
        int expectedBib;
        const char* expectedChip;
    } const cases[] = {
        {" 125 ", false, true, "", 125, "C125"},
        {"\t5\t", false, true, "", 5, "A1"},
        // Compared with the bib's text, this chip would pass for "not found".
        {"7", false, true, "", 7, "7"},
        {"65535", false, true, "", 65535, "MAX"},
        {"8", false, true, notFound.c_str(), 0, ""},
        {"8", false, false, notFound.c_str(), 0, ""},
        // Numbers sent: the bib itself is the chip, with or without a table.
        {"8", true, false, "", 8, "8"},
        {" 0125", true, false, "", 125, "125"},
        {"5", true, true, "", 5, "5"},
        {"0", true, false, invalid.c_str(), 0, ""},
        {"-3", true, false, invalid.c_str(), 0, ""},
        {"+5", true, false, invalid.c_str(), 0, ""},
        {"abc", true, false, invalid.c_str(), 0, ""},
        {"12x", true, false, invalid.c_str(), 0, ""},
        {"12 3", true, false, invalid.c_str(), 0, ""},
        {"", true, false, invalid.c_str(), 0, ""},
        {"   ", true, false, invalid.c_str(), 0, ""},
        // 16 bits in the table and the log: 65536 would be recorded as bib 0.
        {"65536", true, false, invalid.c_str(), 0, ""},
        {"70005", false, true, invalid.c_str(), 0, ""},
        {"99999999999", true, false, invalid.c_str(), 0, ""},
    };
    // Spaces and tabs around the bib are dropped, while signs, letters, inner spaces and blanks
    // are refused. Bibs run from 1 to 65535, and 70005 is refused as invalid before any lookup.
    // With numbers sent, the chip is the bib without leading zeros ("0125" gives "125"), even when
    // the table maps that bib.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "bib '" << c.bib << "', numbers " << c.numbers << ", table " << c.table);
        m_settings.GMacshaSendNumbers = c.numbers;
        EXPECT_EQ(Refusal(Input(c.bib), c.table ? m_table : m_emptyTable), c.refusal);
        // Bib and chip are checked only when the input was accepted.
        if (*c.refusal == '\0') {
            EXPECT_EQ(m_detection.bib, c.expectedBib);
            EXPECT_EQ(m_detection.chip, c.expectedChip);
        }
    }
}

TEST_F(CManualInsertionTest, TimeIsPlacedOnTheDayOfNowAndCorrected) {
    const std::string invalid = CManualInsertion::kInvalidTimeMessage;
    struct {
        const char* time;
        int correction;
        const char* refusal;
        int32_t absoluteSeconds;  // after midnight of the day of now
        uint16_t milliseconds;
        const char* raceTime;
    } const cases[] = {
        {"01:10:00", 1, "", 4200, 0, "25:10:00.00"},
        {"01:10:00", 0, "", 4200, 0, "01:10:00.00"},
        {" 23:59:59.99 ", 3, "", 86399, 990, "95:59:59.99"},
        {"12.34.56.5", 2, "", 45296, 50, "60:34:56.05"},
        {"8:05:00", 0, "", 29100, 0, "08:05:00.00"},
        // A later day is chosen with the correction, not typed as 24 hours more.
        {"24:00:00", 0, invalid.c_str(), 0, 0, ""},
        {"-01:00:00", 1, invalid.c_str(), 0, 0, ""},
        {"12:00:00.123", 0, invalid.c_str(), 0, 0, ""},
        {"abc", 0, invalid.c_str(), 0, 0, ""},
        {"12:00", 0, invalid.c_str(), 0, 0, ""},
        {"", 0, invalid.c_str(), 0, 0, ""},
    };
    // A correction adds 24 h per day to the race time only: 01:10:00 with 1 gives 25:10:00, while
    // the absolute time stays 4200 s after midnight. The fraction counts hundredths, so ".5" is 5
    // hundredths, or 50 ms, and three digits are refused; dots may separate the fields, and a
    // one-digit hour is accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "time '" << c.time << "', correction " << c.correction);
        EXPECT_EQ(Refusal(Input("5", c.time, 0, c.correction)), c.refusal);
        if (*c.refusal == '\0') {
            // The absolute time is kMidnight plus the seconds of the typed clock time, with
            // milliseconds.
            EXPECT_EQ(m_detection.absoluteTime,
                      CChrono(kMidnight + c.absoluteSeconds, c.milliseconds));
            EXPECT_EQ(m_detection.raceTime.FormatHundredths(), c.raceTime);
        }
    }
}

TEST_F(CManualInsertionTest, DetectorMustBeChosenAndIsRemembered) {
    // Nothing has been accepted yet, so the first box is proposed.
    EXPECT_EQ(m_insertion.DefaultDetector(3), 0);
    EXPECT_EQ(Refusal(Input("5", "12:00:00", 2)), "");
    EXPECT_EQ(m_detection.detectorId, "BoxC");
    // An accepted index of 2 is remembered and proposed while it is below the box count, as with 3
    // or 4 boxes; with 2 boxes or none the proposal falls back to 0.
    EXPECT_EQ(m_insertion.DefaultDetector(3), 2);
    EXPECT_EQ(m_insertion.DefaultDetector(4), 2);
    // Fewer boxes at the next opening: the first one is proposed.
    EXPECT_EQ(m_insertion.DefaultDetector(2), 0);
    EXPECT_EQ(m_insertion.DefaultDetector(0), 0);

    // Negative indices and indices at or past the three boxes are refused alike.
    for (int index : {-1, 3, 100}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Refusal(Input("5", "12:00:00", index)), CManualInsertion::kNoDetectorMessage);
    }
    m_detectors.clear();
    // With no boxes, even index 0 is refused.
    EXPECT_EQ(Refusal(Input("5", "12:00:00", 0)), CManualInsertion::kNoDetectorMessage);
    // The three boxes are put back for the next check, which needs them.
    m_detectors = {"BoxA", "BoxB", "BoxC"};
    // A refused input does not change the detector remembered.
    EXPECT_EQ(Refusal(Input("5", "abc", 1)), CManualInsertion::kInvalidTimeMessage);
    EXPECT_EQ(m_insertion.DefaultDetector(3), 2);
}

TEST_F(CManualInsertionTest, ChecksComeInOrder) {
    struct {
        CManualInput input;
        const char* refusal;
    } const cases[] = {
        {Input("abc", "abc", -1), CManualInsertion::kInvalidBibMessage},
        {Input("8", "abc", -1), CManualInsertion::kBibNotFoundMessage},
        {Input("5", "abc", -1), CManualInsertion::kInvalidTimeMessage},
        {Input("5", "12:00:00", -1), CManualInsertion::kNoDetectorMessage},
    };
    // Each case corrects the field that failed in the case before it, so the refusals come up one
    // by one: bad bib text, bib not in the table, bad time, then no detector.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_EQ(Refusal(c.input), c.refusal);
    }
}

TEST_F(CManualInsertionTest, CorrectionProposedForTheEventDayOfToday) {
    CDayStamps stamps;
    stamps.Compute(kNow, 0);
    const auto day = std::chrono::hours(24);
    // The proposal is the event day of the moment given, from 0 up to 3 for three days later; four
    // days later or one day before gives 0.
    EXPECT_EQ(CManualInsertion::DefaultCorrection(stamps, kNow), 0);
    EXPECT_EQ(CManualInsertion::DefaultCorrection(stamps, kNow + day), 1);
    EXPECT_EQ(CManualInsertion::DefaultCorrection(stamps, kNow + 3 * day), 3);
    EXPECT_EQ(CManualInsertion::DefaultCorrection(stamps, kNow + 4 * day), 0);
    EXPECT_EQ(CManualInsertion::DefaultCorrection(stamps, kNow - day), 0);
    // Restarted on the second day of the event.
    stamps.Compute(kNow, 1);
    // With kNow as day 1, the day before becomes day 0.
    EXPECT_EQ(CManualInsertion::DefaultCorrection(stamps, kNow), 1);
    EXPECT_EQ(CManualInsertion::DefaultCorrection(stamps, kNow - day), 0);
}

TEST_F(CManualInsertionTest, DisplayLineFollowsTheTranslationInUse) {
    CManualDetection detection;
    detection.bib = 125;
    detection.chip = "C125";
    m_settings.GMacshaSendNumbers = false;
    // With numbers off, the line shows the chip, and adds "# bib" only when a loaded table made
    // the translation; with numbers on, it shows the bib alone.
    EXPECT_EQ(CManualInsertion::DisplayLine(detection, m_settings, m_table), "Man.\tC125\t# 125");
    EXPECT_EQ(CManualInsertion::DisplayLine(detection, m_settings, m_emptyTable), "Man.\tC125");
    detection.chip = "125";
    m_settings.GMacshaSendNumbers = true;
    EXPECT_EQ(CManualInsertion::DisplayLine(detection, m_settings, m_table), "Man.\t# 125");
    EXPECT_EQ(CManualInsertion::DisplayLine(detection, m_settings, m_emptyTable), "Man.\t# 125");
}

// The local zone set for the life of the object (a POSIX rule, so no zone
// files are needed), the previous one put back afterwards.
class CZoneRule {
public:
    explicit CZoneRule(const char* rule) {
        // When TZ is unset, "UTC0" is what gets saved, so the destructor leaves TZ set to that
        // instead of unsetting it.
        if (const char* tz = std::getenv("TZ")) m_saved = tz;
        setenv("TZ", rule, 1);
        // tzset makes the C library read TZ again for later local-time conversions.
        tzset();
    }
    ~CZoneRule() {
        setenv("TZ", m_saved.c_str(), 1);
        tzset();
    }
    // The object cannot be copied, so only one object puts the saved zone back.
    CZoneRule(const CZoneRule&) = delete;
    CZoneRule& operator=(const CZoneRule&) = delete;

private:
    std::string m_saved = "UTC0";
};

// Local midnight plus ten hours is 11:00 on the morning the clocks go forward;
// the runner passed at 10:00 on the wall.
TEST_F(CManualInsertionTest, TimeOfDayKeepsItsClockTimeWhenTheClocksChange) {
    // UTC+1 in winter and UTC+2 in summer, changing on the last Sunday of March and of October.
    CZoneRule paris("CET-1CEST,M3.5.0,M10.5.0/3");
    constexpr int32_t kUtcMidnight = 1711843200;  // 2024-03-31, clocks go forward
    // Noon UTC, so the day of now is the changeover day in that zone.
    const system_clock::time_point now = system_clock::from_time_t(kUtcMidnight + 12 * 3600);
    ASSERT_TRUE(m_insertion.Check(Input("5", "10:00:00"), m_detectors, m_settings, m_table, now,
                                  m_detection, m_message));
    EXPECT_EQ(m_detection.absoluteTime, CChrono(kUtcMidnight + 8 * 3600, 0));  // 10:00 CEST
    EXPECT_EQ(m_detection.absoluteTime.FormatClock(), "10:00:00");
    // The race time is the typed clock time, 10 h, not the 9 h that actually passed since local
    // midnight, which was still at UTC+1.
    EXPECT_EQ(m_detection.raceTime.FormatHundredths(), "10:00:00.00");
}

}  // namespace
