#include "application/CTarvexApp.h"

#include "base/CHost.h"
#include "base/CProfile.h"
#include "base/NoFollowFiles.h"
#include "ftp/CCurlFtpClient.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>

CTarvexApp::CTarvexApp(CHost& host, CStartOptions options)
    : m_host(host),
      m_startTime(host.Now()),
      m_options(std::move(options)),
      m_folders(
          m_options.programFolder.empty() ? CFolders::ExecutableFolder() : m_options.programFolder,
          m_options.dataDir, m_options.documentsDir) {}

std::string CTarvexApp::IncomingFileName(const std::string& logFolder,
                                         std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char name[64];
    std::strftime(name, sizeof name, "/Tarvex-%Y%m%d-%H%M%S.dat", &local);
    return logFolder + name;
}

bool CTarvexApp::InitInstance() {
    // A box or the race software closing its end must end a send with an
    // error, not the whole process.
    std::signal(SIGPIPE, SIG_IGN);

    // Month names of the log follow the operator's own locale.
    std::setlocale(LC_TIME, "");
    // Without TZ, the C library looks at the zone file again at every local
    // time conversion: one per detection read. Naming the file once keeps the
    // same zone without that cost.
    if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 1);
    tzset();

    // Without its data folder the program would save the configuration, the
    // log and the detections somewhere else (the root folder): not at all.
    if (!m_folders.PrepareSharedDataFolder(m_startError)) return false;

    CProfile::SetProfileFile(m_folders.ConfigurationFilePath());
    std::string reason;
    if (!CProfile::CheckReadable(m_folders.ConfigurationFilePath(), reason))
        m_configurationProblem = "The configuration file " + m_folders.ConfigurationFilePath() +
                                 " cannot be read: " + reason +
                                 ".\nDefault settings are used, and nothing is saved into it.";
    const std::string logFolder = m_folders.LogFolder();
    const std::string logFile = logFolder + "/Tarvex.log";
    // Looked at before anything is written: the first write replaces a link.
    for (const std::string& file :
         {m_folders.ConfigurationFilePath(), m_folders.FtpServerListPath(), logFile}) {
        if (const std::optional<std::string> target = SymbolicLinkTarget(file))
            m_linkedFileNotes.push_back("### " + file + " is a symbolic link to " + *target +
                                        ": read through it but never written through it; a "
                                        "write puts a file of its own in the link's place");
    }
    m_log = std::make_unique<CLog>(logFile, [this] { return m_host.Now(); });
    m_ownFiles.push_back(
        COwnFiles::Register(m_folders.ConfigurationFilePath(), "the configuration file"));
    m_ownFiles.push_back(COwnFiles::Register(m_folders.FtpServerListPath(), "the FTP server list"));
    m_ownFiles.push_back(COwnFiles::Register(logFile, "the log file"));
    const auto now = m_host.Now();
    m_incomingFilePath = IncomingFileName(logFolder, now);

    m_settings.LoadStartupSettings(m_folders.DocumentsFolder() + "/Tarvex.kep");
    m_dayStamps.Compute(now, m_settings.GDaysToAdd);

    const std::string lockPath =
        m_options.lockFilePath.empty() ? CInstanceLock::DefaultPath() : m_options.lockFilePath;
    if (!m_instanceLock.Acquire(lockPath)) {
        m_host.ShowMessage(kAlreadyStartedMessage, CHost::EIcon::Exclamation);
        if (!m_options.force && !m_host.IsCtrlHeld()) {
            // The operator meant the program: the one that runs comes forward.
            CInstanceLock::AskHolderToComeForward(lockPath);
            return false;
        }
    }

    CProfile::WriteText("Application", "SoftwareLocation", m_folders.ProgramFolder());
    m_ftpJobs = std::make_unique<CFtpJobQueue>(m_host, *m_log, CCurlFtpClient::Factory());
    m_ftpJobs->Start();
    return true;
}

CFtpEnvironment CTarvexApp::FtpDownloadEnvironment() {
    return {m_host, *m_log, m_folders.FtpServerListPath(), m_folders.DocumentsFolder(),
            CCurlFtpClient::Factory()};
}
