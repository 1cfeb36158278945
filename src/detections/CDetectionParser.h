#pragma once

#include "base/CChrono.h"

#include <array>
#include <string>
#include <string_view>

class CChipTable;
class CDayStamps;
class CLog;
struct CSettings;

// A detection line read apart: the chip (or its bib once translated) and the
// two times of the read.
struct CParsedDetection {
    std::string chip;
    // The box's date and time of day as an absolute time.
    CChrono absoluteTime;
    // The time of day with 24 hours added per event day.
    CChrono raceTime;
};

// Splits a box line at ';' into `fields` (views into `line`): empty fields
// between separators count, an empty last field after a final ';' does not.
// Returns the number of fields found, at most `fields.size()` of them stored;
// further fields are counted, not stored.
int SplitBoxFields(std::string_view line, std::array<std::string_view, 8>& fields);
// The number of fields SplitBoxFields() finds, without taking them apart.
int CountBoxFields(std::string_view line);

// Reads one detection line (already trimmed); the box date is compared with
// the event-day stamps D0..D3. A chip code holding a control byte makes the
// line invalid, as a missing field does. On failure returns false with the operator text in
// `error` ("Invalid detection format: [%s]", "## Unknown chip [%s]. Detection
// discarded", or empty for a date or time that cannot be read). A date that
// matches no event day logs "### Caution: Box and Computer dates seem
// incompatible!" and keeps the time as read.
bool ParseDetectionLine(std::string_view line, const CDayStamps& dayStamps,
                        const CChipTable& chipTable, const CSettings& settings, CLog& log,
                        CParsedDetection& detection, std::string& error);
