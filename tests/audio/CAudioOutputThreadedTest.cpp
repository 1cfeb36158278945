// The ALSA output on the "null" device (the whole ALSA path, no sound) and on
// devices that do not exist.
#include "CPlayRecorder.h"
#include "audio/CAudioOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using EEnd = CAudioOutput::EEnd;

// Builds a sine clip of the given length, with count equal to rate times milliseconds over 1000,
// multiplied first. For example, 200 ms at 44100 gives 8820 samples, each 8000 times the sine of
// 0.1 radians per sample.
std::shared_ptr<const CAudioClip> Tone(int milliseconds, unsigned rate = CAudioOutput::kRate) {
    auto clip = std::make_shared<CAudioClip>();
    clip->sampleRate = rate;
    const std::size_t count = rate * milliseconds / 1000;
    for (std::size_t i = 0; i < count; ++i)
        clip->samples.push_back(static_cast<std::int16_t>(8000 * std::sin(i * 0.1)));
    return clip;
}

// Each test opens one output by device name. Its log and observer callbacks point into the
// recorder, which is declared first and so outlives the output.
class AudioOutputThreadedTest : public ::testing::Test {
protected:
    // The audio thread may be held in the recorder: let it go before joining it.
    ~AudioOutputThreadedTest() override {
        recorder.Release();
        output.reset();
    }
    void Open(const std::string& device) {
        output = std::make_unique<CAudioOutput>(device, recorder.Log(), recorder.Observer());
    }

    CPlayRecorder recorder;
    std::unique_ptr<CAudioOutput> output;
};

TEST_F(AudioOutputThreadedTest, TheNullDevicePlaysEachClipToItsLastFrame) {
    Open("null");
    const auto sound = Tone(400);
    // A serial of zero means the clip was refused; a nonzero one names it in the recorder.
    const std::uint64_t first = output->PlaySound(sound);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(recorder.WaitForEnd(first));
    EXPECT_EQ(recorder.End(first), EEnd::Completed);
    // Completed with every sample written: the frame count the observer last reported equals the
    // clip's length.
    EXPECT_EQ(recorder.Frames(first), sound->samples.size());

    // Once idle, the stream starts again for the next clip; a clip made at
    // another rate plays for the same time at the output's rate.
    const std::uint64_t second = output->PlaySound(Tone(200, 44100));
    ASSERT_TRUE(recorder.WaitForEnd(second));
    EXPECT_EQ(recorder.End(second), EEnd::Completed);
    // 200 ms made at 44100 and played at the output's rate gives kRate times 200 over 1000 frames.
    EXPECT_EQ(recorder.Frames(second), CAudioOutput::kRate * 200 / 1000);
    EXPECT_TRUE(recorder.Lines().empty());
}

TEST_F(AudioOutputThreadedTest, ANewSoundReplacesTheOnePlayingAndOneStillWaiting) {
    Open("null");
    const auto longSound = Tone(2000);
    // The long sound's first write blocks in the recorder, so the next two calls arrive while it
    // is certainly playing.
    recorder.HoldNextWrite();
    const std::uint64_t playing = output->PlaySound(longSound);
    ASSERT_TRUE(recorder.WaitUntilHeld());
    // Both arrive while the first is being written: the second never plays.
    const std::uint64_t waiting = output->PlaySound(Tone(300));
    const auto lastSound = Tone(300);
    const std::uint64_t last = output->PlaySound(lastSound);
    recorder.Release();

    ASSERT_TRUE(recorder.WaitForEnd(last));
    EXPECT_EQ(recorder.End(playing), EEnd::Replaced);
    // Cut short: fewer frames than the clip holds were written before it was replaced.
    EXPECT_LT(recorder.Frames(playing), longSound->samples.size());
    EXPECT_EQ(recorder.End(waiting), EEnd::Replaced);
    EXPECT_EQ(recorder.Frames(waiting), 0u);
    EXPECT_EQ(recorder.End(last), EEnd::Completed);
    EXPECT_EQ(recorder.Frames(last), lastSound->samples.size());
    // The surviving clip is the last to end.
    EXPECT_EQ(recorder.EndOrder().back(), last);
}

