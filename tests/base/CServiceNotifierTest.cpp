/*
 * Checks CSystemdNotifier against the variables a service manager sets: NOTIFY_SOCKET names the
 * datagram socket that CNotifySocket opens in a temporary folder, and WATCHDOG_USEC with
 * WATCHDOG_PID give the watchdog timeout. CEnvironment changes these variables for one test and
 * its destructor puts them back. Each test sets them before it builds the notifier.
 */
#include "base/CServiceNotifier.h"

#include "support/CNotifySocket.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace {

// Sets environment variables for one test and puts back what was there.
class CEnvironment {
public:
    // Puts back each saved value; a name that was absent before is unset rather than set to an
    // empty text.
    ~CEnvironment() {
        for (const auto& [name, value] : m_saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    void Set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is saved before the overwrite, and an absent variable is saved as nullopt
        // so the destructor knows to unset it.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(ServiceNotifierTest, EachNotificationReachesTheManagersSocketAsOneDatagram) {
    CTempDir dir;
    CNotifySocket manager(dir.File("notify"));
    CEnvironment environment;
    environment.Set("NOTIFY_SOCKET", manager.Path());

    CSystemdNotifier notifier;
    // ASSERT, since the rest of the test would wait for datagrams that could not arrive.
    ASSERT_TRUE(notifier.IsListening());
    notifier.Notify("READY=1\nSTATUS=No recorded detection");
    notifier.Notify("STOPPING=1");
    // Waits for the last notification so both have arrived before the list is compared; the first
    // keeps its line break, so two lines travel as one message.
    ASSERT_TRUE(manager.WaitForLine("STOPPING=1"));
    EXPECT_EQ(manager.Messages(),
              (std::vector<std::string>{"READY=1\nSTATUS=No recorded detection", "STOPPING=1"}));
}

TEST(ServiceNotifierTest, WithoutAManagerNothingListens) {
    CEnvironment environment;
    // A watchdog value without NOTIFY_SOCKET still leaves nothing listening.
    environment.Set("NOTIFY_SOCKET", std::nullopt);
    environment.Set("WATCHDOG_USEC", "2000000");
    CSystemdNotifier notifier;
    EXPECT_FALSE(notifier.IsListening());
    notifier.Notify("READY=1");  // must not fail or block
}

// The timeout counts only when WATCHDOG_PID is unset or names this process; a zero or non-numeric
// WATCHDOG_USEC gives 0.
TEST(ServiceNotifierTest, TheWatchdogIsThisProcesssOnly) {
    const std::string self = std::to_string(getpid());
    const struct {
        std::optional<std::string> usec;
        std::optional<std::string> pid;
        long long expected;
    } cases[] = {
        {std::nullopt, std::nullopt, 0},
        {"3000000", std::nullopt, 3000000},
        {"3000000", self, 3000000},
        // Set for another process (one this one started, say): not ours.
        {"3000000", std::to_string(getpid() + 1), 0},
        {"0", std::nullopt, 0},
        {"junk", std::nullopt, 0},
    };
    for (const auto& test : cases) {
        // Built inside the loop, so each case's variables are put back before the next case sets
        // its own.
        CEnvironment environment;
        environment.Set("WATCHDOG_USEC", test.usec);
        environment.Set("WATCHDOG_PID", test.pid);
        CSystemdNotifier notifier;
        EXPECT_EQ(notifier.WatchdogTimeout().count(), test.expected)
            << test.usec.value_or("(unset)") << " pid " << test.pid.value_or("(unset)");
    }
}

}  // namespace
