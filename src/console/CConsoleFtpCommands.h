#pragma once

#include "console/ConsoleCommandTable.h"

#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CConsoleHost;
class CFtpDownloadModel;
class CTarvexCore;

// The console's `ftp` commands: the server dialog and the download dialog of
// the window, driven by words. A listing or a download runs off the window
// thread like in the window; meanwhile the next input lines wait, as the
// window's other commands wait behind its modal dialog, and run once it ends;
// only a stop does not wait (CutShortAtExit). Window thread only.
class CConsoleFtpCommands final {
public:
    // `execute` runs a console line that had to wait.
    CConsoleFtpCommands(CTarvexCore& core, CConsoleHost& host,
                        std::function<void(const std::string&)> execute);
    ~CConsoleFtpCommands();

    // True when `line` must wait for the running listing or download; it
    // then runs after it.
    bool Defer(const std::string& line);
    // The program is leaving: the running listing or download is cut short
    // and the lines waiting for it are dropped, both said in the log.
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
    void Resume();
    std::string ServerFile() const;

    CTarvexCore& m_core;
    CConsoleHost& m_host;
    std::function<void(const std::string&)> m_execute;
    std::unique_ptr<CFtpDownloadModel> m_model;
    std::deque<std::string> m_waiting;
    bool m_resuming = false;
};
