#pragma once

#include <memory>
#include <string>
#include <vector>

class CBoxSimulator;

// The --demo rehearsal without hardware: two simulated boxes on loopback
// ports, declared in the fresh data folder's configuration together with a
// chip table, streaming detections of a small field of runners once the
// acquisition starts them. Lives as long as the run.
class CDemoRehearsal final {
public:
    static constexpr int kBoxes = 2;
    static constexpr int kRunners = 40;

    CDemoRehearsal();
    ~CDemoRehearsal();
    CDemoRehearsal(const CDemoRehearsal&) = delete;
    CDemoRehearsal& operator=(const CDemoRehearsal&) = delete;

    // Starts the simulators and writes the box slots and the chip table into
    // `dataFolder`, whose configuration file is already in use. Call before
    // the main window initialises. On failure says why on standard error.
    bool Prepare(const std::string& dataFolder);

private:
    std::vector<std::unique_ptr<CBoxSimulator>> m_boxes;
};
