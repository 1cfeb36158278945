/*
 * Builds one status-page snapshot per call from the core's counters, the box slots, the export FTP
 * queue and the recent detections. Each call feeds every box's count into m_rates and
 * m_lastGrowth, so reads per minute and the age of the last detection depend on how often
 * snapshots are taken. Runner names for the recent passages come from the summary view: only the
 * bibs being shown are looked up, scanning from the last row backwards.
 */
#include "application/CCoreStatusSource.h"

#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "base/CHost.h"
#include "base/Text.h"

#include <unordered_map>

CStatusSnapshot CCoreStatusSource::StatusSnapshot() {
    // A single time serves every box, so the rates and ages in one snapshot agree.
    const auto now = m_core.App().Host().Now();
    CStatusSnapshot snapshot;
    snapshot.version = CTarvexApp::kVersionText;
    snapshot.count = m_core.Detections().Count();
    snapshot.link = LinkLookText(m_core.LinkLook());

    CBoxSlots& boxes = m_core.Boxes();
    for (int i = 0; i < CStatusSnapshot::kBoxes; ++i) {
        CStatusSnapshot::CBox& box = snapshot.boxes[i];
        // Tiles number their slots from 1.
        box.slot = i + 1;
        box.label = boxes.Box(i).Transport().GetLabel();
        box.state = CMainView::BoxStateText(boxes.State(i));
        box.detections = boxes.Box(i).recordedDetections.load();
        // Sampling before asking for the rate lets the current count take part.
        m_rates.Sample(i, box.detections, now);
        box.perMinute = m_rates.PerMinute(i, now);
        CLastGrowth& growth = m_lastGrowth[i];
        // For example, a count that goes from 12 to 15 marks now as the last growth, and a second
        // snapshot at 15 keeps that time, so the age grows. Since counts start at 0, the first
        // snapshot that sees a non-zero count counts as growth.
        if (box.detections > growth.count) growth.when = now;
        growth.count = box.detections;
        // No age is given until some growth has been seen.
        if (growth.when)
            box.lastDetectionAgeSeconds = std::chrono::duration<double>(now - *growth.when).count();
        const CIpicoBox::CClockState clock = boxes.Box(i).ClockState();
        // Offset and uncertainty are filled only when the box has an offset; the checked and
        // warning flags are always copied.
        if (clock.offset) {
            box.clockOffsetMs = clock.offset->offsetMs;
            box.clockUncertaintyMs = clock.offset->uncertaintyMs;
        }
        box.clockChecked = clock.checked;
        box.clockWarning = clock.beyondLimit;
    }
    snapshot.startTimeSeconds =
        std::chrono::duration<double>(m_core.App().StartTime().time_since_epoch()).count();
    snapshot.linkCommandsWaiting = m_core.Link().DetectionsBehind();
    snapshot.incomingSyncLagSeconds =
        std::chrono::duration<double>(m_core.Detections().IncomingSyncLag()).count();
    CFtpJobQueue& ftp = m_core.App().FtpJobs();
    // A transfer in progress counts as one more queued job.
    snapshot.ftpJobsQueued = static_cast<long long>(ftp.Waiting()) + (ftp.IsBusy() ? 1 : 0);
    snapshot.ftpJobsFailed = ftp.Failed();
    snapshot.invalidLines = m_core.Processor().InvalidLines().Total();

    const std::vector<CKepResult> last = m_core.Detections().Last(CStatusSnapshot::kRecent);
    // Names from the race software's answers, newest answer first; only the
    // bibs shown are looked for.
    std::unordered_map<std::string, std::string> names;
    // Every shown bib starts with an empty name, and repeated bibs collapse into one entry.
    for (const CKepResult& record : last) names.emplace(record.bibOrChip, std::string());
    size_t unnamed = names.size();
    const CSummaryView& summary = m_core.SummaryView();
    // The scan stops early once every shown bib has a name.
    for (int row = summary.RowCount() - 1; row >= 0 && unnamed > 0; --row) {
        const CSummaryItem& item = summary.Row(row);
        if (item.bib == 0 || item.runner.empty()) continue;
        auto found = names.find(std::to_string(item.bib));
        // A bib that already has a name keeps the one found first, scanning from the bottom.
        if (found == names.end() || !found->second.empty()) continue;
        found->second = TrimRight(item.runner, " ");
        // A name that trims to nothing does not count, so an earlier row may still supply it.
        if (!found->second.empty()) --unnamed;
    }
    snapshot.recent.reserve(last.size());
    for (const CKepResult& record : last)
        snapshot.recent.push_back(
            {record.timeText, record.bibOrChip, record.detectorId, names[record.bibOrChip]});
    return snapshot;
}
