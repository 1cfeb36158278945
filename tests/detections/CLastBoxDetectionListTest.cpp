#include "detections/CLastBoxDetectionList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

std::string Chip(int i) { return "CHIP" + std::to_string(i); }

bool Remembers(const CLastBoxDetectionList& list, const std::string& chip,
               CChrono* time = nullptr) {
    CChrono found;
    const bool ok = list.Find(chip, found);
    if (time) *time = found;
    return ok;
}

TEST(CLastBoxDetectionListTest, FindsTheLastTimeOfAChipByExactText) {
    CLastBoxDetectionList list;
    EXPECT_FALSE(Remembers(list, "ABC"));

    list.Store("ABC", CChrono(10, 0));
    list.Store("ABC", CChrono(11, 500));
    CChrono time;
    ASSERT_TRUE(Remembers(list, "ABC", &time));
    EXPECT_EQ(time, CChrono(11, 500));
    EXPECT_EQ(list.Size(), 1);
    // Chips differ by case; a prefix of a chip is another chip.
    EXPECT_FALSE(Remembers(list, "abc"));
    EXPECT_FALSE(Remembers(list, "AB"));
    EXPECT_FALSE(Remembers(list, "ABCD"));
}

TEST(CLastBoxDetectionListTest, ForgetsTheChipReadLeastRecently) {
    CLastBoxDetectionList list;
    for (int i = 0; i < CLastBoxDetectionList::kLimit; ++i) list.Store(Chip(i), CChrono(i + 1, 0));
    EXPECT_EQ(list.Size(), 50);
    // Reading chip 0 again makes chip 1 the oldest, so the next new chip
    // pushes out chip 1, not chip 0.
    list.Store(Chip(0), CChrono(100, 0));
    list.Store(Chip(50), CChrono(101, 0));
    EXPECT_EQ(list.Size(), 50);
    CChrono time;
    ASSERT_TRUE(Remembers(list, Chip(0), &time));
    EXPECT_EQ(time, CChrono(100, 0));
    EXPECT_FALSE(Remembers(list, Chip(1)));
    for (int i = 2; i <= 50; ++i) {
        ASSERT_TRUE(Remembers(list, Chip(i), &time)) << i;
        EXPECT_EQ(time, CChrono(i == 50 ? 101 : i + 1, 0)) << i;
    }
    // A long run of new chips keeps exactly the last 50.
    for (int i = 100; i < 300; ++i) list.Store(Chip(i), CChrono(i, 0));
    EXPECT_EQ(list.Size(), 50);
    EXPECT_FALSE(Remembers(list, Chip(249)));
    EXPECT_TRUE(Remembers(list, Chip(250)));
    EXPECT_TRUE(Remembers(list, Chip(299)));
}

TEST(CLastBoxDetectionListTest, ClearForgetsEverythingAndTheListFillsAgain) {
    CLastBoxDetectionList list;
    for (int i = 0; i < 60; ++i) list.Store(Chip(i), CChrono(i + 1, 0));
    list.Clear();
    EXPECT_EQ(list.Size(), 0);
    EXPECT_FALSE(Remembers(list, Chip(59)));
    // The slots of the forgotten chips are reused with the new chip texts.
    list.Store("X", CChrono(5, 0));
    list.Store(Chip(59) + "-new", CChrono(6, 0));
    EXPECT_EQ(list.Size(), 2);
    EXPECT_TRUE(Remembers(list, "X"));
    EXPECT_FALSE(Remembers(list, Chip(59)));
    EXPECT_TRUE(Remembers(list, Chip(59) + "-new"));
}

// The reset of the detection list clears the memory on the window thread while
// the box thread stores and looks up.
TEST(CLastBoxDetectionListThreaded, ClearWhileTheBoxThreadStores) {
    CLastBoxDetectionList list;
    std::atomic<bool> clearing{false};
    std::atomic<bool> done{false};
    std::thread box([&] {
        // The stream starts once the window thread clears, so that the two
        // overlap however the threads are scheduled.
        while (!clearing) std::this_thread::yield();
        for (int i = 0; i < 20000; ++i) {
            const std::string chip = Chip(i % 80);
            CChrono time;
            list.Find(chip, time);
            list.Store(chip, CChrono(i + 1, 0));
        }
        done = true;
    });
    do {
        list.Clear();
        clearing = true;
        EXPECT_LE(list.Size(), CLastBoxDetectionList::kLimit);
        std::this_thread::yield();
    } while (!done);
    box.join();
    // Whatever the interleaving, a chip still remembered carries the time of
    // its last read: a Clear never leaves a stale or torn entry behind.
    EXPECT_LE(list.Size(), CLastBoxDetectionList::kLimit);
    for (int c = 0; c < 80; ++c) {
        CChrono time;
        if (list.Find(Chip(c), time)) {
            EXPECT_EQ(time, CChrono(19920 + c + 1, 0)) << c;
        }
    }
}

}  // namespace
