// The computations behind the passage files: runners, repeats, orders, lines.
#include "export/CHandicapAdjustment.h"
#include "export/CLineWriters.h"
#include "export/CPassageLists.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

CChrono Time(const char* text) {
    CChrono time;
    EXPECT_TRUE(time.ParseHundredths(text)) << text;
    return time;
}

// The pointers point into work's records and stay valid only while work lives unchanged.
CWorkRefs AllOf(const CWorkList& work) {
    CWorkRefs refs;
    for (const CWorkResult& record : work.Records()) refs.push_back(&record);
    return refs;
}

// "bib@time" for each record, in order.
std::string Describe(const CWorkRefs& refs) {
    std::string text;
    for (const CWorkResult* record : refs)
        text += (text.empty() ? "" : " ") + record->bibOrChip + "@" + record->timeText;
    return text;
}

TEST(CPassageListsTest, RepeatFilterKeepsTheFirstOfEachChainWithinTheGap) {
    struct Case {
        const char* gap;
        int maxPasses;
        const char* kept;
    };
    // Bib 12 at 0, 20 and 40 s; bib 7 twice at the same instant.
    const Case cases[] = {
        // Each read is within 30 s of the one before: the chain keeps one.
        {"00:00:30", 1, "12@10:00:00.00 7@10:00:10.00"},
        {"00:00:15", 3, "12@10:00:00.00 7@10:00:10.00 12@10:00:20.00 12@10:00:40.00"},
        // Exactly the gap is still a repeat.
        {"00:00:20", 1, "12@10:00:00.00 7@10:00:10.00"},
        // A zero gap drops only reads at the very same time.
        {"00:00:00", 3, "12@10:00:00.00 7@10:00:10.00 12@10:00:20.00 12@10:00:40.00"},
    };
    // Reads are added out of time order, while the kept result still comes out sorted by time. Bib
    // 7's duplicate read at the same instant is dropped under every gap.
    CWorkList work;
    for (const char* time : {"10:00:40.00", "10:00:00.00", "10:00:20.00"})
        work.Add("12", time, "31");
    work.Add("7", "10:00:10.00", "31");
    work.Add("7", "10:00:10.00", "31");
    work.Finish();
    // With a 30 s gap, 40 s is 20 s after the previous read but 40 s after the kept one: the chain
    // is measured read to read, so it keeps one.
    for (const Case& c : cases) {
        const CRepeatFilterResult result = PassageLists::RepeatFilter(AllOf(work), Time(c.gap));
        EXPECT_EQ(result.maxPasses, c.maxPasses) << c.gap;
        EXPECT_EQ(Describe(result.kept), c.kept) << c.gap;
        EXPECT_TRUE(std::is_sorted(result.kept.begin(), result.kept.end(), PassageLists::TimeLess));
    }
}

TEST(CPassageListsTest, OrdersCompareBytesAndPutUnsetTimesLast) {
    CWorkList work;
    work.Add("9", "10:05:00.00", "31");
    work.Add("10", "10:05:00.00", "31");
    work.Add("3", "not a time", "31");
    work.Add("2", "10:06:00.00", "31");
    work.Finish();
    CWorkRefs refs = AllOf(work);
    // TimeLess orders by time, then by bib bytes, so "10" goes before "9"; an unparsable time goes
    // last.
    std::sort(refs.begin(), refs.end(), PassageLists::TimeLess);
    EXPECT_EQ(Describe(refs), "10@10:05:00.00 9@10:05:00.00 2@10:06:00.00 3@not a time");
    // RunnerLess compares bib bytes only: "10" < "2" < "3" < "9".
    std::sort(refs.begin(), refs.end(), PassageLists::RunnerLess);
    EXPECT_EQ(Describe(refs), "10@10:05:00.00 2@10:06:00.00 3@not a time 9@10:05:00.00");
}

TEST(CPassageListsTest, DetectorLinesStartWithEachDetectorsEarliestRecord) {
    CWorkList work;
    work.Add("5", "10:00:09.00", "9");
    work.Add("4", "10:00:08.00", "10");
    work.Add("3", "10:00:07.00", "10");
    work.Add("2", "10:00:09.00", "9");
    work.Finish();
    std::vector<CDetectorResList> groups;
    // Each line takes its first bib and time from its detector's earliest record. Detector 9's two
    // reads tie at 10:00:09, and "2" wins over "5" by bytes. The groups come back in the same
    // order as the lines.
    const std::vector<CStatLineEntry> lines = PassageLists::DetectorLines(work, &groups);
    ASSERT_EQ(lines.size(), 2u);
    // "10" before "9"; equal times fall back to the bib text.
    EXPECT_EQ(lines[0].detectorId, "10");
    EXPECT_EQ(lines[0].firstBib, "3");
    EXPECT_EQ(lines[0].count, 2);
    EXPECT_EQ(lines[1].detectorId, "9");
    EXPECT_EQ(lines[1].firstBib, "2");
    EXPECT_EQ(lines[1].firstTime, Time("10:00:09.00"));
    EXPECT_EQ(groups[1].records.size(), 2u);
    // An empty list gives no lines; the groups output is optional.
    EXPECT_TRUE(PassageLists::DetectorLines(CWorkList()).empty());
}

