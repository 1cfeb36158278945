#pragma once

#include "console/CConsoleFtpCommands.h"

#include <deque>
#include <string>
#include <vector>

class CConsoleHost;
class CTarvexCore;

// The console's commands: each runs what the matching control of the main
// window runs. Window thread only.
class CConsoleCommands {
public:
    CConsoleCommands(CTarvexCore& core, CConsoleHost& host)
        : m_core(core),
          m_host(host),
          m_ftp(core, host, [this](const std::string& line) { Execute(line); }) {}

    // Runs one input line; `quit` (and the stop signals, through Quit()) ends
    // the host's loop after the orderly shutdown.
    void Execute(const std::string& line);
    void Quit();
    // A line too long to be a command, refused whole.
    void RefuseOverlongLine(size_t length);

private:
    void ExecuteBox(const std::vector<std::string>& words);
    void ExecuteInsert(const std::vector<std::string>& words);
    void ExecuteSwitch(const std::vector<std::string>& words, void (CTarvexCore::*set)(bool));
    void PrintStatus();
    void PrintHelp();
    void Refuse(const std::string& text);
    // While `lines export` runs, the next lines wait for its final message,
    // `quit` included (a script's `lines export` then `quit` gets its
    // message); a stop signal does not wait.
    bool DeferBehindExport(const std::string& line);
    void ResumeAfterExport();

    CTarvexCore& m_core;
    CConsoleHost& m_host;
    bool m_quitting = false;
    CConsoleFtpCommands m_ftp;
    bool m_exportRunning = false;
    bool m_resumingAfterExport = false;
    std::deque<std::string> m_afterExport;
};
