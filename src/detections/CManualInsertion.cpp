#include "detections/CManualInsertion.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string_view>
#include <utility>

#include "base/CDayStamps.h"
#include "base/CSettings.h"
#include "base/Text.h"
#include "chiptable/CChipTable.h"

namespace {

constexpr int32_t kSecondsPerDay = 24 * 3600;

// The chip table and the log line keep bibs in 16 bits: a larger bib would be
// recorded and logged as another runner's, so it is refused with the
// invalid-bib message instead.
constexpr int kMaxBib = 0xFFFF;

// The whole text must be decimal digits: "12x" is a typing slip, not bib 12.
bool ReadBib(std::string_view text, int& bib) {
    text = Trim(text, kWhitespace);
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (value <= 0 || value > kMaxBib) return false;
    bib = value;
    return true;
}

// The time of day on the local date of `now`. Built from the calendar fields
// rather than midnight plus seconds, so that on the day the clocks change
// 10:00:00 is still ten o'clock on the wall.
bool OnDateOf(std::chrono::system_clock::time_point now, const CChrono& timeOfDay,
              CChrono& absolute) {
    const std::time_t nowSeconds = std::chrono::system_clock::to_time_t(now);
    std::tm cal{};
    if (localtime_r(&nowSeconds, &cal) == nullptr) return false;
    const int32_t seconds = timeOfDay.Seconds();
    cal.tm_hour = seconds / 3600;
    cal.tm_min = seconds / 60 % 60;
    cal.tm_sec = seconds % 60;
    cal.tm_isdst = -1;
    cal.tm_wday = -1;
    const std::time_t result = mktime(&cal);
    if (cal.tm_wday < 0) return false;
    absolute = CChrono(static_cast<int32_t>(result), timeOfDay.Milliseconds());
    return true;
}

}  // namespace

bool CManualInsertion::CanOpen(const CSettings& settings, const CChipTable& table) {
    return settings.GMacshaSendNumbers || table.ChipTableCount() > 0;
}

int CManualInsertion::DefaultCorrection(const CDayStamps& stamps,
                                        std::chrono::system_clock::time_point now) {
    return stamps.DayIndex(now);
}

int CManualInsertion::DefaultDetector(int detectorCount) const {
    return m_lastDetector < detectorCount ? m_lastDetector : 0;
}

bool CManualInsertion::Check(const CManualInput& input, const std::vector<std::string>& detectors,
                             const CSettings& settings, const CChipTable& table,
                             std::chrono::system_clock::time_point now, CManualDetection& detection,
                             std::string& message) {
    int bib = 0;
    if (!ReadBib(input.bib, bib)) {
        message = kInvalidBibMessage;
        return false;
    }

    std::string chip;
    if (settings.GMacshaSendNumbers) {
        chip = std::to_string(bib);
    } else if (!table.FindChipOfBib(bib, chip)) {
        message = kBibNotFoundMessage;
        return false;
    }

    // The field holds a time of day: a negative time or one of 24 hours or
    // more would land on another date than the one shown to the operator.
    // Later event days are chosen with the correction, not typed as hours.
    CChrono timeOfDay;
    CChrono absolute;
    if (!timeOfDay.ParseHundredths(Trim(input.time, kWhitespace)) || timeOfDay.Seconds() < 0 ||
        timeOfDay.Seconds() >= kSecondsPerDay || !OnDateOf(now, timeOfDay, absolute)) {
        message = kInvalidTimeMessage;
        return false;
    }

    if (input.detectorIndex < 0 || input.detectorIndex >= static_cast<int>(detectors.size())) {
        message = kNoDetectorMessage;
        return false;
    }
    m_lastDetector = input.detectorIndex;

    // The correction list has four entries; anything else is held to them.
    const int correction = std::clamp(input.correction, 0, CDayStamps::kDays - 1);
    detection.bib = bib;
    detection.chip = std::move(chip);
    detection.detectorId = detectors[input.detectorIndex];
    detection.absoluteTime = absolute;
    detection.raceTime = CChrono::Sum(timeOfDay, CChrono(correction * kSecondsPerDay, 0));
    message.clear();
    return true;
}

std::string CManualInsertion::DisplayLine(const CManualDetection& detection,
                                          const CSettings& settings, const CChipTable& table) {
    if (settings.GMacshaSendNumbers) return "Man.\t# " + detection.chip;
    if (table.ChipTableCount() > 0)
        return "Man.\t" + detection.chip + "\t# " + std::to_string(detection.bib);
    return "Man.\t" + detection.chip;
}
