#include "link/CHeldSpans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "first-last@offset ..." of every span, taking them off the front one by one.
std::string Drain(CHeldSpans& spans) {
    std::string text;
    int first = 0;
    int last = 0;
    int64_t offset = 0;
    while (spans.Front(first, last, offset)) {
        text +=
            std::to_string(first) + "-" + std::to_string(last) + "@" + std::to_string(offset) + " ";
        spans.Taken(first, last, 0);
    }
    return text;
}

// Lines forwarded nearly in file order make few spans, each with the place
// of its first line (line n at offset 10 n here).
TEST(CHeldSpans, LinesJoinTheirNeighbours) {
    struct SCase {
        std::vector<int> added;
        const char* spans;
    };
    const std::vector<SCase> cases = {
        {{1, 2, 3}, "1-3@10 "},           {{2, 1}, "1-2@10 "},
        {{1, 3, 2}, "1-3@10 "},           {{1, 3, 5, 4, 2}, "1-5@10 "},
        {{1, 2, 5, 6}, "1-2@10 5-6@50 "}, {{7, 3}, "3-3@30 7-7@70 "},
    };
    for (const SCase& c : cases) {
        CHeldSpans spans;
        for (int line : c.added) spans.Add(line, 10 * line);
        EXPECT_EQ(Drain(spans), c.spans) << ::testing::PrintToString(c.added);
    }
}

// Lines taken from a span that grew, or merged with a lower one, while they
// were read leave the rest where it was.
TEST(CHeldSpans, TakenLeavesTheRest) {
    CHeldSpans spans;
    spans.Add(5, 50);
    spans.Add(6, 60);
    int first = 0;
    int last = 0;
    int64_t offset = 0;
    ASSERT_TRUE(spans.Front(first, last, offset));
    // Meanwhile: 7 continues the span, 3 and 4 come late and join it below.
    spans.Add(7, 70);
    spans.Add(3, 30);
    spans.Add(4, 40);
    spans.Taken(first, last, 70);
    EXPECT_EQ(Drain(spans), "3-4@30 7-7@70 ");

    spans.Add(1, 10);
    spans.Taken(1, 0, 10);  // nothing taken
    EXPECT_EQ(Drain(spans), "1-1@10 ");
}

}  // namespace
