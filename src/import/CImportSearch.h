#pragma once

#include "import/CImportList.h"
#include "import/CImportProgress.h"

#include <cstdint>
#include <string>
#include <vector>

class CChipTable;

// One marker a box wrote into its file, within the searched range.
struct CIpicoMarker {
    std::string date;  // YYYYMMDD
    std::string time;  // HHMMSS
    std::string label;
    int32_t seconds = 0;  // the time as seconds of the day
};

// What a search reads and how.
struct CImportOptions {
    std::string path;
    int32_t day = 0;  // YYYYMMDD
    // The range on that day, both ends included.
    int32_t fromSeconds = 0;
    uint16_t fromMilliseconds = 0;
    int32_t toSeconds = 0;
    uint16_t toMilliseconds = 0;
    // "Display all abnormal events found in file".
    bool verbose = false;
    // Chip keys are translated with this table when it is given (chip
    // translation on and a table loaded).
    const CChipTable* chipTable = nullptr;
    bool ignoreUnknownTags = false;
    // The duplicate window, in milliseconds.
    int windowMs = 50;
};

// What the search found.
struct CImportResult {
    bool opened = false;
    bool cancelled = false;
    int lines = 0;
    int accepted = 0;
    int rejected = 0;
    CImportList list;
    std::vector<CIpicoMarker> markers;
    // Distinct chip keys missing from the table, in file order.
    std::vector<std::string> untranslated;
};

// Reads a box file for the detections of one day between two times, purges
// their near-duplicates, and logs what it saw: the search of the import
// dialog. Qt-free and self-contained, so that it may run on a worker thread:
// it touches nothing but the file, the (thread-safe) chip table and `sink`.
class CImportSearch final {
public:
    static constexpr const char* kProgressTitle = "Importing Macsha file detections";
    // The tag of a box file in the "invalid input" lines.
    static constexpr const char* kFileTag = "fileBox";

    CImportSearch() = delete;

    static CImportResult Run(const CImportOptions& options, CImportSink& sink);
};
