/*
 * Turns a time point into local "YYYYMMDD" dates by shifting a struct tm and normalising it with
 * mktime(). Compute() fills the four stamps, starting `daysToAdd` days back, and DayIndex()
 * matches today's date against them.
 */
#include "base/CDayStamps.h"

#include <cstdio>
#include <ctime>

std::string CDayStamps::LocalDate(std::chrono::system_clock::time_point now, int days) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Step whole calendar days from noon, so a daylight-saving change on the
    // way can never land on the wrong date.
    local.tm_mday += days;
    local.tm_hour = 12;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t shifted = mktime(&local);
    localtime_r(&shifted, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

void CDayStamps::Compute(std::chrono::system_clock::time_point now, int daysToAdd) {
    // Example: `daysToAdd` 2 gives the stamps today−2, today−1, today and today+1, so DayIndex()
    // then returns 2. Zero or a negative value starts at today.
    const int firstDay = daysToAdd >= 1 ? -daysToAdd : 0;
    for (int k = 0; k < kDays; ++k) m_stamps[k] = LocalDate(now, firstDay + k);
}

int CDayStamps::DayIndex(std::chrono::system_clock::time_point now) const {
    const std::string today = LocalDate(now);
    for (int k = 0; k < kDays; ++k)
        if (m_stamps[k] == today) return k;
    return 0;
}

std::string DayIndicatorText(int daysToAdd) {
    if (daysToAdd <= 0) return {};
    return "+" + std::to_string(24 * daysToAdd) + "h";
}