TEST_F(AudioOutputThreadedTest, ASoundPlaysOverSpeechWithoutCuttingIt) {
    Open("null");
    const auto speech = Tone(1500);
    recorder.HoldNextWrite();
    // Held in its first write, the speech is certainly playing when the sound arrives. Both must
    // complete, the speech with all its frames.
    const std::uint64_t spoken = output->QueueSpeech(speech);
    ASSERT_TRUE(recorder.WaitUntilHeld());
    const std::uint64_t sound = output->PlaySound(Tone(300));
    recorder.Release();

    ASSERT_TRUE(recorder.WaitForEnd(spoken));
    ASSERT_TRUE(recorder.WaitForEnd(sound));
    EXPECT_EQ(recorder.End(spoken), EEnd::Completed);
    EXPECT_EQ(recorder.Frames(spoken), speech->samples.size());
    EXPECT_EQ(recorder.End(sound), EEnd::Completed);
}

TEST_F(AudioOutputThreadedTest, SpeechPlaysInOrderAndABacklogLosesItsOldestText) {
    Open("null");
    recorder.HoldNextWrite();
    const std::uint64_t first = output->QueueSpeech(Tone(300));
    ASSERT_TRUE(recorder.WaitUntilHeld());
    std::vector<std::uint64_t> waiting;
    // One more than kMaxWaitingSpeech clips wait behind the held one, so the queue overflows by
    // exactly one.
    for (std::size_t i = 0; i < CAudioOutput::kMaxWaitingSpeech + 1; ++i)
        waiting.push_back(output->QueueSpeech(Tone(50)));
    recorder.Release();

    ASSERT_TRUE(recorder.WaitForEnds(waiting.size() + 1));
    EXPECT_EQ(recorder.End(waiting.front()), EEnd::Replaced) << "the oldest waiting text";
    std::vector<std::uint64_t> completed;
    for (const std::uint64_t serial : recorder.EndOrder())
        if (recorder.End(serial) == EEnd::Completed) completed.push_back(serial);
    std::vector<std::uint64_t> expected = {first};
    // Expected completions: the held clip, then every waiting clip but the first, in the order
    // they were queued.
    expected.insert(expected.end(), waiting.begin() + 1, waiting.end());
    EXPECT_EQ(completed, expected);
}

class MissingAudioDeviceThreadedTest : public AudioOutputThreadedTest,
                                       public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingAudioDeviceThreadedTest, IsReportedOnceAndLaterClipsAreDroppedAtOnce) {
    const std::string device = GetParam();
    Open(device);
    // The device is tried on the first clip, so that clip gets a serial and ends as Failed.
    const std::uint64_t first = output->PlaySound(Tone(100));
    ASSERT_NE(first, 0u) << "the device is tried with the first clip";
    ASSERT_TRUE(recorder.WaitForEnd(first));
    EXPECT_EQ(recorder.End(first), EEnd::Failed);

    // Later clips never reach the thread: Play returns without waiting.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(output->PlaySound(Tone(100)), 0u);
        EXPECT_EQ(output->QueueSpeech(Tone(100)), 0u);
    }
    // The lines are read only after the output is gone, so no later line can be missed.
    output.reset();
    const auto lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind at position 0 tests for a prefix. There must be one line, naming the device, despite
    // 200 more refused clips.
    EXPECT_EQ(lines[0].rfind("+ No audio device: sounds are silent (" + device + ": ", 0), 0u)
        << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Devices, MissingAudioDeviceThreadedTest,
                         ::testing::Values("hw:99", "no-such-device"));

TEST_F(AudioOutputThreadedTest, EmptyClipsAreRefusedOnArrival) {
    Open("null");
    // A null pointer, a default clip and a clip with a rate but no samples are each refused with
    // serial 0.
    EXPECT_EQ(output->PlaySound(nullptr), 0u);
    EXPECT_EQ(output->PlaySound(std::make_shared<CAudioClip>()), 0u);
    EXPECT_EQ(output->QueueSpeech(std::make_shared<CAudioClip>(CAudioClip{22050, {}})), 0u);
}

}  // namespace
