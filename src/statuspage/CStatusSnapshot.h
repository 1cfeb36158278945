#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// What the live status page shows, as the window thread last published it.
// A plain value: the page's threads read a copy and never touch the core.
struct CStatusSnapshot {
    static constexpr int kBoxes = 4;
    static constexpr int kMinutes = 30;
    static constexpr int kRecent = 50;

    struct CBox {
        int slot = 0;  // 1 to 4
        std::string label;
        std::string state;  // "Box connected"...
        long long detections = 0;
        // Reads in each of the last kMinutes minutes, oldest first.
        std::array<int, kMinutes> perMinute{};
        // Seconds since the box's count last grew; none before its first
        // detection of this run.
        std::optional<double> lastDetectionAgeSeconds;
        // The box clock's offset from the computer's (positive when the box
        // is ahead), once measured; none until then. Nothing measures it
        // yet: the metrics show it as soon as something fills it in.
        std::optional<double> clockOffsetMs;
    };
    struct CPassage {
        std::string time;
        std::string bib;
        std::string detector;
        std::string name;  // empty until the race software named the runner
    };

    std::string version;
    long long count = 0;
    std::string link;  // "connected", "connecting" or "not connected"
    std::array<CBox, kBoxes> boxes;
    std::vector<CPassage> recent;  // newest first, at most kRecent

    // For the metrics only.
    double startTimeSeconds = 0;  // the process's start, seconds since the Unix epoch
    // Detections the race software has not read yet (held back while it
    // lags).
    long long linkCommandsWaiting = 0;
    // Age of the oldest line of the incoming file not yet on the disk.
    double incomingSyncLagSeconds = 0;
    long long ftpJobsQueued = 0;  // waiting or running
    long long ftpJobsFailed = 0;  // since start
    long long invalidLines = 0;   // box lines that were no valid line, since start
};
