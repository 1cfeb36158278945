/*
 * Sets up the --demo rehearsal. Prepare writes a chip table into the shared data folder, then
 * starts kBoxes box simulators and records each one's loopback address, port and detector id in a
 * numbered box slot. Last, it starts the race simulator and saves its address in the settings. The
 * simulators stay in the members, so they run as long as the object. A failure stops at that step;
 * boxes already started are kept.
 */
#include "launch/DemoRehearsal.h"

#include "CBoxSimulator.h"
#include "CRaceSimulator.h"
#include "application/CTarvexApp.h"
#include "base/CSettingsRegistry.h"

#include <cstdio>
#include <fstream>

namespace {

// A runner passes each box every few seconds: lively enough to watch, slow
// enough to read.
constexpr double kLinesPerSecond = 2.0;

// Writes one line per runner, chip N under the bib 100 + N; for example, chip 1 gives "AA-000001",
// a tab and "101", ended by CR LF. A file that could not be opened also fails the flush, so false
// covers both cases.
bool WriteChipTable(const std::string& path, const std::string& prefix) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int chip = 1; chip <= CDemoRehearsal::kRunners; ++chip) {
        char line[64];
        std::snprintf(line, sizeof line, "%s-%06d\t%d\r\n", prefix.c_str(), chip, 100 + chip);
        out << line;
    }
    return static_cast<bool>(out.flush());
}

}  // namespace

CDemoRehearsal::CDemoRehearsal() = default;
CDemoRehearsal::~CDemoRehearsal() = default;

bool CDemoRehearsal::Prepare(CTarvexApp& app) {
    const std::string dataFolder = app.Folders().SharedDataFolder();
    const std::string prefix = "AA";
    if (!WriteChipTable(dataFolder + "/ChipTable.dtb", prefix)) {
        std::fprintf(stderr, "tarvex: demo: cannot write the chip table\n");
        return false;
    }
    for (int i = 0; i < kBoxes; ++i) {
        CBoxSimulator::COptions options;
        // Box ids and file names count from 1, so the files are demo-box1.csv and demo-box2.csv,
        // while the settings slots below count from 0.
        options.boxId = std::to_string(i + 1);
        options.chipPrefix = prefix;
        options.boxFilePath = dataFolder + "/demo-box" + std::to_string(i + 1) + ".csv";
        auto box = std::make_unique<CBoxSimulator>(options);
        std::string error;
        if (!box->Start(error)) {
            std::fprintf(stderr, "tarvex: demo: %s\n", error.c_str());
            return false;
        }
        CBoxSimulator::CStream stream;
        stream.chips = kRunners;
        // Box 1 starts its stream at chip 1 and box 2 at chip 8.
        stream.firstChip = 1 + i * 7;  // the boxes stand at different places on the course
        stream.rate = kLinesPerSecond;
        box->SetStream(stream);

        const std::string index = std::to_string(i);
        CSettingsRegistry::Write(Ini::Boxes::BoxHost, "127.0.0.1", index);
        CSettingsRegistry::Write(Ini::Boxes::BoxPort, box->Port(), index);
        // Detector ids 31 and 32 for slots 0 and 1.
        CSettingsRegistry::Write(Ini::Boxes::BoxIdDetector, std::to_string(31 + i), index);
        m_boxes.push_back(std::move(box));
    }

    CRaceSimulator::COptions race;
    // 101 is the bib that the chip table gives chip 1.
    race.runners = CRaceSimulator::MakeRunners(kRunners, 101);
    m_raceSoftware = std::make_unique<CRaceSimulator>(race);
    std::string error;
    if (!m_raceSoftware->Start(error)) {
        std::fprintf(stderr, "tarvex: demo: %s\n", error.c_str());
        return false;
    }
    CSettings& settings = app.Settings();
    settings.Host = "127.0.0.1";
    settings.Port = m_raceSoftware->Port();
    // Only Host and Port are saved, one field each.
    settings.Save(&CSettings::Host);
    settings.Save(&CSettings::Port);
    return true;
}
