#pragma once

#include <cstdint>
#include <string>

// One recorded passage. Records live in the detection list, which owns them;
// removing a detection only clears `active`.
struct CKepResult {
    // The bib number in decimal when the chip was translated, else the chip.
    std::string bibOrChip;
    // The race time as "HH:MM:SS.hh" (hours not wrapped at 24), or with the
    // absolute clock the epoch seconds, a point and the hundredths unpadded.
    std::string timeText;
    std::string detectorId;
    // 0 for a time of day; non-zero when `timeText` holds the absolute clock.
    int32_t timeKind = 0;
    int32_t status = 1;
    int32_t reserved = 0;
    // 0 once the operator removed the detection, 1 again when restored.
    int32_t active = 1;
    // Unique within the run; never 0 nor 0xFFFFFFFF.
    uint32_t identifier = 0;
};
