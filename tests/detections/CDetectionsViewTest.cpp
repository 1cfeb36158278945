/*
 * Exercises the detections window, which pairs each row with a record kept by a detection list and
 * a display text, and copies its rows and top index into a recording view. Past kPurgeAbove rows
 * the window drops the oldest rows and logs the purge. A fixture wires together a log in a temp
 * dir timed by a scripted host, the list and the window. The tests drive AddRow, the top index and
 * Clear, then read back the view, the log file, and the selection classes and questions built from
 * chosen row indices.
 */
#include "base/CLog.h"
#include "base/CSettings.h"
#include "detections/CDetectionList.h"
#include "detections/CDetectionsView.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts overlapping matches, because each search restarts one character after the previous hit:
// "aa" occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class DetectionsViewTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir and host exist before the log that takes its
    // file and clock from them, and the log, view and settings exist before the list and window
    // that are given them.
    DetectionsViewTest()
        : log(dir.File("Tarvex.log"), [this] { return host.Now(); }),
          list(log),
          rows(view, log, settings) {}

    // Returns the list's stored copy, found by identifier, rather than the local returned by Add,
    // so the reference stays valid after this call returns; the second CChrono field takes
    // milliseconds, hence hundredths times 10 (45 gives .45).
    const CKepResult& Record(const std::string& bib, int seconds, int hundredths = 0) {
        const CKepResult added =
            list.Add(bib, "D1", CChrono(), CChrono(seconds, hundredths * 10), false, false);
        return *list.Find(added.identifier);
    }
    // `count` rows, all showing one record, texts "row 0", "row 1"...
    void AddRows(int count) {
        const CKepResult& record = Record("1", 36000);
        // next carries on across calls, so each text is unique over the whole test, and the purge
        // checks can rely on "row N" being the Nth row ever added.
        for (int i = 0; i < count; ++i) {
            rows.AddRow(record, "row " + std::to_string(next));
            ++next;
        }
    }
    std::string LogText() const { return ReadWholeFile(log.FilePath()); }

    CTempDir dir;
    CScriptedHost host;
    CLog log;
    CRecordingView view;
    CSettings settings;
    CDetectionList list;
    CDetectionsView rows;
    int next = 0;
};

TEST(DetectionsViewRowText, ShowsDayTimeAndVisibleLineBreaks) {
    struct Case {
        CChrono raceTime;
        const char* display;
        const char* text;
    };
    // A tab joins the time and the display; 49 h 15 min shows as +48h before 01:15:00, 10 s plus
    // 10 ms shows as 00:00:11, and CR LF is made visible.
    const Case cases[] = {
        {CChrono(1 * 3600 + 15 * 60, 0), "10.0.0.5\tE2001\t125", "01:15:00\t10.0.0.5\tE2001\t125"},
        {CChrono(49 * 3600 + 15 * 60, 0), "box", "+48h 01:15:00\tbox"},
        {CChrono(10, 10), "a\r\nb", "00:00:11\ta<CR><LF>b"},
    };
    for (const Case& c : cases) EXPECT_EQ(CDetectionsView::RowText(c.raceTime, c.display), c.text);
}

TEST_F(DetectionsViewTest, ScrollingFollowsNewRows) {
    AddRows(3);
    // With scrolling on, the top index follows the last row, so three rows leave it at index 2.
    EXPECT_EQ(rows.TopIndex(), 2);
    EXPECT_EQ(view.detectionTop, 2);
    EXPECT_EQ(view.detectionRows, (std::deque<std::string>{"row 0", "row 1", "row 2"}));

    settings.BScrollDetections = false;
    rows.SetTopIndex(0);
    AddRows(2);
    EXPECT_EQ(rows.TopIndex(), 0);  // the operator's place is kept
    rows.ScrollToEnd();
    // There are five rows by now, so the end is index 4.
    EXPECT_EQ(view.detectionTop, 4);
}

