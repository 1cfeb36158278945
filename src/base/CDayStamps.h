#pragma once

#include <array>
#include <chrono>
#include <string>

// The accepted box dates of an event that runs over up to four days: day 0 is
// the race day, and a detection of day k carries k × 24 hours more.
class CDayStamps {
public:
    static constexpr int kDays = 4;

    // Stamp k is the local date of `now` + k days; when the operator says that
    // today is event day `daysToAdd` (1 or more), stamp k is `now` + (k −
    // daysToAdd) days instead, so that a restart on a later day keeps the race
    // day as day 0.
    void Compute(std::chrono::system_clock::time_point now, int daysToAdd);

    // Index of the first stamp equal to the local date of `now`, or 0.
    int DayIndex(std::chrono::system_clock::time_point now) const;

    const std::string& Stamp(int day) const { return m_stamps.at(day); }

    // "YYYYMMDD" of the local date `days` days after `now`.
    static std::string LocalDate(std::chrono::system_clock::time_point now, int days = 0);

private:
    std::array<std::string, kDays> m_stamps;
};

// The day indicator: "+24h" for day 1, "+48h" for day 2...; empty on day 0.
std::string DayIndicatorText(int daysToAdd);
