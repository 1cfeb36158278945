#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CConsoleCommands;
class CConsoleLine;

// One row of the console's command table: one line of `help`, the words that
// pick it among the lines of its verb, and what runs it.
struct CConsoleCommand {
    static constexpr size_t kAnyCount = std::numeric_limits<size_t>::max();

    // `help`'s first column; its first word is the verb.
    std::string_view synopsis;
    // `help`'s second column.
    std::string_view meaning;
    // The answer, after "[Error] ", to bad arguments.
    std::string_view usage;
    // The word that picks this row among its verb's rows, alternatives
    // separated by '|', and its place in the line; empty: the row of every
    // line that no other row of the verb picks.
    std::string_view subverb = {};
    size_t subverbAt = 1;
    // How many words the line holds, the verb included; any other count is
    // answered with the usage.
    size_t minWords = 1;
    size_t maxWords = 1;
    // Runs the line; false when its arguments are bad, which is answered
    // with the usage.
    bool (*run)(CConsoleCommands& console, const CConsoleLine& line) = nullptr;

    std::string_view Verb() const { return synopsis.substr(0, synopsis.find(' ')); }
    bool Picks(const std::vector<std::string>& words) const;
};

// Every console command, in the order `help` prints them.
std::span<const CConsoleCommand> ConsoleCommandTable();

// The row that runs `words`: the one its sub-verb picks, else its verb's
// default row, else its verb's first row; null for an unknown verb.
const CConsoleCommand* FindConsoleCommand(const std::vector<std::string>& words);
