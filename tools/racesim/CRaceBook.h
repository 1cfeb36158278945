#pragma once

#include "CRaceSimulator.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What the simulated race software knows and remembers: the runners by bib,
// and per detector the passes of each bib and the order of first arrivals
// that its ranks come from. Used by the serving thread alone.
class CRaceBook final {
public:
    CRaceBook(const std::vector<CRaceSimulator::CRunner>& runners, int unknownBibStatus);

    // Records one passage and appends its result line, ended by "\n", in
    // `layout`. `forcedStatus` replaces the computed status unless it is 0.
    void AppendResult(CRaceSimulator::ELayout layout, std::string_view detector,
                      std::string_view bibText, std::string_view time, int forcedStatus,
                      std::string& out);

    // The detectors seen so far, in order of their first passage, ','-separated.
    std::string DetectorList() const;

    // The time as a result shows it: "HH:MM:SS" from "HH:MM:SS.hh" or from
    // seconds ("45296.78"); any other text as it is.
    static std::string ResultTime(std::string_view time);

private:
    struct CPassage {
        int passes = 0;
        int overallRank = 0;
        int categoryRank = 0;
        int sexRank = 0;
    };
    struct CDetector {
        int index = 0;
        int arrivals = 0;
        std::unordered_map<std::string, int> categoryArrivals;  // category + sex
        std::unordered_map<std::string, int> sexArrivals;
        std::unordered_map<int, CPassage> passages;              // by bib
        std::unordered_map<std::string, CPassage> chipPassages;  // chips it cannot read
    };

    CDetector& Detector(std::string_view name);

    std::unordered_map<int, CRaceSimulator::CRunner> m_runners;
    const int m_unknownBibStatus;
    std::unordered_map<std::string, CDetector> m_detectors;
    std::vector<std::string> m_detectorOrder;
    // The last detector looked up: passages come in runs from one detector.
    std::string m_lastDetectorName;
    CDetector* m_lastDetector = nullptr;
    std::string m_key;  // reused, so that a passage allocates nothing once seen
    int64_t m_serial = 0;
};
