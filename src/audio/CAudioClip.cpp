/*
 * Converts a clip's sample rate by linear interpolation between neighbouring samples.
 */
#include "audio/CAudioClip.h"

#include <algorithm>
#include <cmath>

CAudioClip ResampleClip(const CAudioClip& clip, unsigned rate) {
    // An equal rate, a zero rate or an empty clip gives back the same samples, labelled with the
    // target rate.
    if (clip.sampleRate == rate || clip.sampleRate == 0 || rate == 0 || clip.samples.empty())
        return CAudioClip{rate, clip.samples};
    // Example: 1000 samples going from 44100 to 22050 give 500 outputs, with a step of 2.0, so
    // output i reads sample 2i.
    const std::size_t count = static_cast<std::size_t>(
        static_cast<std::uint64_t>(clip.samples.size()) * rate / clip.sampleRate);
    CAudioClip resampled{rate, {}};
    resampled.samples.reserve(count);
    const double step = static_cast<double>(clip.sampleRate) / rate;
    const std::size_t last = clip.samples.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const double position = i * step;
        const std::size_t index = static_cast<std::size_t>(position);
        const double fraction = position - static_cast<double>(index);
        // Clamping to `last` lets the final outputs reuse the last sample as their right
        // neighbour.
        const double a = clip.samples[std::min(index, last)];
        const double b = clip.samples[std::min(index + 1, last)];
        resampled.samples.push_back(static_cast<std::int16_t>(std::lround(a + (b - a) * fraction)));
    }
    return resampled;
}
