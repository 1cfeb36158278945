#pragma once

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
    bool help = false;
    bool version = false;

    // False on a bad command line, with the reason in `error`.
    bool Parse(int argc, char** argv, std::string& error);

    static const char* Usage();
};
