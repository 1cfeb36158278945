/*
 * Checks the Prometheus text that StatusMetrics renders from a snapshot. One shared sample
 * snapshot sets every figure, and HasLine looks for whole lines in the output. The tests pin exact
 * sample lines and label escaping. They check that a family whose value is unset is left out
 * entirely, and that promtool's lint accepts both the sample and a default snapshot.
 */
#include "statuspage/CStatusMetrics.h"

#include "PromtoolCheck.h"

#include <gtest/gtest.h>

namespace {

// Each box gets a different label and state so that escaping and the state mapping are each
// exercised. Only box 1 gets lastDetectionAgeSeconds and only box 2 gets clockOffsetMs, so the
// other boxes test omission.
CStatusSnapshot ASnapshot() {
    CStatusSnapshot snapshot;
    snapshot.count = 1234;
    snapshot.link = "connecting";
    // Box 2's label holds a quote and a backslash, which are expected as \" and \\. Box 3's label
    // holds a lone 0xFF byte, not valid UTF-8, which is expected as U+FFFD. Box 4's label is
    // empty.
    const char* labels[] = {"[1:10000 31]", "[2:0 \"x\\y\"]", "[3:0 \xFF]", ""};
    const char* states[] = {"Box connected", "Box not connected", "Reconnecting...",
                            "Box undefined"};
    for (int i = 0; i < CStatusSnapshot::kBoxes; ++i) {
        CStatusSnapshot::CBox& box = snapshot.boxes[i];
        box.slot = i + 1;
        box.label = labels[i];
        box.state = states[i];
    }
    snapshot.boxes[0].detections = 1200;
    // The expected reads_per_minute sample is 57, so the gauge reads index kMinutes - 2 and
    // ignores the partial 9.
    snapshot.boxes[0].perMinute[CStatusSnapshot::kMinutes - 2] = 57;  // the last whole minute
    snapshot.boxes[0].perMinute[CStatusSnapshot::kMinutes - 1] = 9;   // this minute, so far
    snapshot.boxes[0].lastDetectionAgeSeconds = 2.5;
    // -412 ms is expected as -0.412 under a _seconds name, converted to base units.
    snapshot.boxes[1].clockOffsetMs = -412;
    // The fraction is expected back unchanged, so the start time is not rounded to whole seconds.
    snapshot.startTimeSeconds = 1765621234.25;
    snapshot.linkCommandsWaiting = 17;
    snapshot.incomingSyncLagSeconds = 0.05;
    snapshot.ftpJobsQueued = 3;
    snapshot.ftpJobsFailed = 1;
    snapshot.invalidLines = 8;
    return snapshot;
}

// Prepending "\n" lets the first line match. The trailing "\n" makes the match whole-line, so
// "tarvex_link_up 0" cannot match "tarvex_link_up 01"; it also means a line is only found if a
// newline ends it.
bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Box and link states are lower-cased and stripped, e.g. "Reconnecting..." becomes "reconnecting".
// Each state gets its own sample, 1 for the current state and 0 for the rest. A link that is
// "connecting" gives tarvex_link_up 0.
TEST(StatusMetricsTest, EveryFigureIsASeriesOfItsOwn) {
    const std::string text = StatusMetrics(ASnapshot());
    for (const char* line : {
             "tarvex_detections_total 1234",
             "tarvex_box_up{slot=\"1\",label=\"[1:10000 31]\"} 1",
             "tarvex_box_up{slot=\"2\",label=\"[2:0 \\\"x\\\\y\\\"]\"} 0",
             "tarvex_box_up{slot=\"3\",label=\"[3:0 \xEF\xBF\xBD]\"} 0",
             "tarvex_box_state{slot=\"3\",label=\"[3:0 \xEF\xBF\xBD]\",state=\"reconnecting\"} 1",
             "tarvex_box_state{slot=\"3\",label=\"[3:0 \xEF\xBF\xBD]\",state=\"connected\"} 0",
             "tarvex_box_state{slot=\"4\",label=\"\",state=\"undefined\"} 1",
             "tarvex_box_detections_total{slot=\"1\",label=\"[1:10000 31]\"} 1200",
             "tarvex_box_reads_per_minute{slot=\"1\",label=\"[1:10000 31]\"} 57",
             "tarvex_box_last_detection_age_seconds{slot=\"1\",label=\"[1:10000 31]\"} 2.5",
             "tarvex_box_clock_offset_seconds{slot=\"2\",label=\"[2:0 \\\"x\\\\y\\\"]\"} -0.412",
             "tarvex_link_up 0",
             "tarvex_link_state{state=\"connecting\"} 1",
             "tarvex_link_state{state=\"connected\"} 0",
             "tarvex_link_commands_waiting 17",
             "tarvex_incoming_sync_lag_seconds 0.05",
             "tarvex_ftp_jobs_queued 3",
             "tarvex_ftp_jobs_failed_total 1",
             "tarvex_invalid_lines_total 8",
             "process_start_time_seconds 1765621234.25",
             "# TYPE tarvex_detections_total counter",
             "# TYPE tarvex_box_up gauge",
         })
        EXPECT_TRUE(HasLine(text, line)) << line << "\nnot in:\n" << text;
}

// Searching with the slot label prefix shows that the series is absent for the boxes lacking the
// value, while other boxes still have it.
TEST(StatusMetricsTest, AFigureNotKnownYetIsLeftOutNotShownAsZero) {
    const std::string text = StatusMetrics(ASnapshot());
    // Only box 1 has read; only box 2's clock was measured.
    EXPECT_EQ(text.find("tarvex_box_last_detection_age_seconds{slot=\"2\""), std::string::npos);
    EXPECT_EQ(text.find("tarvex_box_clock_offset_seconds{slot=\"1\""), std::string::npos);

    CStatusSnapshot none = ASnapshot();
    none.boxes[0].lastDetectionAgeSeconds.reset();
    none.boxes[1].clockOffsetMs.reset();
    // With the value cleared on every box, searching for the bare family name covers sample, HELP
    // and TYPE lines in one check.
    const std::string bare = StatusMetrics(none);
    // No sample, and no HELP or TYPE of a family without one either.
    EXPECT_EQ(bare.find("tarvex_box_last_detection_age_seconds"), std::string::npos);
    EXPECT_EQ(bare.find("tarvex_box_clock_offset_seconds"), std::string::npos);
}

// The default snapshot has empty labels and no optional figures, so the sparse case must pass lint
// too. Passing needs both exit status 0 and no output at all, so a lint warning also fails.
TEST(StatusMetricsTest, PromtoolFindsNothingToSay) {
    for (const CStatusSnapshot& snapshot : {ASnapshot(), CStatusSnapshot()}) {
        std::string output;
        EXPECT_EQ(PromtoolCheck(StatusMetrics(snapshot), output), 0) << output;
        EXPECT_EQ(output, "");
    }
}

}  // namespace
