#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CConsoleHost;
class CTarvexCore;

// The console's export-dialog commands ("lines ...") and the general setting
// commands "set" and "get". Window thread only.
class CConsoleLinesCommands final {
public:
    // `exportEnded` runs once the export that `lines export` started has
    // printed its final message.
    CConsoleLinesCommands(CTarvexCore& core, CConsoleHost& host, std::function<void()> exportEnded)
        : m_core(core), m_host(host), m_exportEnded(std::move(exportEnded)) {}

    static bool Handles(const std::string& command) {
        return command == "lines" || command == "set" || command == "get";
    }
    // `line` is the command line without its surrounding blanks.
    void Execute(const std::string& line, const std::vector<std::string>& words);
    // True when the line started an export, which runs off the window thread.
    bool StartedExport() const { return m_startedExport; }

private:
    void Lines(const std::vector<std::string>& words);
    void Set(const std::string& line, const std::vector<std::string>& words);
    void Get(const std::vector<std::string>& words);

    CTarvexCore& m_core;
    CConsoleHost& m_host;
    std::function<void()> m_exportEnded;
    bool m_startedExport = false;
};
