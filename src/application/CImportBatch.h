#pragma once

#include "base/CChrono.h"

#include <string>
#include <string_view>
#include <vector>

class CDetectionList;

// One detection chosen in a box-file import, its day correction already added.
struct CBatchDetection {
    std::string bibOrChip;
    CChrono timeOfDay;
    CChrono absoluteTime;
};

// Where the detections of a box-file import go: into the live list, or into
// a detection file of the operator's.
class CImportBatch final {
public:
    CImportBatch() = delete;

    // The merge: adds every item to `detections` without writing the
    // incoming file (imported detections are neither mirrored, sent nor
    // shown).
    static void Merge(const std::vector<CBatchDetection>& items, CDetectionList& detections,
                      std::string_view detectorId, bool absoluteClock);
    // The save: appends one line per item to `path` (or, with
    // `replaceExisting`, replaces its content), numbered from 1, with the time
    // of day "HH:MM:SS.hh" and the time kind 2 with the absolute clock, else
    // 1. The whole new content is written under a temporary name and renamed,
    // so the file is either as it was or complete. False when the file cannot
    // be read or written.
    static bool Save(const std::string& path, const std::vector<CBatchDetection>& items,
                     std::string_view detectorId, bool absoluteClock, bool replaceExisting = false);
};
