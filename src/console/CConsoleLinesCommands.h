#pragma once

#include <string>
#include <vector>

class CConsoleHost;
class CTarvexCore;

// The console's export-dialog commands ("lines ...") and the general setting
// commands "set" and "get". Window thread only.
class CConsoleLinesCommands final {
public:
    CConsoleLinesCommands(CTarvexCore& core, CConsoleHost& host) : m_core(core), m_host(host) {}

    static bool Handles(const std::string& command) {
        return command == "lines" || command == "set" || command == "get";
    }
    // `line` is the command line without its surrounding blanks.
    void Execute(const std::string& line, const std::vector<std::string>& words);

private:
    void Lines(const std::vector<std::string>& words);
    void Set(const std::string& line, const std::vector<std::string>& words);
    void Get(const std::vector<std::string>& words);

    CTarvexCore& m_core;
    CConsoleHost& m_host;
};
