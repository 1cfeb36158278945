// The search of a box file: what it logs, keeps, rejects and purges.
#include "chiptable/CChipTable.h"
#include "import/CImportSearch.h"
#include "support/CRecordingImportSink.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds one eight-field detection line with key prefix "AB", ending in LF, so lines can be
// concatenated.
std::string Detection(const std::string& chip, const std::string& date, const std::string& time) {
    return "1;AB;" + chip + ";" + date + ";" + time + ";0;0;0\n";
}

// The options and sink live for the whole test, so settings made for one Run (windowMs, chipTable,
// verbose) carry into the next, and sink lines accumulate unless cleared.
class ImportSearchTest : public ::testing::Test {
protected:
    // The file is rewritten on each call, and the day is always 20261213; from and to are seconds
    // of that day.
    CImportResult Run(const std::string& content, int from, int to) {
        WriteWholeFile(dir.File("box.csv"), content);
        options.path = dir.File("box.csv");
        options.day = 20261213;
        options.fromSeconds = from;
        options.toSeconds = to;
        return CImportSearch::Run(options, sink);
    }
    // Chips and times of the retained detections, in list order.
    static std::vector<std::string> Kept(const CImportResult& result) {
        // Each entry is the chip, the time to hundredths, and the last millisecond digit appended,
        // so 30 ms reads ".03" then "0", giving "08:00:00.030".
        std::vector<std::string> kept;
        for (size_t i = 0; i < result.list.Count(); ++i)
            kept.push_back(result.list.Chip(i) + " " + result.list.TimeOfDay(i).FormatHundredths() +
                           std::to_string(result.list.TimeOfDay(i).Milliseconds() % 10));
        return kept;
    }

    CTempDir dir;
    CImportOptions options;
    CRecordingImportSink sink;
};

// Eight and nine o'clock in seconds of the day: 28800 and 32400.
constexpr int k8h = 8 * 3600;
constexpr int k9h = 9 * 3600;

// The whole day is selected, yet only the 13 December reads are kept: the two reads of the 12th
// are still summed up in their own run, in file order, but count neither as suitable nor in the
// list.
TEST_F(ImportSearchTest, EachRunOfOneDateIsSummedUpInFileOrder) {
    const CImportResult result = Run(Detection("1", "2026-12-12", "23:59:58.000") +
                                         Detection("2", "2026-12-12", "23:59:59.000") +
                                         Detection("1", "2026-12-13", "00:00:01.000") +
                                         Detection("3", "2026-12-13", "10:00:00.000"),
                                     0, 86399);
    const std::vector<std::string> expected = {
        "+++ Importing Macsha detections file " + options.path,
        "* Sam 12 Décembre 2026 - First detection at 23:59:58",
        "* Sam 12 Décembre 2026 - First detection at 23:59:58, last detection at 23:59:59. Total 2 "
        "detections",
        "* Dim 13 Décembre 2026 - First detection at 00:00:01",
        "* Dim 13 Décembre 2026 - First detection at 00:00:01, last detection at 10:00:00. Total 2 "
        "detections",
        "* 2 suitable detections found in selected time range",
        "* 2 detections before purge",
        "* 2 detections after purge (50 ms)",
        "+++ Parsing Macsha detections file done",
    };
    EXPECT_EQ(sink.lines, expected);
    EXPECT_EQ(Kept(result), (std::vector<std::string>{"1 00:00:01.000", "3 10:00:00.000"}));
    EXPECT_EQ(sink.steps, (std::vector<std::string>{
                              "Importing Macsha file detections: " + options.path, "end"}));
}

// Both ends of the range are kept: 08:00:00.000 and 09:00:00.000 are in, while 07:59:59.999 and
// 09:00:00.001 are out. Markers exactly at 08:00:00 and 09:00:00 are dropped, so only 08:30:00 is
// kept, with its time kept as the text "083000".
TEST_F(ImportSearchTest, TheRangeIncludesItsEndsAndMarkersMustLieStrictlyInside) {
    const CImportResult result =
        Run("TQark-20261213080000 Start\n" + Detection("1", "2026-12-13", "07:59:59.999") +
                Detection("2", "2026-12-13", "08:00:00.000") + "TQark-20261213083000 Half way\n" +
                Detection("3", "2026-12-13", "09:00:00.000") +
                Detection("4", "2026-12-13", "09:00:00.001") + "TQark-20261213090000 End\n",
            k8h, k9h);
    EXPECT_EQ(Kept(result), (std::vector<std::string>{"2 08:00:00.000", "3 09:00:00.000"}));
    ASSERT_EQ(result.markers.size(), 1u);
    EXPECT_EQ(result.markers[0].label, "Half way");
    EXPECT_EQ(result.markers[0].time, "083000");
    EXPECT_TRUE(sink.Has("+ Marlow Marker: Half way"));
    EXPECT_FALSE(sink.Has("+ Marlow Marker: Start"));
    EXPECT_FALSE(sink.Has("+ Marlow Marker: End"));
}

