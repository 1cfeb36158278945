#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class CInvalidLineLimiter;
class CLastBoxDetectionList;

// The box that read a line, as detection processing sees it.
struct CDetectionSource {
    // "Box %d %s", for log lines.
    std::string label;
    // The box's endpoint as its transport describes it (its label).
    std::string address;
    std::string detectorId;
    CLastBoxDetectionList& lastDetections;
    // Counts the passages this box recorded, when given (read by the window
    // thread while the box thread adds).
    std::atomic<long long>* recordedCount = nullptr;
};

// Counters of one box thread, from its start.
struct CDetectionStats {
    int linesReceived = 0;
    int recorded = 0;
    int ignored = 0;
    int invalid = 0;
    int64_t totalMicroseconds = 0;
    int64_t windowMicroseconds = 0;
    int windowLines = 0;
};

// Where a box thread hands each detection line it reads: from there the line
// becomes a recorded passage, goes to the race software and is shown, with no
// further hand-over by the boxes. Called on the box threads, several at once.
class CDetectionSink {
public:
    virtual ~CDetectionSink() = default;
    // The trimmed detection lines that `source` sent together (one read of
    // its link), in the order it sent them; `stats` belong to the calling
    // box thread. They are recorded together: each is in the incoming file
    // before any of them is forwarded or shown.
    virtual void ProcessDetectionLines(const CDetectionSource& source,
                                       std::span<const std::string_view> lines,
                                       CDetectionStats& stats) = 0;
    // One line alone.
    void ProcessDetectionLine(const CDetectionSource& source, std::string_view line,
                              CDetectionStats& stats) {
        ProcessDetectionLines(source, std::span<const std::string_view>(&line, 1), stats);
    }
    // How many invalid lines of each box are logged: detection lines that do
    // not parse and the lines the box protocol rejects count together.
    virtual CInvalidLineLimiter& InvalidLines() = 0;
};
