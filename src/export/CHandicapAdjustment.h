#pragma once

#include "base/CChrono.h"

#include <string>

// "Recalage de handicap": the operator states what the passage time of the
// detector's first detection should be, and the handicap follows from it.
struct CHandicapAdjustment {
    static constexpr const char* kInvalidTime =
        "Temps invalide.\nLe format est 'hh:mn:ss.ct' ou 'hh.mm.ss.ct'\nLes centièmes de "
        "secondes sont facultatifs";

    CChrono detectionTime;
    std::string bib;
    int passage = 1;
    // In: the current handicap; after Apply(): the new one.
    CChrono handicap;

    std::string PassageText() const { return std::to_string(passage); }
    std::string DetectionTimeText() const { return detectionTime.FormatHundredths(); }
    // What the passage-time field starts with: the detection less the handicap.
    std::string InitialPassageTime() const {
        return CChrono::Difference(detectionTime, handicap).FormatHundredths();
    }
    // The handicap that makes the detection's passage time `typed`. False,
    // leaving the handicap as it was, when `typed` is no valid time (a sign,
    // minutes or seconds past 59, anything after the time). A typed time
    // later than the detection gives a negative handicap.
    bool Apply(const std::string& typed) {
        CChrono passageTime;
        if (!passageTime.ParseTypedHundredths(typed)) return false;
        handicap = CChrono::Difference(detectionTime, passageTime);
        return true;
    }
};
