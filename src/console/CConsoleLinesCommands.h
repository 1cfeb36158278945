#pragma once

#include "console/ConsoleCommandTable.h"

#include <span>

// The console's export-dialog commands, `lines ...`: "Filtrer", "Exporter
// maintenant" and "Recalage...". Window thread only.
class CConsoleLinesCommands final {
public:
    static std::span<const CConsoleCommand> Rows();
};
