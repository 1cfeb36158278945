#include "link/CSendGathering.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = CSendGathering::Clock;

// A run of equal sends at a fixed interval.
struct SPhase {
    size_t bytes;
    std::chrono::microseconds interval;
    int sends;
};

// How many sends of each phase were followed by a pause.
std::vector<int> Pauses(const std::vector<SPhase>& phases) {
    CSendGathering gathering;
    Clock::time_point now{};
    std::vector<int> pauses;
    for (const SPhase& phase : phases) {
        int count = 0;
        for (int i = 0; i < phase.sends; ++i) {
            now += phase.interval;
            count += gathering.AfterSend(phase.bytes, now);
        }
        pauses.push_back(count);
    }
    return pauses;
}

// A command is about 45 bytes; four boxes at 1,500 detections a second send
// one every 167 us, which must leave at once, while a box emptying its
// buffer must gather from its first milliseconds and stop gathering once the
// pace is a race's again.
TEST(CSendGathering, GathersOnlyAboveARacesPace) {
    struct SCase {
        const char* name;
        std::vector<SPhase> phases;
        std::vector<int> pauses;
    };
    const std::vector<SCase> cases = {
        {"four boxes at full pace", {{45, 167us, 60'000}}, {0}},
        {"four boxes, two commands a send", {{90, 333us, 30'000}}, {0}},
        // 0.9 and 1.2 MiB/s: either side of the bound. Over it, the ninth
        // send brings the window to a busy window's bytes.
        {"just under the bound", {{943, 1ms, 1'000}}, {0}},
        {"just over the bound", {{1258, 1ms, 1'000}}, {992}},
        // 64 KiB a send: the first send fills a busy window's bytes.
        {"burst", {{65'536, 200us, 500}}, {500}},
        // The window the burst ended in still gathers, up to its end 10 ms
        // on: 61 sends at the race's pace.
        {"burst, then a race's pace again", {{65'536, 200us, 500}, {45, 167us, 6'000}}, {500, 61}},
        // After a quiet minute a lone send is no burst, however large the
        // last window before the quiet was.
        {"burst, quiet, one send", {{65'536, 200us, 500}, {45, 60s, 1}}, {500, 0}},
    };
    for (const SCase& c : cases) EXPECT_EQ(Pauses(c.phases), c.pauses) << c.name;
}

}  // namespace