// Reads of one chip less than windowMs apart are dropped: 30 ms goes, while 50 and 60 ms both
// stay. Chained, 0, 40 and 80 keep only 0, since 80 is 40 ms after the dropped 40. The same reads
// in the order 80, 0, 40 give the same result, and a window of 0 keeps identical reads.
TEST_F(ImportSearchTest, NearDuplicatesOfOneChipCollapseIntoTheFirst) {
    struct SCase {
        std::vector<const char*> times;
        int windowMs;
        std::vector<std::string> kept;
    };
    const std::vector<SCase> cases = {
        {{"08:00:00.000", "08:00:00.030"}, 50, {"A 08:00:00.000"}},
        {{"08:00:00.000", "08:00:00.060"}, 50, {"A 08:00:00.000", "A 08:00:00.060"}},
        // The previous read moves on with every read, dropped or not.
        {{"08:00:00.000", "08:00:00.040", "08:00:00.080"}, 50, {"A 08:00:00.000"}},
        {{"08:00:00.080", "08:00:00.000", "08:00:00.040"}, 50, {"A 08:00:00.000"}},
        {{"08:00:00.000", "08:00:00.000"}, 50, {"A 08:00:00.000"}},
        {{"08:00:00.000", "08:00:00.050"}, 50, {"A 08:00:00.000", "A 08:00:00.050"}},
        {{"08:00:00.000", "08:00:00.000"}, 0, {"A 08:00:00.000", "A 08:00:00.000"}},
    };
    for (const SCase& c : cases) {
        std::string content;
        for (const char* time : c.times) content += Detection("A", "2026-12-13", time);
        // Another chip in between is no duplicate of either.
        content += Detection("B", "2026-12-13", "08:00:00.010");
        // Options persist across iterations, so every case sets its own window.
        options.windowMs = c.windowMs;
        const CImportResult result = Run(content, k8h, k9h);
        const std::vector<std::string> all = Kept(result);
        std::vector<std::string> kept;
        // Only chip A is compared, while chip B must survive exactly once in every case.
        for (const std::string& item : all)
            if (item[0] == 'A') kept.push_back(item);
        EXPECT_EQ(kept, c.kept) << c.times.size() << " reads, window " << c.windowMs;
        EXPECT_EQ(std::count(all.begin(), all.end(), "B 08:00:00.010"), 1);
    }
}

// The kept list is in time order whatever the file order. At the tie at 08:00:01, A comes before M
// although M was read first.
TEST_F(ImportSearchTest, TheListEndsInTimeOrderWhateverTheChipOrder) {
    const CImportResult result = Run(Detection("Z", "2026-12-13", "08:00:03.000") +
                                         Detection("A", "2026-12-13", "08:00:02.000") +
                                         Detection("M", "2026-12-13", "08:00:01.000") +
                                         Detection("A", "2026-12-13", "08:00:01.000"),
                                     k8h, k9h);
    EXPECT_EQ(Kept(result), (std::vector<std::string>{"A 08:00:01.000", "M 08:00:01.000",
                                                      "A 08:00:02.000", "Z 08:00:03.000"}));
}

