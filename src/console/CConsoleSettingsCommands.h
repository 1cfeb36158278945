#pragma once

#include "console/ConsoleCommandTable.h"

#include <span>

// The console's `set` and `get`: one setting of Tarvex.ini, named as the
// settings table (SettingsTable.h) names it, stored as the dialogs store it
// and read back as they read it. Window thread only.
class CConsoleSettingsCommands final {
public:
    static std::span<const CConsoleCommand> Rows();
};
