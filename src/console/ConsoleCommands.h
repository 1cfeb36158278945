#pragma once

#include "console/CConsoleFtpCommands.h"
#include "console/ConsoleCommandTable.h"

#include <deque>
#include <span>
#include <string>

class CConsoleHost;
class CTarvexCore;

// The console's commands: each runs what the matching control of the main
// window runs, as the command table says. Window thread only.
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

    // What the command table's rows act on.
    CTarvexCore& Core() { return m_core; }
    CConsoleHost& Host() { return m_host; }
    CConsoleFtpCommands& Ftp() { return m_ftp; }
    // `lines export` started an export that runs off the window thread: the
    // next lines wait for its final message, `quit` included (a script's
    // `lines export` then `quit` gets its message); a stop signal does not
    // wait. ExportEnded() lets them run.
    void ExportStarted() { m_exportRunning = true; }
    void ExportEnded();

    // The table's rows of the console itself (page, help, quit).
    static std::span<const CConsoleCommand> SessionRows();

private:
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
