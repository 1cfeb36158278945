#pragma once

#include "console/ConsoleCommandTable.h"

#include <span>

// The console's `import` commands: the import dialog's search, merge and
// save, with the dialog's log as `[Import] ` lines and its progress window as
// `[Progress] ` lines. Window thread only.
class CConsoleImportCommands final {
public:
    static std::span<const CConsoleCommand> Rows();
};
