// The sounds built into the program from resources/sounds.
#include "audio/CSoundResources.h"
#include "audio/CWaveReader.h"
#include "base/ESound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(SoundResources, EveryPlayedSoundIsAShortAudibleClipOfItsOwn) {
    // A sound the program plays without a wave file of its number is silent.
    std::vector<int> played;
    // kAllSounds lists the numbers the program plays. It must match the list of built-in images,
    // in the same order.
    for (const ESound sound : kAllSounds) played.push_back(static_cast<int>(sound));
    EXPECT_EQ(played, (std::vector<int>{129, 132, 133, 134, 135, 140, 163, 165}));
    EXPECT_EQ(CSoundResources::Numbers(), played);
    std::vector<CAudioClip> clips;
    for (const int resource : played) {
        SCOPED_TRACE(resource);
        CAudioClip clip;
        ASSERT_TRUE(CWaveReader::Parse(CSoundResources::Find(resource), clip));
        // Integer milliseconds: sample count times 1000 over the rate, so 2205 samples at 22050 Hz
        // give 100.
        const std::size_t milliseconds = clip.samples.size() * 1000 / clip.sampleRate;
        EXPECT_GE(milliseconds, 50u);
        EXPECT_LE(milliseconds, 600u);
        // Finds the loudest sample by magnitude. std::abs works on the value promoted to int, so
        // -32768 gives 32768.
        const auto loudest = std::max_element(
            clip.samples.begin(), clip.samples.end(),
            [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
        EXPECT_GT(std::abs(*loudest), 8000) << "audible";
        // Starts and ends near silence: no click.
        EXPECT_LT(std::abs(clip.samples.front()), 1000);
        EXPECT_LT(std::abs(clip.samples.back()), 1000);
        clips.push_back(std::move(clip));
    }
    // Every pair of clips is compared, so no two numbers share one recording.
    for (std::size_t a = 0; a < clips.size(); ++a)
        for (std::size_t b = a + 1; b < clips.size(); ++b)
            EXPECT_NE(clips[a].samples, clips[b].samples) << played[a] << " and " << played[b];
}

TEST(SoundResources, AnAbsentNumberHasNoImage) {
    // Numbers below, between, above and far outside the built-in ones each return an empty image.
    for (const int resource : {0, -1, 128, 130, 164, 999})
        EXPECT_TRUE(CSoundResources::Find(resource).empty()) << resource;
}

}  // namespace
