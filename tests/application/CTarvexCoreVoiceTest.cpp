// The speech object of the main window: created at initialisation only when
// Scroll Lock is on, and only a created voice speaks.
#include "application/CTarvexCore.h"
#include "support/CAppFixture.h"

#include <gtest/gtest.h>

namespace {

class TarvexCoreVoiceTest : public CAppFixture {};

TEST_F(TarvexCoreVoiceTest, TheVoiceIsCreatedWithScrollLockOnAndSpeaksOnlyIfItExists) {
    struct CCase {
        bool scrollLockOn;
        bool voiceAvailable;
        int creations;
        bool speaks;
    };
    const CCase cases[] = {
        {false, true, 0, false},  // no speech object is even attempted
        {true, true, 1, true},
        {true, false, 1, false},  // a failed creation leaves the window without one
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "Scroll Lock " << test.scrollLockOn << ", voice " << test.voiceAvailable);
        host.scrollLockOn = test.scrollLockOn;
        host.voiceAvailable = test.voiceAvailable;
        host.voiceCreations = 0;
        host.spoken.clear();
        ASSERT_TRUE(Start());
        CRecordingView view;
        {
            CTarvexCore core(*app, view);
            core.Initialize();
            host.RunPending();
            EXPECT_EQ(host.voiceCreations, test.creations);
            // Scroll Lock may be turned on later: the voice stays as initialisation made it.
            host.scrollLockOn = true;
            core.ToggleAcquisition();
            host.RunPending();
        }
        EXPECT_EQ(host.spoken,
                  test.speaks ? std::vector<std::string>{"Let us go"} : std::vector<std::string>{});
        app->ReleaseInstance();
        app.reset();
    }
}

}  // namespace
