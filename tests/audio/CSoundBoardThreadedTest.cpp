// The sound board as the hosts use it, on the "null" device.
#include "CPlayRecorder.h"
#include "audio/CSoundBoard.h"
#include "audio/CSpeechVoice.h"

#include <gtest/gtest.h>

namespace {

using EEnd = CAudioOutput::EEnd;

class SoundBoardThreadedTest : public ::testing::Test {
protected:
    // The board takes the recorder's log and observer. The recorder is declared first, so it is
    // built before the board and destroyed after it.
    SoundBoardThreadedTest() : board("null", recorder.Log(), recorder.Observer()) {}

    CPlayRecorder recorder;
    CSoundBoard board;
};

TEST_F(SoundBoardThreadedTest, AResourcePlaysAndAnAbsentOneReportsFalse) {
    // PlayResource returns false for numbers without a built-in sound and true for one that has a
    // sound.
    EXPECT_FALSE(board.PlayResource(999));
    EXPECT_FALSE(board.PlayResource(130));
    ASSERT_TRUE(board.PlayResource(133));
    ASSERT_TRUE(recorder.WaitForEnds(1));
    const std::uint64_t serial = recorder.EndOrder().front();
    EXPECT_EQ(recorder.End(serial), EEnd::Completed);
    EXPECT_EQ(recorder.Frames(serial), CAudioOutput::kRate * 60 / 1000) << "the 60 ms tick";
    EXPECT_TRUE(recorder.Lines().empty());
}

TEST_F(SoundBoardThreadedTest, ANameIsSpokenThroughTheOutputOnceTheVoiceExists) {
    board.Speak("Jean Dupont");  // no voice yet: nothing
    // Creating the voice may fail where espeak-ng is not usable. That failure logs exactly one
    // line, which the skip message shows.
    if (!board.CreateVoice()) {
        ASSERT_EQ(recorder.Lines().size(), 1u);
        GTEST_SKIP() << "no espeak-ng voice here: " << recorder.Lines()[0];
    }
    board.Speak("Jean Dupont");
    ASSERT_TRUE(recorder.WaitForEnds(1));
    const std::uint64_t serial = recorder.EndOrder().front();
    EXPECT_EQ(recorder.End(serial), EEnd::Completed);
    EXPECT_GT(recorder.Frames(serial), CAudioOutput::kRate / 4);
    // Only one clip ends, so the first Speak, made before the voice, queued nothing.
    EXPECT_EQ(recorder.EndOrder().size(), 1u) << "the text spoken before the voice was not kept";
}

}  // namespace
