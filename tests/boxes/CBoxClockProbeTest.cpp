#include "boxes/CBoxClockProbe.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A box on a virtual time line: its clock is the computer's plus
// `offsetMs`, shown in whole seconds; a GETTIME sent at s is read by the box
// `toBoxMs` later and its answer arrives `backMs` after that.
struct SVirtualBox {
    int64_t offsetMs;
    int64_t toBoxMs;
    int64_t backMs;
};

struct SOutcome {
    CClockOffset offset;
    int requests = 0;
    int64_t lastReceiptMs = 0;
};

SOutcome Measure(const SVirtualBox& box, int64_t startMs) {
    CBoxClockProbe probe(startMs);
    int64_t now = startMs;
    SOutcome outcome;
    while (const auto next = probe.NextSendMs(now)) {
        const int64_t sent = *next;
        probe.CountRequest();
        const int64_t read = sent + box.toBoxMs;
        const int64_t boxMs = read + box.offsetMs;
        const int64_t boxSecond = boxMs >= 0 ? boxMs / 1000 : (boxMs - 999) / 1000;
        now = read + box.backMs;
        probe.AddAnswer(boxSecond, sent, now);
        outcome.lastReceiptMs = now;
    }
    outcome.requests = probe.Requests();
    if (probe.Offset()) outcome.offset = *probe.Offset();
    return outcome;
}

// Whatever the offset, the link's delay or where in the second the
// measurement starts: the true offset lies within the range given, within
// 40 GETTIMEs and 2.5 s, and a fast link gives a few milliseconds.
TEST(BoxClockProbe, FindsTheOffsetWithinItsUncertaintyAndItsBounds) {
    struct SCase {
        SVirtualBox box;
        int64_t maxUncertaintyMs;
    };
    const SCase cases[] = {
        {{412, 0, 0}, 3},
        {{412, 1, 1}, 4},
        {{-250, 1, 0}, 4},
        {{0, 0, 1}, 3},
        {{999, 2, 2}, 6},
        {{-1, 1, 1}, 4},
        {{-86'400'000 + 7, 1, 1}, 4},
        {{3'600'123, 0, 0}, 3},
        // Slower links: about a round trip, the span of one GETTIME.
        {{412, 20, 20}, 45},
        {{412, 5, 150}, 160},
        // A box that answers late: a GETTIME every 600 ms, few turns seen.
        {{-700, 300, 300}, 600},
    };
    for (const SCase& c : cases) {
        for (int64_t start : {1'700'000'000'000LL, 1'700'000'000'001LL, 1'700'000'000'500LL,
                              1'700'000'000'999LL, 1'700'000'000'437LL}) {
            SCOPED_TRACE("offset " + std::to_string(c.box.offsetMs) + " delays " +
                         std::to_string(c.box.toBoxMs) + "/" + std::to_string(c.box.backMs) +
                         " start " + std::to_string(start % 1000));
            const SOutcome outcome = Measure(c.box, start);
            EXPECT_LE(std::llabs(outcome.offset.offsetMs - c.box.offsetMs),
                      outcome.offset.uncertaintyMs);
            EXPECT_LE(outcome.offset.uncertaintyMs, c.maxUncertaintyMs);
            EXPECT_LE(outcome.requests, CBoxClockProbe::kMaxRequests);
            EXPECT_LE(outcome.lastReceiptMs - start, CBoxClockProbe::kMaxDurationMs);
        }
    }
}

TEST(BoxClockProbe, NoAnswerMeansNoOffsetAndTheFirstRequestGoesAtOnce) {
    CBoxClockProbe probe(1000);
    EXPECT_FALSE(probe.Offset());
    EXPECT_EQ(probe.NextSendMs(1000), 1000);
    // Nothing more is asked past the bound.
    EXPECT_FALSE(probe.NextSendMs(1000 + CBoxClockProbe::kMaxDurationMs));
}

// A box whose clock is set between two answers contradicts what was found:
// the probe starts again from the newest answer instead of keeping an empty
// range.
TEST(BoxClockProbe, AnAnswerThatContradictsTheOthersStartsAgain) {
    CBoxClockProbe probe(0);
    probe.CountRequest();
    probe.AddAnswer(100, 0, 2);  // offset in [99'998, 101'000)
    probe.CountRequest();
    probe.AddAnswer(5, 10, 12);  // offset in [4'988, 5'990)
    ASSERT_TRUE(probe.Offset());
    EXPECT_GE(probe.Offset()->offsetMs, 4'988);
    EXPECT_LT(probe.Offset()->offsetMs, 5'990);
}

TEST(BoxClockProbe, FormatsTheOffsetWithItsSignAndUncertainty) {
    struct SCase {
        CClockOffset offset;
        const char* text;
    };
    const SCase cases[] = {
        {{412, 3},
         "+412 ms \xC2\xB1"
         "3"},
        {{0, 1},
         "+0 ms \xC2\xB1"
         "1"},
        {{-87, 12},
         "-87 ms \xC2\xB1"
         "12"},
    };
    for (const SCase& c : cases) EXPECT_EQ(FormatClockOffset(c.offset), c.text);
}

TEST(BoxClockProbe, ReadsTheBoxSecondOfAGetTimeResponse) {
    struct SCase {
        const char* response;
        std::optional<int64_t> second;
    };
    const SCase cases[] = {
        {"GETTIME;1970-01-01;00:00:00", 0},
        {"GETTIME;1970-01-02;00:00:01", 86'401},
        {"GETTIME;2024-02-29;23:59:59", 1'709'251'199},
        {"GETTIME;1969-12-31;23:59:59", -1},
        {"GETTIME;2024-13-01;00:00:00", std::nullopt},
        {"GETTIME;2024-01-01;24:00:00", std::nullopt},
        {"GETTIME;2024-01-01", std::nullopt},
        {"GETTIME;2024-01-01;00:00:00;x", std::nullopt},
        {"SETTIME;2024-01-01;00:00:00", std::nullopt},
    };
    for (const SCase& c : cases) EXPECT_EQ(ParseBoxSecond(c.response), c.second) << c.response;
}

}  // namespace
