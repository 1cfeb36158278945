// What a line of a box file is: a detection, a marker, or an invalid line.
#include "import/CBoxFileLine.h"
#include "import/CBoxFileReader.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using EKind = CBoxFileLine::EKind;

// The date is checked as yyyymmdd, and the time in seconds since midnight: "8:5:7" gives
// 8*3600+5*60+7 = 29107 and "235959.999" gives 86399 and 999 ms. A one-digit fraction counts as
// that many milliseconds, so ".5" gives 5, not 500.
TEST(BoxFileLineTest, DetectionsAreSplitAndChecked) {
    struct SCase {
        std::string line;
        EKind kind;
        int32_t date = 0;
        int32_t seconds = 0;
        uint16_t ms = 0;
    };
    // Invalid cases cover fewer than eight fields, an empty chip or date, month 13, 29 February in
    // 2025 (2024 passes), hour 25, four fraction digits, and control characters, NUL or bytes that
    // are not well-formed UTF-8 in the chip, while a well-formed accented chip passes.
    const std::vector<SCase> cases = {
        {"1;AB;1001;2026-12-13;08:00:00.030;0;0;0", EKind::Detection, 20261213, 28800, 30},
        {"1;AB;1001;2026-12-13;8:5:7;0;0;0\r\n  ", EKind::Detection, 20261213, 29107, 0},
        {"1;AB;1001;2026-12-13;235959.999;0;0;0;more;fields", EKind::Detection, 20261213, 86399,
         999},
        // Eight fields, the last one empty between two separators.
        {"1;AB;1001;2026-12-13;08:00:00.5;0;0;;", EKind::Detection, 20261213, 28800, 5},
        {"1;;1001;2024-02-29;00:00:00.000;0;0;0", EKind::Detection, 20240229, 0, 0},
        // Seven fields: a final ';' opens no eighth.
        {"1;AB;1001;2026-12-13;08:00:00.000;0;0;", EKind::Invalid},
        {"1;AB;1001;2026-12-13;08:00:00.000;0;0", EKind::Invalid},
        {"1;AB;;2026-12-13;08:00:00.000;0;0;0", EKind::Invalid},
        {"1;AB;1001;2026-13-13;08:00:00.000;0;0;0", EKind::Invalid},
        {"1;AB;1001;2025-02-29;08:00:00.000;0;0;0", EKind::Invalid},
        {"1;AB;1001;2026-12-13;25:61:61.000;0;0;0", EKind::Invalid},
        {"1;AB;1001;2026-12-13;08:00:00.1000;0;0;0", EKind::Invalid},
        {"1;AB;1001;2026-12-13;08:00;0;0;0;0", EKind::Invalid},
        {"1;AB;1001;20261213x;08:00:00.000;0;0;0", EKind::Invalid},
        {"1;AB;1001;;08:00:00.000;0;0;0", EKind::Invalid},
        {"1;AB;10\x01"
         "1;2026-12-13;08:00:00.000;0;0;0",
         EKind::Invalid},
        {std::string("1;AB;10\0"
                     "1;2026-12-13;08:00:00.000;0;0;0",
                     37),
         EKind::Invalid},
        {"1;AB;10\xC3"
         "1;2026-12-13;08:00:00.000;0;0;0",
         EKind::Invalid},
        {"1;AB;10\xED\xA0\x80;2026-12-13;08:00:00.000;0;0;0", EKind::Invalid},
        {"1;AB;Zoé;2026-12-13;08:00:00.000;0;0;0", EKind::Detection, 20261213, 28800, 0},
        {"abc", EKind::Invalid},
        {";;;;;;;", EKind::Invalid},
        {"GETTIME;2026-12-13;08:00:00", EKind::Invalid},
    };
    for (const SCase& c : cases) {
        const CBoxFileLine line = CBoxFileLine::Classify(c.line, false);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        // Fields are compared only when both the expected and the actual kind are Detection, so a
        // wrong kind fails once instead of adding three more failures on meaningless fields.
        if (c.kind != EKind::Detection || line.kind != EKind::Detection) continue;
        EXPECT_EQ(line.date, c.date) << c.line;
        EXPECT_EQ(line.seconds, c.seconds) << c.line;
        EXPECT_EQ(line.milliseconds, c.ms) << c.line;
    }
    // The trailing space and CR are trimmed from text, and keyPrefix and chip are the second and
    // third fields viewed inside the line.
    const CBoxFileLine line =
        CBoxFileLine::Classify("1;AB;1001;2026-12-13;08:00:00;0;0;0 \r", false);
    EXPECT_EQ(line.keyPrefix, "AB");
    EXPECT_EQ(line.chip, "1001");
    EXPECT_EQ(line.text, "1;AB;1001;2026-12-13;08:00:00;0;0;0");
    // Whatever it holds, a line the reader had to cut is no detection.
    EXPECT_EQ(CBoxFileLine::Classify("1;AB;1001;2026-12-13;08:00:00;0;0;0", true).kind,
              EKind::Invalid);
}

