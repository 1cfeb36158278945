#pragma once

#include "statuspage/CStatusSnapshot.h"

#include <array>
#include <chrono>

// Reads per minute of each box over the last minutes, built from the boxes'
// running totals sampled on the window thread: each sample adds what came
// since the previous one to the minute it was taken in.
class CBoxReadRates final {
public:
    static constexpr int kBoxes = CStatusSnapshot::kBoxes;
    static constexpr int kMinutes = CStatusSnapshot::kMinutes;
    using CMinutes = std::array<int, kMinutes>;

    // `total`: every detection the box recorded since start.
    void Sample(int box, long long total, std::chrono::system_clock::time_point now);
    // The last kMinutes minutes up to `now`'s, oldest first.
    CMinutes PerMinute(int box, std::chrono::system_clock::time_point now) const;

private:
    static long long MinuteOf(std::chrono::system_clock::time_point time);

    struct CBoxRates {
        long long lastTotal = 0;
        // Counts by minute number modulo kMinutes; `newestMinute` is the
        // last minute a sample was taken in.
        CMinutes ring{};
        long long newestMinute = 0;
    };
    std::array<CBoxRates, kBoxes> m_boxes;
};
