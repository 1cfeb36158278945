/*
 * Resamples a four-sample ramp at 22050 Hz to the same, double and half rate, expecting a linear
 * ramp of the same duration.
 */
#include "audio/CAudioClip.h"

#include <gtest/gtest.h>

namespace {

TEST(AudioClip, ResamplingKeepsTheDurationAndInterpolates) {
    const CAudioClip ramp{22050, {0, 100, 200, 300}};
    struct CCase {
        unsigned rate;
        std::vector<std::int16_t> expected;
    };
    const CCase cases[] = {
        {22050, {0, 100, 200, 300}},
        {44100, {0, 50, 100, 150, 200, 250, 300, 300}},  // the last sample is held
        {11025, {0, 200}},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.rate);
        const CAudioClip resampled = ResampleClip(ramp, test.rate);
        EXPECT_EQ(resampled.sampleRate, test.rate);
        EXPECT_EQ(resampled.samples, test.expected);
    }
    // An empty clip stays empty at any rate.
    EXPECT_TRUE(ResampleClip(CAudioClip{22050, {}}, 44100).samples.empty());
}

}  // namespace
