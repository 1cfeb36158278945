#pragma once

#include <chrono>
#include <optional>

// When the background export is due. Ticked every second by the window's
// timer; the first tick with the export on only starts the clock, so the
// first export comes one period later. The last export time lives as long as
// the program: switching the export off and on does not start it again.
class CExportClock final {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    static constexpr int kDefaultPeriodMinutes = 2;

    // True when an export is due now; the clock then counts the next period
    // from `now`.
    bool Tick(bool enabled, int periodMinutes, TimePoint now);

    // A period below one minute counts as the default.
    static std::chrono::minutes Period(int periodMinutes) {
        return std::chrono::minutes(periodMinutes < 1 ? kDefaultPeriodMinutes : periodMinutes);
    }

private:
    std::optional<TimePoint> m_last;
};
