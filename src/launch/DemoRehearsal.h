#pragma once

#include <memory>
#include <string>
#include <vector>

class CBoxSimulator;
class CRaceSimulator;
class CTarvexApp;

// The --demo rehearsal without hardware: two simulated boxes and a simulated
// race software on loopback ports, declared in the fresh data folder's
// configuration together with a chip table; the boxes stream detections of a
// small field of runners once the acquisition starts them, and the race
// software answers with their names and ranks. Lives as long as the run.
class CDemoRehearsal final {
public:
    static constexpr int kBoxes = 2;
    static constexpr int kRunners = 40;

    CDemoRehearsal();
    ~CDemoRehearsal();
    CDemoRehearsal(const CDemoRehearsal&) = delete;
    CDemoRehearsal& operator=(const CDemoRehearsal&) = delete;

    // Starts the simulators and writes the box slots, the race software's
    // address and the chip table into the application's data folder, whose
    // configuration is already loaded. Call before the main window
    // initialises. On failure says why on standard error.
    bool Prepare(CTarvexApp& app);

private:
    std::vector<std::unique_ptr<CBoxSimulator>> m_boxes;
    std::unique_ptr<CRaceSimulator> m_raceSoftware;
};
