#pragma once

#include <string>

// The configuration of one box slot, section "IpicoBoxes".
struct CBoxSettings {
    static constexpr int kSlots = 4;

    std::string host;
    int port = 0;
    std::string detectorId = "31";

    // Slot `index` (0 to 3) from the configuration file.
    static CBoxSettings Load(int index);

    // A box is declared when it has a host and a non-zero port.
    bool IsDeclared() const { return port != 0 && !host.empty(); }
    // "[%s:%d %s]": the host's part after its last '.', the port, the detector.
    std::string Label() const;
};
