#include "base/CLog.h"
#include "detections/CInvalidLineLimiter.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class InvalidLineLimiterTest : public ::testing::Test {
protected:
    InvalidLineLimiterTest()
        : log(dir.File("Tarvex.log"), [this] { return host.Now(); }),
          limiter(log, [this] { return now; }) {}

    int AdmitMany(const std::string& label, int lines) {
        int admitted = 0;
        for (int i = 0; i < lines; ++i) admitted += limiter.Admit(label) ? 1 : 0;
        return admitted;
    }
    std::vector<std::string> Summaries() const {
        std::vector<std::string> found;
        const std::string text = ReadWholeFile(log.FilePath());
        for (size_t at = text.find("... "); at != std::string::npos; at = text.find("... ", at + 1))
            found.push_back(text.substr(at, text.find('\r', at) - at));
        return found;
    }

    CTempDir dir;
    CScriptedHost host;
    CLog log;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    CInvalidLineLimiter limiter;
};

TEST_F(InvalidLineLimiterTest, PastTwentyASecondLinesAreCountedAndTheCountToldOnce) {
    EXPECT_EQ(AdmitMany("Box 1 [a]", 120), 20);
    EXPECT_EQ(AdmitMany("Box 2 [b]", 3), 3);  // each box has its own share
    now += 999ms;
    limiter.Flush();
    EXPECT_TRUE(Summaries().empty());  // the second is not over
    EXPECT_FALSE(limiter.Admit("Box 1 [a]"));

    now += 1ms;
    limiter.Flush();
    limiter.Flush();
    EXPECT_EQ(Summaries(), std::vector<std::string>{"... 101 more invalid lines from Box 1 [a]"});

    // A new second: a full share again, and a burst that ends in it is told
    // by the next line of that box as well as by the timer.
    EXPECT_EQ(AdmitMany("Box 1 [a]", 21), 20);
    now += 1s;
    EXPECT_TRUE(limiter.Admit("Box 1 [a]"));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"... 101 more invalid lines from Box 1 [a]",
                                                     "... 1 more invalid line from Box 1 [a]"}));
    // The metrics' count: every line, logged or left out, of every box.
    EXPECT_EQ(limiter.Total(), 120 + 3 + 1 + 21 + 1);
}

}  // namespace
