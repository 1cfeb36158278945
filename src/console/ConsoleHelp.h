#pragma once

#include <span>
#include <string_view>

// One line of the console's `help`: the command as typed, and what it runs.
struct CConsoleHelpEntry {
    std::string_view usage;
    std::string_view meaning;
};

// Every console command, in the order `help` prints them. A new command gets
// its line here.
std::span<const CConsoleHelpEntry> ConsoleHelpEntries();
