#include "detections/CDetectionProcessor.h"

#include "base/CLog.h"
#include "base/CSettings.h"
#include "base/Text.h"
#include "chiptable/CChipTable.h"
#include "detections/CDetectionList.h"
#include "detections/CDetectionParser.h"
#include "detections/CKepResult.h"
#include "detections/CLastBoxDetectionList.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The monotonic clock at its coarse resolution (a few milliseconds), at a
// fraction of the precise clock's cost, which would be a sizeable part of a
// detection's handling. A line of d ms then measures 0 or one tick, with an
// average of d: the mean over 200 lines, all that is reported, stays right.
int64_t CoarseMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

void CDetectionProcessor::LogEntry(int level, const char* format, ...) const {
    // Box threads log for lines read at full speed: an entry that will not
    // pass must not cost its formatting.
    if (m_log.Level() < level) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    m_log.Log(level, text);
}

void CDetectionProcessor::ProcessDetectionLines(const CDetectionSource& source,
                                                std::span<const std::string_view> lines,
                                                CDetectionStats& stats) {
    while (!lines.empty()) {
        const size_t windowLeft =
            kStatisticsWindow - static_cast<size_t>(stats.linesReceived % kStatisticsWindow);
        const size_t count = std::min(lines.size(), windowLeft);
        ProcessWindowPart(source, lines.first(count), stats);
        lines = lines.subspan(count);
    }
}

void CDetectionProcessor::ProcessWindowPart(const CDetectionSource& source,
                                            std::span<const std::string_view> lines,
                                            CDetectionStats& stats) {
    const int64_t start = CoarseMicroseconds();
    const int count = static_cast<int>(lines.size());
    stats.linesReceived += count;

    // What one box thread keeps between its groups, so that a group
    // allocates nothing once the first ones have been through.
    struct CGroup {
        CParsedDetection detection;
        std::vector<CKepResult> records;
        std::vector<CIncomingLine> places;
        std::vector<CChrono> raceTimes;
    };
    thread_local CGroup group;
    group.records.clear();
    group.raceTimes.clear();
    const bool absoluteClock = m_settings.BAbsClock.load();
    for (const std::string_view line : lines) {
        if (!AcceptDetectionLine(source, line, stats, group.detection)) continue;
        const CParsedDetection& detection = group.detection;
        group.records.push_back(CDetectionList::MakeRecord(detection.chip, source.detectorId,
                                                           detection.absoluteTime,
                                                           detection.raceTime, absoluteClock));
        group.raceTimes.push_back(detection.raceTime);
    }

    if (!group.records.empty()) {
        const int recorded = static_cast<int>(group.records.size());
        stats.recorded += recorded;
        if (source.recordedCount)
            source.recordedCount->fetch_add(recorded, std::memory_order_relaxed);
        // The list and its incoming file come first: whatever happens to the
        // views or the link afterwards, the passages are kept.
        group.places.resize(group.records.size());
        m_list.AddGroup(group.records, group.places);
        m_forwarder.ForwardGroup(group.records, group.places);
        m_output.DetectionCountChanged();
        if (m_settings.GMacshaBeepDetections.load()) m_output.PlayDetectionSound();
        if (m_settings.BLogDetections.load()) {
            for (size_t i = 0; i < group.records.size(); ++i) {
                const CKepResult& record = group.records[i];
                const std::string displayLine = DisplayLine(source.address, record.bibOrChip);
                m_output.AddDetectionRow(record, displayLine, group.raceTimes[i]);
            }
        }
    }

    const int64_t elapsed = CoarseMicroseconds() - start;
    stats.totalMicroseconds += elapsed;
    stats.windowMicroseconds += elapsed;
    stats.windowLines += count;
    if (stats.linesReceived % kStatisticsWindow == 0) {
        const int64_t meanMs = stats.windowMicroseconds / stats.windowLines / 1000;
        LogEntry(
            0, ">> Mean time (on %d last) for detection treatment: %d ms  [%d ignored, %d invalid]",
            stats.windowLines, static_cast<int>(meanMs), stats.ignored, stats.invalid);
        stats.windowMicroseconds = 0;
        stats.windowLines = 0;
    }
}

bool CDetectionProcessor::AcceptDetectionLine(const CDetectionSource& source, std::string_view line,
                                              CDetectionStats& stats, CParsedDetection& detection) {
    std::string error;
    if (!ParseDetectionLine(line, m_dayStamps, m_chipTable, m_settings, m_log, detection, error)) {
        ++stats.invalid;
        if (!m_invalidLines.Admit(source.label)) return false;
        if (!error.empty())
            LogEntry(0, "+ %s : %s", source.label.c_str(), error.c_str());
        else
            LogEntry(0, "+ %s : Invalid detection: %.*s", source.label.c_str(),
                     static_cast<int>(line.size()), line.data());
        return false;
    }

    // Stored whether recorded or not, so that the window runs from the last
    // read: a chip that stays in range keeps being filtered.
    CChrono previous;
    const bool seen = source.lastDetections.Replace(detection.chip, detection.raceTime, previous);
    const int windowMs = m_settings.GMacshaIgnoreInputMsDelta.load();
    const bool repeat = seen && windowMs >= 1 && IsRepeat(detection.raceTime, previous, windowMs);
    if (repeat) {
        ++stats.ignored;
        LogEntry(75, "+ %s : Detection ignored", source.label.c_str());
        return false;
    }
    return true;
}

CKepResult CDetectionProcessor::RecordDetection(std::string_view chip, std::string_view detectorId,
                                                const CChrono& absoluteTime,
                                                const CChrono& raceTime) {
    // The list and its incoming file come first: whatever happens to the
    // views or the link afterwards, the passage is kept.
    CIncomingLine place;
    const CKepResult record = m_list.Add(chip, detectorId, absoluteTime, raceTime,
                                         m_settings.BAbsClock.load(), true, &place);
    m_forwarder.ForwardDetection(record, place);
    m_output.DetectionCountChanged();
    return record;
}

bool CDetectionProcessor::IsRepeat(const CChrono& raceTime, const CChrono& previous, int windowMs) {
    if (windowMs < 1) return false;
    if (raceTime == previous) return true;
    if (raceTime < previous) return false;
    // The window is kept as milliseconds alone, never carried into seconds, so
    // any window of a second or more filters differences under one second
    // only. Capping it at 1000 keeps that meaning for every setting, where a
    // 16-bit field would wrap a setting of 65536 to "no time".
    const CChrono window(0, static_cast<uint16_t>(std::min(windowMs, 1000)));
    return CChrono::Difference(raceTime, previous) < window;
}

std::string CDetectionProcessor::DisplayLine(const std::string& address,
                                             std::string_view chip) const {
    std::string line;
    line.reserve(address.size() + chip.size() + 16);
    line.append(address).append(1, '\t');
    if (m_settings.GMacshaSendNumbers.load()) {
        // The chip text is already the bib when the table knew the chip.
        line.append("# ").append(chip);
        return line;
    }
    line.append(chip);
    if (m_chipTable.ChipTableCount() > 0) {
        int bib = 0;
        if (m_chipTable.LookupBib(chip, bib))
            line.append("\t# ").append(std::to_string(bib));
        else
            line.append("\t# ????");
    }
    return line;
}
