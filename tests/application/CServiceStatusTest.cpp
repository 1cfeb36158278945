/*
 * Tests CServiceStatus, which sends the program's state to a service notifier as "READY=1",
 * "STATUS=...", "STOPPING=1" and "WATCHDOG=1" strings. A recording notifier that always listens
 * stores each string and reports a chosen watchdog timeout. Times are passed as offsets from the
 * fixture's start, so the clock is under the test's control. The tests check that nothing is sent
 * before Ready or after Stopping, that a changed status is sent at most once a second with the
 * latest text, how often the watchdog is fed, and the status text built from the count and box
 * states.
 */
#include "application/CServiceStatus.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace std::chrono_literals;
using EBoxState = CMainView::EBoxState;

class CRecordingNotifier final : public CServiceNotifier {
public:
    bool IsListening() const override { return true; }
    void Notify(const std::string& state) override { sent.push_back(state); }
    std::chrono::microseconds WatchdogTimeout() const override { return watchdog; }

    std::vector<std::string> sent;
    // A zero timeout means no watchdog was asked for.
    std::chrono::microseconds watchdog{0};
};

class ServiceStatusTest : public ::testing::Test {
protected:
    // At turns a millisecond offset into a time point on the status clock, counted from the
    // fixture's start.
    CServiceStatus::Clock::time_point At(std::chrono::milliseconds ms) const { return start + ms; }

    CRecordingNotifier notifier;
    CServiceStatus status{notifier};
    const CServiceStatus::Clock::time_point start = CServiceStatus::Clock::now();
};

TEST_F(ServiceStatusTest, NothingIsSentBeforeReadyNorAfterStopping) {
    // Ticks before Ready are dropped, even with changed text.
    status.Tick("1 detection recorded", At(0ms));
    status.Tick("2 detections recorded", At(5000ms));
    EXPECT_TRUE(notifier.sent.empty());

    status.Ready("2 detections recorded; box 1 connected", At(6000ms));
    // Stopping twice sends one STOPPING=1, and later Ticks or Ready send nothing.
    status.Stopping();
    status.Stopping();
    status.Tick("3 detections recorded", At(9000ms));
    status.Ready("again", At(9000ms));
    EXPECT_EQ(notifier.sent,
              (std::vector<std::string>{"READY=1\nSTATUS=2 detections recorded; box 1 connected",
                                        "STOPPING=1"}));
}

TEST_F(ServiceStatusTest, AChangedStateIsSentAtMostOncePerSecondAndTheLatestWins) {
    status.Ready("A", At(0ms));
    status.Tick("A", At(1500ms));  // unchanged: nothing
    // B is sent: it arrives 1.6 s after the Ready that sent A.
    status.Tick("B", At(1600ms));  // sent: a second has passed
    status.Tick("C", At(1700ms));  // too soon
    status.Tick("D", At(2200ms));  // too soon
    status.Tick("E", At(2599ms));  // too soon
    // E is sent exactly one second after B. C and D, replaced in between, are never sent.
    status.Tick("E", At(2600ms));  // a second after B: the latest
    status.Tick("E", At(9000ms));  // unchanged
    status.Tick("A", At(9001ms));
    EXPECT_EQ(notifier.sent,
              (std::vector<std::string>{"READY=1\nSTATUS=A", "STATUS=B", "STATUS=E", "STATUS=A"}));
}

TEST_F(ServiceStatusTest, TheWatchdogIsFedWellWithinHalfItsTimeOutByTheTicks) {
    // Each timeout gets its own notifier and status. The 0 ms case checks that no feed is sent at
    // all.
    for (const std::chrono::milliseconds timeout : {0ms, 400ms, 3000ms}) {
        CRecordingNotifier watched;
        watched.watchdog = timeout;
        CServiceStatus service(watched);
        service.Ready("A", At(0ms));
        std::vector<std::chrono::milliseconds> fed{0ms};
        // The window thread's tick, every 40 ms for ten seconds.
        for (std::chrono::milliseconds t = 40ms; t <= 10000ms; t += 40ms) {
            const size_t before = watched.sent.size();
            service.Tick("A", At(t));
            if (watched.sent.size() > before) {
                EXPECT_EQ(watched.sent.back(), "WATCHDOG=1");
                fed.push_back(t);
            }
        }
        if (timeout == 0ms) {
            EXPECT_EQ(fed.size(), 1u) << "no watchdog asked for, none fed";
            continue;
        }
        for (size_t i = 1; i < fed.size(); ++i)
            EXPECT_LE(fed[i] - fed[i - 1], timeout / 2) << "timeout " << timeout.count() << " ms";
        // Not every tick either.
        EXPECT_LT(static_cast<long long>(fed.size()), 10000ms / (timeout / 8));
    }
}

// Undefined boxes are left out. The others follow "; " with 1-based box numbers, separated by
// commas, and all Undefined gives the count alone.
TEST(ServiceStatusTextTest, TheCountThenEveryDeclaredBox) {
    const struct {
        std::array<EBoxState, 4> states;
        const char* expected;
    } cases[] = {
        {{EBoxState::Undefined, EBoxState::Undefined, EBoxState::Undefined, EBoxState::Undefined},
         "3 detections recorded"},
        {{EBoxState::Connected, EBoxState::NotConnected, EBoxState::Undefined,
          EBoxState::Undefined},
         "3 detections recorded; box 1 connected, box 2 not connected"},
        {{EBoxState::Undefined, EBoxState::Undefined, EBoxState::Undefined,
          EBoxState::Reconnecting},
         "3 detections recorded; box 4 reconnecting"},
        {{EBoxState::NotConnected, EBoxState::Undefined, EBoxState::Connected,
          EBoxState::Connected},
         "3 detections recorded; box 1 not connected, box 3 connected, box 4 connected"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ServiceStatusText("3 detections recorded", test.states), test.expected);
}

}  // namespace
