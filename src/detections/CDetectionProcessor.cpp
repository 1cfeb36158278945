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

void CDetectionProcessor::ProcessDetectionLine(const CDetectionSource& source,
                                               std::string_view line, CDetectionStats& stats) {
    const int64_t start = CoarseMicroseconds();
    ++stats.linesReceived;

    HandleDetectionLine(source, line, stats);

    const int64_t elapsed = CoarseMicroseconds() - start;
    stats.totalMicroseconds += elapsed;
    stats.windowMicroseconds += elapsed;
    ++stats.windowLines;
    if (stats.linesReceived % kStatisticsWindow == 0) {
        const int64_t meanMs = stats.windowMicroseconds / stats.windowLines / 1000;
        LogEntry(
            0, ">> Mean time (on %d last) for detection treatment: %d ms  [%d ignored, %d invalid]",
            stats.windowLines, static_cast<int>(meanMs), stats.ignored, stats.invalid);
        stats.windowMicroseconds = 0;
        stats.windowLines = 0;
    }
}

void CDetectionProcessor::HandleDetectionLine(const CDetectionSource& source, std::string_view line,
                                              CDetectionStats& stats) {
    CParsedDetection detection;
    std::string error;
    if (!ParseDetectionLine(line, m_dayStamps, m_chipTable, m_settings, m_log, detection, error)) {
        ++stats.invalid;
        if (!m_invalidLines.Admit(source.label)) return;
        if (!error.empty())
            LogEntry(0, "+ %s : %s", source.label.c_str(), error.c_str());
        else
            LogEntry(0, "+ %s : Invalid detection: %.*s", source.label.c_str(),
                     static_cast<int>(line.size()), line.data());
        return;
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
        return;
    }

    ++stats.recorded;
    if (source.recordedCount) source.recordedCount->fetch_add(1, std::memory_order_relaxed);
    const CKepResult record = RecordDetection(detection.chip, source.detectorId,
                                              detection.absoluteTime, detection.raceTime);
    if (m_settings.GMacshaBeepDetections.load()) m_output.PlayDetectionSound();
    if (m_settings.BLogDetections.load()) {
        const std::string displayLine = DisplayLine(source.address, detection.chip);
        m_output.AddDetectionRow(record, displayLine, detection.raceTime);
    }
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
