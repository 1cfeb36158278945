#pragma once

#include "audio/CAudioClip.h"

#include <cstdint>
#include <span>

// Reads a RIFF/WAVE image held in memory. Only what the program's own sounds
// are is accepted: uncompressed 16-bit PCM, one channel. Every size read from
// the image is checked against the bytes really there before it is used.
class CWaveReader final {
public:
    // False, leaving `clip` as it was, for anything else or for a damaged image
    // (cut short, chunk sizes past its end, no format or data chunk, no sample).
    static bool Parse(std::span<const std::uint8_t> bytes, CAudioClip& clip);
};
