#pragma once

#include "base/CChrono.h"

#include <chrono>
#include <string>
#include <vector>

class CChipTable;
class CDayStamps;
struct CSettings;

// The operator's input for a time inserted by hand.
struct CManualInput {
    std::string bib;         // as typed
    std::string time;        // time of day as typed
    int detectorIndex = -1;  // into the detector list; -1: none chosen
    int correction = 0;      // 0 to 3: 24 hours more per step
};

// A checked manual detection, ready to be recorded.
struct CManualDetection {
    int bib = 0;
    std::string chip;
    std::string detectorId;
    CChrono absoluteTime;
    CChrono raceTime;
};

// The checks and the conversion of a time inserted by hand ("Manual bib
// number input"). Holds the detector remembered between openings.
class CManualInsertion final {
public:
    static constexpr const char* kNoTableMessage =
        "No chip translation table has been loaded.\nYou cannot insert times manually...";
    static constexpr const char* kInvalidBibMessage = "Empty or invalid runner bib!";
    static constexpr const char* kBibNotFoundMessage =
        "Runner bib not found in chip translation table!";
    static constexpr const char* kInvalidTimeMessage = "Time is empty or invalid!";
    static constexpr const char* kNoDetectorMessage = "No Detector Id.!";

    // Whether the command may open at all (numbers sent, or a chip table).
    static bool CanOpen(const CSettings& settings, const CChipTable& table);
    // The correction preselected: the event day of today, else 0.
    static int DefaultCorrection(const CDayStamps& stamps,
                                 std::chrono::system_clock::time_point now);
    // The detector preselected: the one chosen last, or 0 past the list's end.
    int DefaultDetector(int detectorCount) const;

    // The checks in order; on failure false with the message to show. On
    // success remembers the detector and fills `detection` (the time made
    // absolute on the day of `now`, the race time with the correction).
    bool Check(const CManualInput& input, const std::vector<std::string>& detectors,
               const CSettings& settings, const CChipTable& table,
               std::chrono::system_clock::time_point now, CManualDetection& detection,
               std::string& message);

    // "Man.\t# 125", "Man.\t<chip>\t# 125" or "Man.\t<chip>".
    static std::string DisplayLine(const CManualDetection& detection, const CSettings& settings,
                                   const CChipTable& table);

private:
    int m_lastDetector = 0;
};
