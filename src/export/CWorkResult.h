#pragma once

#include "base/CChrono.h"

#include <cstdint>
#include <string>

// The exports' private copy of one recorded passage, with its bib number and
// time value read once. The detector is an index into the work list's
// detector table, so that tens of thousands of records stay small (the
// detector text would cost 32 bytes each) and compare in one instruction;
// the table is in text order, so the index order is the text order.
struct CWorkResult {
    std::string bibOrChip;
    std::string timeText;
    // Unset when the time text cannot be read.
    CChrono time;
    // The leading decimal number of the bib text; meaningful only when
    // `numericBib` is set.
    int32_t bib = 0;
    uint32_t identifier = 0;
    uint32_t detector = 0;
    // Non-zero when the time text holds the absolute clock.
    uint8_t timeKind = 0;
    // Whether the bib text begins with a decimal number that fits 32 bits.
    // A text that does not (an untranslated chip) names its runner by the
    // whole text: a number read from it would merge different chips.
    bool numericBib = false;
};

// Reads the leading decimal number of `text` as "%d" would (blanks, an
// optional sign, digits); false when there is none or it does not fit.
bool ReadLeadingBib(const std::string& text, int32_t& bib);

// Whether two records belong to the same runner.
inline bool SameRunner(const CWorkResult& a, const CWorkResult& b) {
    if (a.numericBib != b.numericBib) return false;
    return a.numericBib ? a.bib == b.bib : a.bibOrChip == b.bibOrChip;
}
