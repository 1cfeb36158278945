#pragma once

#include "console/ConsoleCommandTable.h"

#include <span>

// The console's commands of the main window's controls: the boxes, the link,
// the detections and the windows. Window thread only.
class CConsoleAcquisitionCommands final {
public:
    static std::span<const CConsoleCommand> Rows();
};
