#pragma once

#include "console/CConsoleFtpCommands.h"
#include "console/CConsoleImportCommands.h"
#include "console/CConsoleWaitRule.h"
#include "console/ConsoleCommandTable.h"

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
          m_waiting(host, [this](const std::string& line) { Execute(line); }),
          m_ftp(core, host, m_waiting),
          m_import(core, host, m_waiting) {}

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
    CConsoleImportCommands& Import() { return m_import; }
    // What lines wait for: the export on demand of `lines export` until its
    // final message, FTP listings and downloads, imports.
    CConsoleWaitRule& Waiting() { return m_waiting; }

    // The table's rows of the console itself (page, help, quit).
    static std::span<const CConsoleCommand> SessionRows();

private:
    CTarvexCore& m_core;
    CConsoleHost& m_host;
    bool m_quitting = false;
    CConsoleWaitRule m_waiting;
    CConsoleFtpCommands m_ftp;
    CConsoleImportCommands m_import;
};
