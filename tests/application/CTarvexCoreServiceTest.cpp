// The core as a service and as the one instance: what it tells the service
// manager, and a second start bringing its window forward.
#include "application/CTarvexCore.h"
#include "support/CCoreFixture.h"

#include <gtest/gtest.h>

namespace {

// Collects each state the core sends to the service manager into a vector owned by the test,
// always claims a listener and reports a one-second watchdog timeout.
class CRecordingNotifier final : public CServiceNotifier {
public:
    // Keeps only a reference, so the vector must outlive the notifier; the fixture's `sent` member
    // does.
    explicit CRecordingNotifier(std::vector<std::string>& sent) : m_sent(sent) {}
    bool IsListening() const override { return true; }
    void Notify(const std::string& state) override { m_sent.push_back(state); }
    std::chrono::microseconds WatchdogTimeout() const override { return std::chrono::seconds(1); }

private:
    std::vector<std::string>& m_sent;
};

class TarvexCoreServiceTest : public CCoreFixture {
protected:
    void Open() {
        ASSERT_TRUE(Start());
        // Set before the core opens, so every state it sends from then on lands in `sent`.
        app->SetServiceNotifier(std::make_unique<CRecordingNotifier>(sent));
        OpenCore();
    }
    std::vector<std::string> sent;
};

// Two seconds pass with nothing sent: READY comes only from AnnounceReady, carrying the detection
// count as status, and STOPPING=1 only from an exit the operator confirmed.
TEST_F(TarvexCoreServiceTest, ReadyOnlyWhenTheHostSaysSoAndStoppingWhenTheExitIsSure) {
    Open();
    host.Advance(2000);
    EXPECT_TRUE(sent.empty()) << "ready before the host's start-up commands ran";

    core->AnnounceReady();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "READY=1\nSTATUS=No recorded detection");

    host.answers = {false};
    EXPECT_FALSE(core->Exit(false));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "STOPPING=1"), 0) << "the operator said No";
    host.answers = {true};
    EXPECT_TRUE(core->Exit(false));
    EXPECT_EQ(sent.back(), "STOPPING=1");
}

// A forced start runs beside the first instance without bringing it forward; two plain starts each
// fail with one message, and the first instance comes forward once for both.
TEST_F(TarvexCoreServiceTest, ASecondStartThatEndsBringsTheWindowForward) {
    Open();
    CScriptedHost forcedHost;
    CStartOptions forced = Options();
    forced.force = true;
    EXPECT_TRUE(CTarvexApp(forcedHost, forced).InitInstance());
    host.Advance(1000);
    EXPECT_EQ(view.broughtToFront, 0) << "a forced start runs beside it";

    for (int start = 0; start < 2; ++start) {
        CScriptedHost second;
        EXPECT_FALSE(CTarvexApp(second, Options()).InitInstance());
        ASSERT_EQ(second.messages.size(), 1u);
    }
    host.Advance(1000);
    EXPECT_EQ(view.broughtToFront, 1) << "two requests waiting come as one";
    host.Advance(1000);
    EXPECT_EQ(view.broughtToFront, 1);
}

}  // namespace
