#pragma once

#include <cstdint>
#include <vector>

// A sound ready to play: mono 16-bit samples and the rate they were made at.
struct CAudioClip {
    unsigned sampleRate = 0;
    std::vector<std::int16_t> samples;
};

// `clip` at `rate` samples per second, by linear interpolation: enough for
// beeps and a voice, and it lets clips made at any rate share one output.
CAudioClip ResampleClip(const CAudioClip& clip, unsigned rate);
