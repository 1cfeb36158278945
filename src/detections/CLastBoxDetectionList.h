#pragma once

#include "base/CChrono.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// The last race time of each of the 50 chips a box read most recently: the
// memory of the repeat filter. Used by the box's thread; emptied by a reset of
// the detection list on the window thread.
class CLastBoxDetectionList final {
public:
    static constexpr int kLimit = 50;

    // The chip's last race time (exact, case-sensitive match); false when the
    // chip is not remembered.
    bool Find(std::string_view chip, CChrono& raceTime) const;
    // Makes `chip` the most recent entry with `raceTime`, forgetting the
    // oldest entry beyond the limit.
    void Store(std::string_view chip, const CChrono& raceTime);
    // Store() that hands back the time it replaces, in one pass: the repeat
    // filter's step for every line read. False when the chip was new.
    bool Replace(std::string_view chip, const CChrono& raceTime, CChrono& previous);
    void Clear();
    int Size() const;

private:
    struct CBoxDetection {
        std::string chip;
        CChrono raceTime;
    };
    // The slot of `chip` in recency order, or m_size when it is not there.
    int Position(std::string_view chip, uint32_t hash) const;

    mutable std::mutex m_mutex;
    // Entries stay in their slots; `m_order` lists the slots in use, most
    // recent first, so that a read moves one byte per entry, not a string.
    std::array<CBoxDetection, kLimit> m_entries;
    std::array<unsigned char, kLimit> m_order{};
    // Hash of each slot's chip: most lookups miss every entry, and comparing
    // a number first spares 50 string comparisons.
    std::array<uint32_t, kLimit> m_hashes{};
    int m_size = 0;
};