TEST_F(DetectionsViewTest, RowBeyondTwelveThousandPurgesTheOldest) {
    AddRows(CDetectionsView::kPurgeAbove);
    EXPECT_EQ(rows.RowCount(), 12000);
    EXPECT_EQ(Occurrences(LogText(), "Purge Detections Window"), 0u);

    AddRows(1);
    // One row past 12000 drops the 2000 oldest: 12001 - 2000 leaves 10001 rows, running from row
    // 2000 to row 12000.
    EXPECT_EQ(rows.RowCount(), 10001);
    EXPECT_EQ(view.detectionRows.size(), 10001u);
    EXPECT_EQ(rows.Row(0).text, "row 2000");
    EXPECT_EQ(view.detectionRows.front(), "row 2000");
    EXPECT_EQ(rows.Row(10000).text, "row 12000");
    // The last rows stay in sight.
    EXPECT_EQ(rows.TopIndex(), 9985);
    // 9985 is 16 rows before the last index, 10000, and the view receives the same value.
    EXPECT_EQ(view.detectionTop, 9985);
    const std::string logged = LogText();
    EXPECT_EQ(Occurrences(logged, "Purge Detections Window content..."), 1u);
    EXPECT_EQ(Occurrences(logged, "Purge Detections Window done"), 1u);
    // The start line is logged before the end line.
    EXPECT_LT(logged.find("content..."), logged.find("done"));
}

TEST_F(DetectionsViewTest, PurgeWithoutScrollingKeepsTheRowsInSight) {
    settings.BScrollDetections = false;
    AddRows(CDetectionsView::kPurgeAbove);
    rows.SetTopIndex(5000);  // "row 5000"
    AddRows(1);
    // Dropping 2000 rows moves the kept place from index 5000 to 3000, which is still the same
    // row.
    EXPECT_EQ(rows.TopIndex(), 3000);
    EXPECT_EQ(rows.Row(rows.TopIndex()).text, "row 5000");

    // A place among the dropped rows becomes the first row.
    rows.SetTopIndex(100);
    // 10001 + 1999 rows stay at 12000; the 2000th row starts a second purge of 2000, which drops
    // the row at index 100.
    AddRows(2000);
    EXPECT_EQ(rows.RowCount(), 10001);
    EXPECT_EQ(rows.TopIndex(), 0);
}

TEST_F(DetectionsViewTest, ClearEmptiesTheWindowNotTheList) {
    AddRows(5);
    rows.Clear();
    EXPECT_EQ(rows.RowCount(), 0);
    EXPECT_EQ(rows.TopIndex(), 0);
    EXPECT_TRUE(view.detectionRows.empty());
    // AddRows made a single record shared by its five rows, so the list still counts 1.
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(DetectionsViewTest, ClassifiesTheSelection) {
    const CKepResult& a = Record("1", 1);
    const CKepResult& b = Record("2", 2);
    const CKepResult& c = Record("3", 3);
    for (const CKepResult* record : {&a, &b, &c}) rows.AddRow(*record, "row");
    // Row 0 stays active; rows 1 and 2 now show removed records.
    list.SetActive(b, false);
    list.SetActive(c, false);

    struct Case {
        std::vector<int> rows;
        bool valid;
        CDetectionsView::ESelection selection;
    };
    using E = CDetectionsView::ESelection;
    // An empty selection and indices outside 0..2 are invalid; the output is checked only for
    // valid cases, which is why it starts as Mixed.
    const Case cases[] = {
        {{0}, true, E::AllActive}, {{1, 2}, true, E::AllRemoved}, {{0, 2}, true, E::Mixed},
        {{}, false, E::AllActive}, {{0, 3}, false, E::AllActive}, {{-1}, false, E::AllActive},
    };
    for (const Case& k : cases) {
        E selection = E::Mixed;
        ASSERT_EQ(rows.Classify(k.rows, selection), k.valid) << k.rows.size();
        if (k.valid) {
            EXPECT_EQ(selection, k.selection) << k.rows.size();
        }
    }
}

TEST_F(DetectionsViewTest, QuestionsNameOneDetectionOrCountSeveral) {
    rows.AddRow(Record("125", 10 * 3600 + 2 * 60 + 3, 45), "row");
    rows.AddRow(Record("126", 36000), "row");
    rows.AddRow(Record("127", 36001), "row");
    // A single row names its record's time with hundredths and its bib; several rows are only
    // counted, and an empty selection gives an empty question.
    EXPECT_EQ(rows.Question({0}, true), "Remove detection 10:02:03.45 of runner 125 ?");
    EXPECT_EQ(rows.Question({0}, false), "Restore detection 10:02:03.45 of runner 125 ?");
    EXPECT_EQ(rows.Question({0, 1, 2}, true), "Remove those 3 detections?");
    EXPECT_EQ(rows.Question({1, 2}, false), "Restore those 2 detections?");
    EXPECT_EQ(rows.Question({}, true), "");
}

}  // namespace
