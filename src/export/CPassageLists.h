#pragma once

#include "base/CChrono.h"
#include "export/CWorkList.h"

#include <string>
#include <vector>

using CWorkRefs = std::vector<const CWorkResult*>;

// One detector's work records (pointers into the work list, which owns them).
struct CDetectorResList {
    uint32_t detector = 0;
    CWorkRefs records;
};

// One detector as the export dialog shows it.
struct CStatLineEntry {
    // The detector's records on creation; its kept passages after the repeat
    // filter.
    int count = 0;
    std::string detectorId;
    std::string firstBib;
    CChrono firstTime;
    CChrono handicap;
    int maxPasses = 0;
};

struct CRepeatFilterResult {
    // In time order.
    CWorkRefs kept;
    // The largest number of kept passages of one runner.
    int maxPasses = 0;
};

// The computations behind the passage files. Texts compare as unsigned bytes
// ("10" before "9"); unset times come after every set time.
namespace PassageLists {

// bib text, then time.
bool RunnerLess(const CWorkResult* a, const CWorkResult* b);
// time, then bib text.
bool TimeLess(const CWorkResult* a, const CWorkResult* b);
// detector, then time, then bib text.
bool DetectorLess(const CWorkResult* a, const CWorkResult* b);

// One line and one group per detector, in detector order; the line's first
// bib and time are those of the detector's earliest record. Empty for an
// empty work list.
std::vector<CStatLineEntry> DetectorLines(const CWorkList& work,
                                          std::vector<CDetectorResList>* groups = nullptr);

// Drops every detection that follows the same runner's previous detection at
// this detector within `gap` (previous repeat or not, so a chain of close
// detections keeps only its first).
CRepeatFilterResult RepeatFilter(CWorkRefs records, const CChrono& gap);

// The passage lists n = 1..maxPasses of the kept records: list n - 1 holds
// the n-th passage of every runner who has one, in time order.
std::vector<CWorkRefs> PassageLists(const CWorkRefs& kept, int maxPasses);

}  // namespace PassageLists
