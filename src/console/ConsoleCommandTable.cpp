/*
 * Gathers every command family's rows into one table, built once and kept in `help` order, and
 * chooses a row for a line by verb, then by sub-verb. Lookup scans the whole table, preferring a
 * picking row over the verb's default row, and the default row over the verb's first row.
 */
#include "console/ConsoleCommandTable.h"

#include "console/CConsoleAcquisitionCommands.h"
#include "console/CConsoleFtpCommands.h"
#include "console/CConsoleImportCommands.h"
#include "console/CConsoleLinesCommands.h"
#include "console/CConsoleSettingsCommands.h"
#include "console/ConsoleCommands.h"

// With subverb `a|b` and word `b`, `a` fails, the prefix up to and including the bar is removed,
// and `b` matches. An empty subverb never picks.
bool CConsoleCommand::Picks(const std::vector<std::string>& words) const {
    if (subverb.empty() || words.size() <= subverbAt) return false;
    std::string_view alternatives = subverb;
    for (;;) {
        const size_t bar = alternatives.find('|');
        if (alternatives.substr(0, bar) == words[subverbAt]) return true;
        if (bar == std::string_view::npos) return false;
        alternatives.remove_prefix(bar + 1);
    }
}

std::span<const CConsoleCommand> ConsoleCommandTable() {
    // Built on the first call as a function-local static; the returned span points into it for the
    // rest of the run.
    static const std::vector<CConsoleCommand> kTable = [] {
        std::vector<CConsoleCommand> table;
        for (const std::span<const CConsoleCommand> family :
             {CConsoleAcquisitionCommands::Rows(), CConsoleSettingsCommands::Rows(),
              CConsoleLinesCommands::Rows(), CConsoleFtpCommands::Rows(),
              CConsoleImportCommands::Rows(), CConsoleCommands::SessionRows()})
            table.insert(table.end(), family.begin(), family.end());
        return table;
    }();
    return kTable;
}

// For `import merge 3`, the search row becomes the fallback, but the merge row picks and is
// returned; `import box ...` gets the fallback.
const CConsoleCommand* FindConsoleCommand(const std::vector<std::string>& words) {
    if (words.empty()) return nullptr;
    const CConsoleCommand* first = nullptr;
    const CConsoleCommand* fallback = nullptr;
    for (const CConsoleCommand& command : ConsoleCommandTable()) {
        if (command.Verb() != words[0]) continue;
        if (command.Picks(words)) return &command;
        if (!first) first = &command;
        if (!fallback && command.subverb.empty()) fallback = &command;
    }
    return fallback ? fallback : first;
}
