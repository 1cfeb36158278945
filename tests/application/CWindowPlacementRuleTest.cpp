/*
 * Checks the window placement rule case by case. Save decides what closing writes from the
 * saved-state setting, the minimised and maximised flags and the window rect. MayRestore decides
 * whether a stored rect may be used again. Both tests share one 1920 by 1040 work area.
 */
#include "application/CWindowPlacementRule.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

// Beside CRect, where the test macros look for it.
static std::ostream& operator<<(std::ostream& out, const CRect& r) {
    return out << "[" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "]";
}

namespace {

using Rule = CWindowPlacementRule;

// The margin cases below imply an 80-pixel inset. A window ending at x 80 does not count as on the
// area and one ending at 81 does. A top of 960, which is 1040 minus 80, is below it.
const CRect kWorkArea{0, 0, 1920, 1040};

TEST(CWindowPlacementRuleTest, WhatClosingSaves) {
    // writeState, zoomed and writeRect are the expected CSave fields. A minimised window, or
    // saving turned off, writes nothing. A maximised window writes its state as zoomed but keeps
    // the old rect.
    struct Case {
        const char* what;
        bool saveState;
        bool minimised;
        bool maximised;
        CRect window;
        bool writeState;
        bool zoomed;
        bool writeRect;
    };
    const Case cases[] = {
        {"a normal window", true, false, false, {100, 100, 900, 700}, true, false, true},
        {"minimised", true, true, false, {100, 100, 900, 700}, false, false, false},
        {"saving turned off", false, false, false, {100, 100, 900, 700}, false, false, false},
        {"maximised keeps its old rect", true, false, true, kWorkArea, true, true, false},
        {"wider than the work area", true, false, false, {0, 0, 1921, 700}, true, false, false},
        {"taller than the work area", true, false, false, {0, 0, 800, 1041}, true, false, false},
        {"only in the left margin", true, false, false, {-700, 100, 80, 700}, true, false, false},
        {"one pixel past the margin", true, false, false, {-700, 100, 81, 700}, true, false, true},
        {"below the bottom margin", true, false, false, {100, 960, 900, 1500}, true, false, false},
        {"on another screen", true, false, false, {2000, 100, 2800, 700}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rule::CSave save =
            Rule::Save(c.saveState, c.minimised, c.maximised, c.window, kWorkArea);
        EXPECT_EQ(save.writeState, c.writeState);
        EXPECT_EQ(save.zoomed, c.zoomed);
        EXPECT_EQ(save.writeRect, c.writeRect);
        // The rect is only checked when it is written; otherwise the case says nothing about it.
        if (c.writeRect) {
            EXPECT_EQ(save.rect, c.window);
        }
    }
}

TEST(CWindowPlacementRuleTest, WhenAStoredRectMayComeBack) {
    struct Case {
        const char* what;
        CRect stored;
        bool restored;
    };
    // Minimums of 400 by 400 are passed below. A rect must be well ordered, at least that size,
    // wholly inside the work area and overlapping its shrunk inner part. INT_MIN to INT_MAX must
    // be refused too, where right minus left does not fit in an int.
    const Case cases[] = {
        {"inside", {100, 100, 900, 700}, true},
        {"the whole work area", kWorkArea, true},
        {"all zero (missing or malformed)", {0, 0, 0, 0}, false},
        {"reversed", {900, 700, 100, 100}, false},
        {"narrower than the minimum", {100, 100, 499, 700}, false},
        {"lower than the minimum", {100, 100, 900, 399}, false},
        {"exactly the minimum", {100, 100, 500, 500}, true},
        {"past the right edge", {1500, 100, 1921, 700}, false},
        {"above the top edge", {100, -1, 900, 700}, false},
        {"only in the top-left margin", {0, 0, 500, 80}, false},
        {"a screen that is gone", {2000, 100, 2800, 700}, false},
        {"huge values", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Streams the stored rect into the failure message through the operator above.
        EXPECT_EQ(Rule::MayRestore(c.stored, 400, 400, kWorkArea), c.restored) << c.stored;
    }
}

TEST(CWindowPlacementRuleTest, WorkAreaSmallerThanTwoMarginsAcceptsNothing) {
    // The shrunk area is empty: nothing can overlap it.
    const CRect tiny{0, 0, 150, 150};
    // At 150 pixels, less than two 80-pixel margins, the shrunk area is empty. So even zero
    // minimums and a rect covering the whole area fail.
    EXPECT_FALSE(Rule::MayRestore({0, 0, 150, 150}, 0, 0, tiny));
    EXPECT_FALSE(Rule::Save(true, false, false, {0, 0, 150, 150}, tiny).writeRect);
}

}  // namespace
