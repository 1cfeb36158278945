// The window host's services that reach outside Qt: sounds and the voice
// through the sound board (its audio thread on ALSA's null device), and the
// Scroll Lock question.

// QtTestSupport.h clicks buttons without including their class.
#include <QAbstractButton>

#include "audio/CPlayRecorder.h"
#include "audio/CSoundBoard.h"
#include "ui/CQtHost.h"
#include "ui/QtTestSupport.h"

#include <gtest/gtest.h>

namespace {

class QtHostThreadedTest : public ::testing::Test {
protected:
    QtHostThreadedTest() { TestApplication(); }
};

TEST_F(QtHostThreadedTest, SoundsAndSpeechGoThroughTheSoundBoard) {
    CPlayRecorder recorder;
    CSoundBoard board("null", recorder.Log(), recorder.Observer());
    CQtHost host(false);
    EXPECT_FALSE(host.CreateVoice()) << "no board, no voice";
    host.PlaySound(ESound::BoxConnected);  // no board: silent
    host.SetSoundBoard(&board);

    host.PlaySound(static_cast<ESound>(999));  // no such sound: nothing
    host.PlaySound(ESound::BoxConnected);
    ASSERT_TRUE(recorder.WaitForEnds(1));
    EXPECT_EQ(recorder.End(recorder.EndOrder()[0]), CAudioOutput::EEnd::Completed);
    EXPECT_GT(recorder.Frames(recorder.EndOrder()[0]), CAudioOutput::kRate / 10);

    if (!host.CreateVoice()) GTEST_SKIP() << "no espeak-ng voice here";
    host.Speak("Jean Dupont");
    ASSERT_TRUE(recorder.WaitForEnds(2));
    EXPECT_EQ(recorder.End(recorder.EndOrder()[1]), CAudioOutput::EEnd::Completed);
    host.SetSoundBoard(nullptr);
}

TEST_F(QtHostThreadedTest, ScrollLockIsForcedByTheOptionAndOffWithoutX11) {
    EXPECT_TRUE(CQtHost(true).IsScrollLockOn());
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "on X11 the light counts (see ScrollLockLed)";
    EXPECT_FALSE(CQtHost(false).IsScrollLockOn()) << "no keyboard lights off X11";
}

}  // namespace
