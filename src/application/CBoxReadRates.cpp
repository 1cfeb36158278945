/*
 * Keeps, for each box, a ring of kMinutes read counts indexed by minute number modulo kMinutes.
 * Sample turns a running total into the increase since the last sample and adds it to the current
 * minute. PerMinute reads back the window ending at now.
 */
#include "application/CBoxReadRates.h"

#include <algorithm>

long long CBoxReadRates::MinuteOf(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::minutes>(time.time_since_epoch()).count();
}

void CBoxReadRates::Sample(int box, long long total, std::chrono::system_clock::time_point now) {
    CBoxRates& rates = m_boxes.at(box);
    const long long minute = MinuteOf(now);
    if (minute > rates.newestMinute) {
        // Minutes with no sample had no reads: empty their slots.
        const long long skipped = std::min<long long>(minute - rates.newestMinute, kMinutes);
        for (long long m = 1; m <= skipped; ++m)
            rates.ring[(rates.newestMinute + m) % kMinutes] = 0;
        rates.newestMinute = minute;
    }
    // A clock set back files the reads under the newest minute seen.
    const long long added = total - rates.lastTotal;
    rates.lastTotal = total;
    if (added > 0) rates.ring[rates.newestMinute % kMinutes] += static_cast<int>(added);
}

CBoxReadRates::CMinutes CBoxReadRates::PerMinute(int box,
                                                 std::chrono::system_clock::time_point now) const {
    const CBoxRates& rates = m_boxes.at(box);
    const long long minute = std::max(MinuteOf(now), rates.newestMinute);
    CMinutes result{};
    for (int i = 0; i < kMinutes; ++i) {
        const long long m = minute - (kMinutes - 1) + i;
        // Minutes after the newest sample, or older than the ring holds, would hit slots reused by
        // other minutes, so they stay zero.
        if (m > rates.newestMinute || m <= rates.newestMinute - kMinutes) continue;
        // The double modulo keeps the index non-negative even if m is negative.
        result[i] = rates.ring[((m % kMinutes) + kMinutes) % kMinutes];
    }
    return result;
}
