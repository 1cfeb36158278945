#pragma once

#include "core/CChrono.h"

#include <array>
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
    void Clear();
    int Size() const;

private:
    struct CBoxDetection {
        std::string chip;
        CChrono raceTime;
    };
    mutable std::mutex m_mutex;
    // Entries stay in their slots; `m_order` lists the slots in use, most
    // recent first, so that a read moves one byte per entry, not a string.
    std::array<CBoxDetection, kLimit> m_entries;
    std::array<unsigned char, kLimit> m_order{};
    int m_size = 0;
};
