#pragma once

#include "application/CTarvexApp.h"

#include <string>

// The program's command line.
struct CCommandLine {
    bool console = false;
    std::string dataDir;
    bool connect = false;
    bool link = false;
    bool force = false;
    bool speech = false;
    bool demo = false;
    int statusPort = -1;  // -1: as section "StatusPage" says
    bool help = false;
    bool version = false;

    // False on a bad command line, with the reason in `error`.
    bool Parse(int argc, char** argv, std::string& error);

    static const char* Usage();
};

// Start options for a command line; for --demo, makes the fresh data folder
// (and a lock of its own, so a rehearsal never stands in a real run's way).
bool MakeStartOptions(const CCommandLine& commandLine, CStartOptions& options, std::string& error);
