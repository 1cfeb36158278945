/*
 * Checks the tab-joined text of one summary row, then drives a summary view past its row limit and
 * watches the purge. Each row added to CSummaryView also reaches the CRecordingView as text. Purge
 * messages go through a CLog whose clock is the scripted host's. Clear empties both the view's
 * rows and the recorded ones.
 */
#include "base/CLog.h"
#include "detections/CSummaryView.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bib leads the line, then the name, the time and the two further fields. A bib of 0 gives an
// empty first field, not "0", so the second row starts with four bare tabs.
TEST(SummaryRowText, JoinsTheFieldsWithTabs) {
    struct Case {
        CSummaryItem item;
        const char* text;
    };
    const Case cases[] = {
        {{"DUPONT Jean", 125, "01:02:03", "2", "1 / 3 / 1 M", false},
         "125\tDUPONT Jean\t01:02:03\t2\t1 / 3 / 1 M"},
        {{"", 0, "", "", "Detection refused", true}, "\t\t\t\tDetection refused"},
    };
    for (const Case& c : cases) EXPECT_EQ(SummaryRowText(c.item), c.text);
}

TEST(SummaryView, RowAtEightThousandAndOnePurgesTheOldest) {
    CTempDir dir;
    CScriptedHost host;
    // The log takes its time from the scripted host, so entries carry the test's clock rather than
    // the machine's.
    CLog log(dir.File("Tarvex.log"), [&host] { return host.Now(); });
    CRecordingView view;
    CSummaryView summary(view, log);
    const auto add = [&summary](int i) { summary.AddRow({"runner", i, "", "", "", false}); };

    // Exactly 8000 rows is still within the limit: nothing is purged and no "Purge" text reaches
    // the log.
    for (int i = 1; i <= 8000; ++i) add(i);
    EXPECT_EQ(summary.RowCount(), 8000);
    EXPECT_EQ(ReadWholeFile(log.FilePath()).find("Purge"), std::string::npos);

    // The 8001st row sets off the purge: the 2000 oldest rows go, leaving bibs 2001 to 8001, which
    // is 6001 rows.
    add(8001);
    EXPECT_EQ(summary.RowCount(), 6001);
    EXPECT_EQ(view.summaryRows.size(), 6001u);
    EXPECT_EQ(summary.Row(0).bib, 2001);
    // Empty time and field texts still keep their tabs, so the row's text has five fields.
    EXPECT_EQ(view.summaryRows.front(), "2001\trunner\t\t\t");
    EXPECT_EQ(summary.Row(6000).bib, 8001);
    const std::string logged = ReadWholeFile(log.FilePath());
    EXPECT_NE(logged.find("Purge Summary Window content..."), std::string::npos);
    EXPECT_NE(logged.find("Purge Summary Window done"), std::string::npos);

    // Clear empties the summary and the rows the view was given alike.
    summary.Clear();
    EXPECT_EQ(summary.RowCount(), 0);
    EXPECT_TRUE(view.summaryRows.empty());
}

}  // namespace