// A marker is "TQark-" followed by fourteen digits, yyyymmddhhmmss, then an optional space and
// label. For 083015 the seconds are 8*3600+30*60+15 = 30615. Thirteen digits, hour 24, a letter in
// the date or a lowercase prefix all make the line invalid.
TEST(BoxFileLineTest, MarkersGiveTheirTimeAndLabel) {
    const CBoxFileLine marker = CBoxFileLine::Classify("TQark-20261213083015 Half way", false);
    ASSERT_EQ(marker.kind, EKind::Marker);
    EXPECT_EQ(marker.markerDate, "20261213");
    EXPECT_EQ(marker.markerTime, "083015");
    EXPECT_EQ(marker.seconds, 8 * 3600 + 30 * 60 + 15);
    EXPECT_EQ(marker.label, "Half way");
    EXPECT_EQ(CBoxFileLine::Classify("TQark-20261213083015", false).label, "");
    for (const char* bad : {"TQark-2026121308301", "TQark-20261213246000 x",
                            "TQark-2026121a083015 x", "tqark-20261213083015 x"})
        EXPECT_EQ(CBoxFileLine::Classify(bad, false).kind, EKind::Invalid) << bad;
}

// A cut line keeps its first kMaxLine bytes and is flagged overlong, and the rest up to its line
// end is skipped rather than read as a new line. The exact-length line comes back whole, and one
// byte more comes back cut to that length; the 511-byte expectations rely on that limit.
TEST(BoxFileReaderTest, AnOverlongLineIsOneCutLineAndTheNextStaysWhole) {
    CTempDir dir;
    const std::string detection = "1;AB;1001;2026-12-13;08:00:00.000;0;0;0";
    // The tail of the long line would read as a detection if it were split.
    const std::string longLine = std::string(600, 'x') + detection;
    const std::string hugeLine = std::string(300 * 1024, 'y') + detection;
    const std::string exact = std::string(CBoxFileReader::kMaxLine, 'z');
    WriteWholeFile(dir.File("box.csv"), longLine + "\n" + detection + "\r\n" + hugeLine + "\n" +
                                            exact + "\n" + exact + "z\n" + "last");
    CBoxFileReader reader;
    ASSERT_TRUE(reader.Open(dir.File("box.csv")));
    std::vector<std::pair<std::string, bool>> lines;
    std::string_view line;
    bool overlong = false;
    while (reader.Next(line, overlong)) lines.emplace_back(std::string(line), overlong);
    EXPECT_FALSE(reader.Failed());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::make_pair(std::string(511, 'x'), true));
    // The reader splits at LF only, so the CR stays in the line it returns; the classifier is what
    // trims it.
    EXPECT_EQ(lines[1], std::make_pair(detection + "\r", false));
    EXPECT_EQ(lines[2], std::make_pair(std::string(511, 'y'), true));
    EXPECT_EQ(lines[3], std::make_pair(exact, false));
    EXPECT_EQ(lines[4], std::make_pair(exact, true));
    // A last line without a line end is still returned, not flagged.
    EXPECT_EQ(lines[5], std::make_pair(std::string("last"), false));
    // Open reports a missing file by returning false.
    EXPECT_FALSE(reader.Open(dir.File("missing.csv")));
}

}  // namespace
