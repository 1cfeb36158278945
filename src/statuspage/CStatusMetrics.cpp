/*
 * Turns a status snapshot into the Prometheus /metrics text. Totals and link figures are written
 * as single samples. Per-box figures go through PerBox, which asks a lambda for each box's value.
 * State metrics are written as one sample per known state, valued 1 for the current state and 0
 * for the others. Everything is appended to one CPrometheusText, whose text is returned.
 */
#include "statuspage/CStatusMetrics.h"

#include "statuspage/CPrometheusText.h"

#include <string_view>

namespace {

// The state texts of a box tile, as the metric's "state" label names them.
struct CBoxState {
    const char* text;  // as the window shows it
    const char* label;
};
// Pairs each state text a box can show with the shorter value used for the "state" label. A box
// whose text matches none of these rows gets 0 in all four of its state samples.
constexpr CBoxState kBoxStates[] = {
    {"Box undefined", "undefined"},
    {"Box not connected", "not connected"},
    {"Reconnecting...", "reconnecting"},
    {"Box connected", "connected"},
};
constexpr const char* kLinkStates[] = {"not connected", "connecting", "connected"};

// One family whose samples are the four boxes'.
template <typename Value>
void PerBox(CPrometheusText& text, const CStatusSnapshot& snapshot, const char* name,
            const char* type, const char* help, Value value) {
    // The HELP and TYPE lines are written only before the first box that yields a value. If every
    // box returns nullopt, or there are no boxes, the family is left out of the document entirely.
    // Each sample is labelled with the box's slot number, as text, and its label.
    bool started = false;
    for (const CStatusSnapshot::CBox& box : snapshot.boxes) {
        const std::optional<double> figure = value(box);
        if (!figure) continue;
        if (!started) text.Family(name, type, help);
        started = true;
        const std::string slot = std::to_string(box.slot);
        text.Sample(name, {{"slot", slot}, {"label", box.label}}, *figure);
    }
}

}  // namespace

std::string StatusMetrics(const CStatusSnapshot& snapshot) {
    using CBox = CStatusSnapshot::CBox;
    CPrometheusText text;
    text.Family("tarvex_detections_total", "counter", "Detections recorded since start.");
    text.Sample("tarvex_detections_total", static_cast<double>(snapshot.count));

    // The comparison gives a bool, which becomes 1.0 or 0.0.
    PerBox(text, snapshot, "tarvex_box_up", "gauge", "1 while the box is connected, else 0.",
           [](const CBox& box) -> std::optional<double> { return box.state == "Box connected"; });
    // For each box, writes four samples, one per kBoxStates row. For example, a box showing
    // "Reconnecting..." gets state="reconnecting" 1 and 0 for undefined, not connected and
    // connected. This family is written even when there are no boxes.
    text.Family("tarvex_box_state", "gauge", "1 for the state the box is in, 0 for the others.");
    for (const CBox& box : snapshot.boxes) {
        const std::string slot = std::to_string(box.slot);
        for (const CBoxState& state : kBoxStates)
            text.Sample("tarvex_box_state",
                        {{"slot", slot}, {"label", box.label}, {"state", state.label}},
                        box.state == state.text);
    }
    PerBox(text, snapshot, "tarvex_box_detections_total", "counter",
           "Detections the box gave since start.", [](const CBox& box) -> std::optional<double> {
               return static_cast<double>(box.detections);
           });
    // The last whole minute: the current one is still filling.
    PerBox(text, snapshot, "tarvex_box_reads_per_minute", "gauge",
           "Detections the box gave in the last whole minute.",
           [](const CBox& box) -> std::optional<double> {
               // This relies on perMinute holding kMinutes counts, oldest first, with the last one
               // being the current, unfinished minute. Index kMinutes - 2 is therefore the latest
               // complete minute.
               return box.perMinute[CStatusSnapshot::kMinutes - 2];
           });
    PerBox(text, snapshot, "tarvex_box_last_detection_age_seconds", "gauge",
           "Seconds since the box's last detection (absent before its first).",
           [](const CBox& box) { return box.lastDetectionAgeSeconds; });
    PerBox(text, snapshot, "tarvex_box_clock_offset_seconds", "gauge",
           "The box clock's offset from the computer's, positive when the box is ahead "
           "(absent until measured).",
           [](const CBox& box) -> std::optional<double> {
               if (!box.clockOffsetMs) return std::nullopt;
               // Milliseconds are turned into seconds, the unit these metric names use: an offset
               // of -1500 gives -1.5.
               return *box.clockOffsetMs / 1000.0;
           });

    text.Family("tarvex_link_up", "gauge", "1 while the race-software link is connected, else 0.");
    text.Sample("tarvex_link_up", snapshot.link == "connected");
    text.Family("tarvex_link_state", "gauge",
                "1 for the state the race-software link is in, 0 for the others.");
    // Works like tarvex_box_state: one sample per entry in kLinkStates, and only the one equal to
    // snapshot.link is 1.
    for (const char* state : kLinkStates)
        text.Sample("tarvex_link_state", {{"state", state}}, snapshot.link == state);
    text.Family("tarvex_link_commands_waiting", "gauge",
                "Detection commands the race software has not read yet.");
    text.Sample("tarvex_link_commands_waiting", static_cast<double>(snapshot.linkCommandsWaiting));

    text.Family("tarvex_incoming_sync_lag_seconds", "gauge",
                "Age of the oldest line of the incoming file not yet synced to the disk.");
    text.Sample("tarvex_incoming_sync_lag_seconds", snapshot.incomingSyncLagSeconds);
    text.Family("tarvex_ftp_jobs_queued", "gauge", "FTP transfers waiting or running.");
    text.Sample("tarvex_ftp_jobs_queued", static_cast<double>(snapshot.ftpJobsQueued));
    text.Family("tarvex_ftp_jobs_failed_total", "counter", "FTP transfers failed since start.");
    text.Sample("tarvex_ftp_jobs_failed_total", static_cast<double>(snapshot.ftpJobsFailed));
    text.Family("tarvex_invalid_lines_total", "counter",
                "Lines from the boxes that were not valid lines, since start.");
    text.Sample("tarvex_invalid_lines_total", static_cast<double>(snapshot.invalidLines));

    text.Family("process_start_time_seconds", "gauge",
                "Start time of the process since the Unix epoch in seconds.");
    text.Sample("process_start_time_seconds", snapshot.startTimeSeconds);
    // The accumulated text is returned as a copy.
    return text.Text();
}
