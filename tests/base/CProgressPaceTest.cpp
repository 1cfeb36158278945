// Progress texts at most once per interval: a large import steps millions of
// times.
#include "base/CProgressPace.h"

#include <gtest/gtest.h>

namespace {

TEST(CProgressPaceTest, TheFirstTextPassesThenOnePerInterval) {
    CProgressPace pace(std::chrono::seconds(1));
    const auto start = CProgressPace::Clock::time_point{} + std::chrono::hours(1);
    const struct {
        int ms;
        bool due;
    } cases[] = {{0, true},     {1, false},   {999, false},  {1000, true},
                 {1500, false}, {2100, true}, {3099, false}, {3100, true}};
    for (const auto& c : cases)
        EXPECT_EQ(pace.Due(start + std::chrono::milliseconds(c.ms)), c.due) << c.ms << " ms";
}

}  // namespace
