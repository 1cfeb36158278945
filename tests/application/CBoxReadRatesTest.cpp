// Reads per minute for the status page's sparklines, from sampled totals.
#include "application/CBoxReadRates.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

system_clock::time_point Minute(long long minute, int second = 0) {
    return system_clock::time_point(minutes(minute) + seconds(second));
}

}  // namespace

TEST(BoxReadRates, SamplesLandInTheMinuteTheyWereTakenIn) {
    CBoxReadRates rates;
    rates.Sample(0, 0, Minute(1000));
    rates.Sample(0, 5, Minute(1000, 30));
    rates.Sample(0, 12, Minute(1001, 10));
    rates.Sample(0, 12, Minute(1003, 0));  // two quiet minutes
    rates.Sample(1, 40, Minute(1003, 0));  // another box, its first sample

    const CBoxReadRates::CMinutes box0 = rates.PerMinute(0, Minute(1003, 20));
    EXPECT_EQ(box0[CBoxReadRates::kMinutes - 1], 0);  // minute 1003
    EXPECT_EQ(box0[CBoxReadRates::kMinutes - 2], 0);  // 1002
    EXPECT_EQ(box0[CBoxReadRates::kMinutes - 3], 7);  // 1001
    EXPECT_EQ(box0[CBoxReadRates::kMinutes - 4], 5);  // 1000
    EXPECT_EQ(rates.PerMinute(1, Minute(1003))[CBoxReadRates::kMinutes - 1], 40);
    EXPECT_EQ(rates.PerMinute(2, Minute(1003)), CBoxReadRates::CMinutes{});
}

TEST(BoxReadRates, OldMinutesFallOutAndALongSilenceEmptiesEverything) {
    CBoxReadRates rates;
    rates.Sample(0, 10, Minute(2000));
    rates.Sample(0, 30, Minute(2010));
    // 30 minutes on, the first sample's minute has left the window...
    const CBoxReadRates::CMinutes later = rates.PerMinute(0, Minute(2030));
    EXPECT_EQ(later[CBoxReadRates::kMinutes - 1 - 20], 20);  // minute 2010
    int total = 0;
    for (int count : later) total += count;
    EXPECT_EQ(total, 20);
    // ...and after an hour of silence nothing is left, read or sampled.
    EXPECT_EQ(rates.PerMinute(0, Minute(2070)), CBoxReadRates::CMinutes{});
    rates.Sample(0, 31, Minute(2070));
    CBoxReadRates::CMinutes fresh = rates.PerMinute(0, Minute(2070));
    EXPECT_EQ(fresh[CBoxReadRates::kMinutes - 1], 1);
    int sum = 0;
    for (int count : fresh) sum += count;
    EXPECT_EQ(sum, 1);
}

TEST(BoxReadRates, AClockSetBackKeepsCountingInTheNewestMinute) {
    CBoxReadRates rates;
    rates.Sample(0, 0, Minute(3000));
    rates.Sample(0, 4, Minute(2990));
    EXPECT_EQ(rates.PerMinute(0, Minute(3000))[CBoxReadRates::kMinutes - 1], 4);
}
