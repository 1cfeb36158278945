/*
 * Builds FTP jobs from the stored settings and a chosen server, and turns a job's status into a
 * log line that is posted through the host to be logged.
 */
#include "ftp/CFtpJob.h"

#include "base/CHost.h"
#include "base/CLog.h"
#include "base/CSettingsRegistry.h"

#include <sys/stat.h>

CFtpJob CFtpJob::Create(bool upload) {
    CFtpJob job;
    job.upload = upload;
    using Registry = CSettingsRegistry;
    namespace Key = Ini::Ftp;
    job.serverLabel = Registry::Read(Key::SiteLabel);
    job.site = Registry::Read(Key::Site);
    job.user = Registry::Read(Key::User);
    job.password = Registry::Read(Key::Password);
    job.remoteDirectory = Registry::Read(Key::Directory);
    // The passive flags are the only fields SetServer leaves as read here.
    job.putPassive = Registry::Read(Key::BPutInPassiveMode);
    job.getPassive = Registry::Read(Key::BGetInPassiveMode);
    return job;
}

void CFtpJob::SetServer(const CFtpServer& server) {
    serverLabel = server.label;
    site = server.site;
    user = server.user;
    password = server.password;
    remoteDirectory = server.directory;
}

void CFtpJob::SetLocalPath(const std::string& path) {
    localPath = path;
    binary = true;
    struct stat info {};
    // Measured when set, so a file missing at that moment gives 0 and later growth is not seen.
    totalBytes = ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

std::string FtpProgressLine(const CFtpJob& job) {
    switch (job.status) {
        case CFtpJob::kStarted:
            return "++ Démarrage transfert FTP [" + job.remoteName + "]";
        case CFtpJob::kDone:
            return "++ Transfert FTP terminé [" + job.remoteName + "]";
        case CFtpJob::kFailed:
            return "++ Erreur transfert FTP [" + job.remoteName + "] : " + job.errorText;
        // kTransferring and any unknown status give an empty line, which PostFtpProgress skips.
        default:
            return {};
    }
}

void PostFtpProgress(CHost& host, CLog& log, const CFtpJob& job) {
    std::string line = FtpProgressLine(job);
    if (line.empty()) return;
    // The line is moved into the posted call, but the log is captured by reference and must still
    // exist when that call runs.
    host.Post([&log, line = std::move(line)] { log.Log(0, line); });
}
