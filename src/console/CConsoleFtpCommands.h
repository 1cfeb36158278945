#pragma once

#include "console/ConsoleCommandTable.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class CConsoleHost;
class CConsoleWaitRule;
class CFtpDownloadModel;
class CTarvexCore;

// The console's `ftp` commands: the server dialog and the download dialog of
// the window, driven by words. A listing or a download runs off the window
// thread like in the window; meanwhile lines wait as `waiting` says. Window
// thread only.
class CConsoleFtpCommands final {
public:
    CConsoleFtpCommands(CTarvexCore& core, CConsoleHost& host, CConsoleWaitRule& waiting);
    ~CConsoleFtpCommands();

    // The program is leaving: the running listing or download is cut short,
    // said in the log.
    void CutShortAtExit();

    static std::span<const CConsoleCommand> Rows();

private:
    using CWords = std::vector<std::string>;

    void List();
    void Add(const CWords& words);
    void Remove(const CWords& words);
    // `file` empty: `ftp files`.
    void StartListing(const std::string& label, const std::string& file, const std::string& folder);
    void ListingDone(const std::string& file, const std::string& folder);
    void DownloadEnded(bool close);
    void Finish();
    std::string ServerFile() const;

    CTarvexCore& m_core;
    CConsoleHost& m_host;
    CConsoleWaitRule& m_waiting;
    std::unique_ptr<CFtpDownloadModel> m_model;
};
