#pragma once

#include "base/CDayStamps.h"
#include "base/CFolders.h"
#include "base/CInstanceLock.h"
#include "base/CLog.h"
#include "base/COwnFiles.h"
#include "base/CServiceNotifier.h"
#include "base/CSettings.h"
#include "ftp/CFtpEnvironment.h"
#include "ftp/CFtpJobQueue.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CHost;

// How this run was asked to start (command line and environment).
struct CStartOptions {
    std::string programFolder;  // empty: the executable's folder
    std::string dataDir;        // empty: the platform rule for the shared data folder
    std::string documentsDir;   // empty: the platform's documents folder
    std::string lockFilePath;   // empty: the per-user default
    bool force = false;         // go on even when another instance runs
    int statusPort = -1;        // the status page's port; -1: the stored one
};

// The process: folders, settings, event days and the single-instance guard,
// prepared before the main window opens and living until the process ends.
class CTarvexApp {
public:
    static constexpr const char* kVersionText = TARVEX_VERSION_TEXT;
    static constexpr const char* kAlreadyStartedMessage =
        "Sorry...\nTarvex is already started and cannot be started twice...";

    CTarvexApp(CHost& host, CStartOptions options);

    // The start-up sequence; false when the program must end now, with the
    // reason in StartError() when the operator has not been told yet.
    bool InitInstance();
    const std::string& StartError() const { return m_startError; }
    // Lets another instance start (the main window is gone).
    void ReleaseInstance() { m_instanceLock.Release(); }
    // Whether a second start asked this one's window to come to the front
    // since the last call. Never blocks.
    bool TakeBringForwardRequest() { return m_instanceLock.TakeBringForwardRequest(); }

    CHost& Host() { return m_host; }
    const CStartOptions& Options() const { return m_options; }
    CFolders& Folders() { return m_folders; }
    CSettings& Settings() { return m_settings; }
    CDayStamps& DayStamps() { return m_dayStamps; }
    CLog& Log() { return *m_log; }
    // The FTP upload queue, whose worker start-up starts; exit stops it.
    CFtpJobQueue& FtpJobs() { return *m_ftpJobs; }
    // What the box-file download needs: host, log, server file, folders and
    // the FTP client.
    CFtpEnvironment FtpDownloadEnvironment();
    const std::string& IncomingDetectionFilePath() const { return m_incomingFilePath; }
    // The service manager that started the process, when one did (systemd).
    CServiceNotifier& ServiceNotifier() { return *m_notifier; }
    // Before the main window is made; for tests.
    void SetServiceNotifier(std::unique_ptr<CServiceNotifier> notifier) {
        m_notifier = std::move(notifier);
    }
    // When this process started, by the host's clock.
    std::chrono::system_clock::time_point StartTime() const { return m_startTime; }
    // Why the configuration file could not be read at start-up (its defaults
    // are then used and nothing is written into it); empty when it could.
    const std::string& ConfigurationProblem() const { return m_configurationProblem; }
    // One log line for each file of the data folder (configuration, FTP
    // server list, log) that was a symbolic link at start-up.
    const std::vector<std::string>& LinkedFileNotes() const { return m_linkedFileNotes; }

    // "<log folder>/Tarvex-YYYYMMDD-HHMMSS.dat" for the local time `now`.
    static std::string IncomingFileName(const std::string& logFolder,
                                        std::chrono::system_clock::time_point now);

private:
    CHost& m_host;
    const std::chrono::system_clock::time_point m_startTime;
    CStartOptions m_options;
    CFolders m_folders;
    CSettings m_settings;
    CDayStamps m_dayStamps;
    CInstanceLock m_instanceLock;
    std::unique_ptr<CServiceNotifier> m_notifier = std::make_unique<CSystemdNotifier>();
    std::unique_ptr<CLog> m_log;
    std::unique_ptr<CFtpJobQueue> m_ftpJobs;
    std::string m_incomingFilePath;
    // The configuration, the FTP server list and the log: never the target
    // of a save, an export or a download.
    std::vector<COwnFiles::CRegistration> m_ownFiles;
    std::string m_startError;
    std::string m_configurationProblem;
    std::vector<std::string> m_linkedFileNotes;
};