// The lookup key is the prefix, a dash and the chip, e.g. "AB-X1", and a lowercase prefix still
// matches. Each of the six unknown chips is read twice, ten minutes apart, yet listed once; the
// log names four and then "...". Without rejection all 14 reads are kept (2 translated to bibs 12
// and 13, plus 12 untranslated); with it, 12 are rejected and 2 remain.
TEST_F(ImportSearchTest, UntranslatedChipsAreListedOnceAndRejectedOnlyWhenAsked) {
    WriteWholeFile(dir.File("table.dtb"), "12 AB-1001\n13 AB-1002\n");
    CChipTable table;
    std::string reason;
    ASSERT_TRUE(table.LoadChipTableFile(dir.File("table.dtb"), reason)) << reason;
    options.chipTable = &table;
    std::string content = Detection("1001", "2026-12-13", "08:00:00.000") +
                          "1;ab;1002;2026-12-13;08:00:01.000;0;0;0\n";
    for (int chip = 1; chip <= 6; ++chip)
        content += Detection("X" + std::to_string(chip), "2026-12-13", "08:00:02.000") +
                   Detection("X" + std::to_string(chip), "2026-12-13", "08:10:00.000");

    CImportResult result = Run(content, k8h, k9h);
    EXPECT_EQ(result.untranslated,
              (std::vector<std::string>{"AB-X1", "AB-X2", "AB-X3", "AB-X4", "AB-X5", "AB-X6"}));
    EXPECT_TRUE(
        sink.Has("* 6 chips not found in IPICOTABLE.DTB:   AB-X1  AB-X2  AB-X3  AB-X4  ..."));
    EXPECT_EQ(result.list.Count(), 14u);
    EXPECT_EQ(Kept(result)[0], "12 08:00:00.000");
    EXPECT_EQ(Kept(result)[1], "13 08:00:01.000") << "keys match without regard to case";

    // Only the log lines are cleared; the chip table and recorded steps stay from the first run.
    sink.lines.clear();
    options.ignoreUnknownTags = true;
    options.verbose = true;
    result = Run(content, k8h, k9h);
    EXPECT_EQ(result.list.Count(), 2u);
    EXPECT_EQ(result.rejected, 12);
    EXPECT_TRUE(sink.Has("+ Unknown chip [AB-X3]. Detection discarded!"));
    EXPECT_TRUE(sink.Has("* 12 detections rejected: unknown chips"));
    EXPECT_TRUE(sink.Has("* 2 suitable detections found in selected time range"));
}

// Three abnormal lines: a short one, one with month 13, and a 600-byte line that the reader cuts
// to 511 bytes. Each is logged only in verbose mode, and the valid detection is kept in both
// modes.
TEST_F(ImportSearchTest, AbnormalLinesAreReportedOnlyInVerboseMode) {
    const std::string content = "abc\n" + Detection("1", "2026-13-13", "08:00:00.000") +
                                std::string(600, 'x') + "\n" +
                                Detection("2", "2026-12-13", "08:00:00.000");
    const std::string invalidShort = "+ Box fileBox invalid input: abc";
    for (const bool verbose : {false, true}) {
        sink.lines.clear();
        options.verbose = verbose;
        const CImportResult result = Run(content, k8h, k9h);
        EXPECT_EQ(result.list.Count(), 1u);
        EXPECT_EQ(sink.Has(invalidShort), verbose);
        EXPECT_EQ(sink.Has("+ Box fileBox invalid input: 1;AB;1;2026-13-13;08:00:00.000;0;0;0"),
                  verbose);
        EXPECT_EQ(sink.Has("+ Box fileBox invalid input: " + std::string(511, 'x')), verbose);
        EXPECT_EQ(std::count_if(sink.lines.begin(), sink.lines.end(),
                                [](const std::string& l) { return l.rfind("+ Box", 0) == 0; }),
                  verbose ? 3 : 0);
    }
}

// There is one detection per line over 250 lines. At 100 lines the progress shows 99 detections,
// the 100th line's own read not yet counted; the step at 101 lines shows 100, and the reading
// stops there with the sink set to cancel after two steps.
TEST_F(ImportSearchTest, ProgressEveryHundredLinesAndCancelStopsTheReading) {
    std::string content;
    for (int i = 0; i < 250; ++i)
        content += Detection(std::to_string(i), "2026-12-13", "08:00:00.000");
    sink.stepsBeforeCancel = 2;
    const CImportResult result = Run(content, 0, 86399);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(sink.steps,
              (std::vector<std::string>{
                  "Importing Macsha file detections: " + options.path,
                  "100 lines parsed - 99 detections found in selected time range",
                  "101 lines parsed - 100 detections found in selected time range", "end"}));
    // What was read before the cancel is still summed up, purged and kept.
    EXPECT_EQ(result.list.Count(), 100u);
    EXPECT_TRUE(sink.Has("+++ Parsing Macsha detections file done"));
}

// When the file cannot be opened, the result says so and the log holds the single open error, with
// no summary or purge lines.
TEST_F(ImportSearchTest, AFileThatCannotBeOpenedEndsTheSearch) {
    options.path = dir.File("missing.csv");
    const CImportResult result = CImportSearch::Run(options, sink);
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"File " + options.path + " cannot be opened"}));
}

}  // namespace
