#pragma once

#include "application/CBoxReadRates.h"
#include "statuspage/CStatusSource.h"

#include <array>
#include <chrono>
#include <optional>

class CTarvexCore;

// The status page's view of the core: the count, the link, the box tiles with
// their reads per minute, and the last passages with the runners' names the
// race software gave. Window thread only.
class CCoreStatusSource final : public CStatusSource {
public:
    explicit CCoreStatusSource(CTarvexCore& core) : m_core(core) {}

    CStatusSnapshot StatusSnapshot() override;

private:
    CTarvexCore& m_core;
    // Sampled at each snapshot: the reads per minute come from the counts
    // the snapshots saw.
    CBoxReadRates m_rates;
    // Each box's count at the previous snapshot and when it last grew.
    struct CLastGrowth {
        long long count = 0;
        std::optional<std::chrono::system_clock::time_point> when;
    };
    std::array<CLastGrowth, CStatusSnapshot::kBoxes> m_lastGrowth;
};