TEST(CPassageListsTest, PassageListNHoldsTheNthPassageOfEveryRunnerWhoHasOne) {
    CWorkList work;
    for (const char* time : {"10:00:00.00", "10:10:00.00", "10:20:00.00"})
        work.Add("12", time, "31");
    work.Add("9", "10:05:00.00", "31");
    work.Add("10", "10:05:00.00", "31");
    work.Add("10", "10:15:00.00", "31");
    work.Finish();
    const CRepeatFilterResult kept = PassageLists::RepeatFilter(AllOf(work), Time("00:00:30"));
    ASSERT_EQ(kept.maxPasses, 3);
    // List n holds each runner's nth kept passage, in time order with ties by bib bytes. Bib 9,
    // with one passage, is missing from lists 2 and 3.
    const std::vector<CWorkRefs> lists = PassageLists::PassageLists(kept.kept, kept.maxPasses);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(Describe(lists[0]), "12@10:00:00.00 10@10:05:00.00 9@10:05:00.00");
    EXPECT_EQ(Describe(lists[1]), "12@10:10:00.00 10@10:15:00.00");
    EXPECT_EQ(Describe(lists[2]), "12@10:20:00.00");
}

TEST(CPassageListsTest, UntranslatedChipsAreRunnersOfTheirOwn) {
    // "%d" would read no number from either chip (both 0 as one runner), and
    // would cut the long numeric ones to the same value.
    CWorkList work;
    work.Add("E2001", "10:00:00.00", "31");
    work.Add("E2002", "10:00:05.00", "31");
    work.Add("99999999999001", "10:00:01.00", "31");
    work.Add("99999999999002", "10:00:06.00", "31");
    work.Add("12", "10:00:02.00", "31");
    work.Add("12 ", "10:00:07.00", "31");  // the same bib number: the same runner
    work.Finish();
    // The two chips and the two long numbers stay four runners. "12" and "12 " are one runner 5 s
    // apart, so one of them goes: 5 kept, none passing twice.
    const CRepeatFilterResult kept = PassageLists::RepeatFilter(AllOf(work), Time("00:00:30"));
    EXPECT_EQ(kept.kept.size(), 5u);
    EXPECT_EQ(kept.maxPasses, 1);
}

TEST(CPassageListsTest, LineWritersWriteEachFormWithCrLf) {
    CWorkList work;
    work.Add("12", "10:15:30.25", "31");
    // timeKind 1 marks an absolute-clock time, written with 2 as the last field instead of 1.
    work.Add("7", "1765000000.5", "31", /*timeKind=*/1);
    work.Finish();
    const CWorkRefs refs = AllOf(work);
    EXPECT_EQ(LineWriters::DetectionLines(refs, "31"),
              "1\t31\t12\t1\t10:15:30.25\t1\r\n2\t31\t7\t1\t1765000000.5\t2\r\n");

    // Lines are numbered from 1 within each call, and the handicap is subtracted before
    // formatting.
    const CWorkRefs one(refs.begin(), refs.begin() + 1);
    struct Case {
        const char* handicap;
        bool logica;
        const char* text;
    };
    const Case cases[] = {
        {"00:01:00.00", true,
         "dossard\ttemps\tcommentaire\r\ndossard\tperformancen\tcommentaire\r\n12\t101431\t\r\n"},
        {"00:01:00.00", false, "1\t31\t12\t1\t10:14:30.25\t1\r\n"},
        // A handicap past the detection gives the negative form, not garbage.
        {"10:15:31.00", false, "1\t31\t12\t1\t-00:00:00.75\t1\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineWriters::PassageLines(one, "31", Time(c.handicap), c.logica), c.text)
            << c.handicap << " " << c.logica;
}

TEST(CPassageListsTest, HandicapFollowsFromTheTypedPassageTime) {
    struct Case {
        const char* typed;
        bool valid;
        const char* handicap;
    };
    const Case cases[] = {
        {"00:15:05.30", true, "09:45:00.00"},
        {"10:00:05", true, "00:00:00.30"},
        {"10:00", false, "00:00:01.00"},
        {"10:00:06.30", true, "-00:00:01.00"},
        // What the operator cannot have meant: no handicap follows from it.
        {"99:99:99", false, "00:00:01.00"},
        {"-10:00:00", false, "00:00:01.00"},
        {"10:00:05garbage", false, "00:00:01.00"},
        {"10:-1:05", false, "00:00:01.00"},
    };
    // The handicap is the detection time minus the typed passage time: 10:00:05.30 minus
    // 00:15:05.30 is 09:45:00.00. Seconds are required, a missing fraction counts as zero and a
    // later passage gives a negative handicap. Any refused text leaves the handicap at its 1 s
    // start.
    for (const Case& c : cases) {
        CHandicapAdjustment adjustment;
        adjustment.detectionTime = Time("10:00:05.30");
        adjustment.handicap = Time("00:00:01.00");
        // The passage time offered first is the detection time minus the current handicap.
        EXPECT_EQ(adjustment.InitialPassageTime(), "10:00:04.30");
        EXPECT_EQ(adjustment.Apply(c.typed), c.valid) << c.typed;
        EXPECT_EQ(adjustment.handicap.FormatHundredths(), c.handicap) << c.typed;
    }
    // The value shown, typed back unchanged, keeps the handicap.
    CHandicapAdjustment same;
    same.detectionTime = Time("10:00:05.30");
    same.handicap = Time("00:01:02.03");
    ASSERT_TRUE(same.Apply(same.InitialPassageTime()));
    EXPECT_EQ(same.handicap, Time("00:01:02.03"));
}

}  // namespace
