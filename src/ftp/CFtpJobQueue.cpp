#include "ftp/CFtpJobQueue.h"

#include "base/CFolders.h"
#include "base/CLog.h"
#include "ftp/CFtpServerFile.h"
#include "ftp/CFtpTransfer.h"

#include <algorithm>
#include <utility>

namespace {

// The same file to the same place: the later upload makes the earlier one
// useless.
bool SameUpload(const CFtpJob& a, const CFtpJob& b) {
    return a.upload && b.upload && a.localPath == b.localPath && a.remoteName == b.remoteName &&
           a.site == b.site && a.user == b.user && a.remoteDirectory == b.remoteDirectory;
}

std::string Destination(const CFtpJob& job) {
    return "[" + job.remoteName + "] to " + (job.serverLabel.empty() ? job.site : job.serverLabel);
}

}  // namespace

CFtpJobQueue::CFtpJobQueue(CHost& host, CLog& log, CFtpClientFactory clientFactory)
    : m_host(host), m_log(log), m_clientFactory(std::move(clientFactory)) {}

CFtpJobQueue::~CFtpJobQueue() { Stop(); }

void CFtpJobQueue::Start() {
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable() || m_stopping) return;
    m_thread = std::thread([this] { Loop(); });
}

bool CFtpJobQueue::Queue(CFtpJob job) {
    std::string replaced;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return false;
        const auto same = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const CWaiting& waiting) {
            return SameUpload(waiting.job, job);
        });
        if (same == m_jobs.end()) {
            m_jobs.push_back({std::move(job)});
        } else {
            if (!same->replacementLogged)
                replaced = "++ FTP upload " + Destination(job) +
                           " still waiting: replaced by the newer one";
            *same = {std::move(job), true};
        }
    }
    if (!replaced.empty()) m_log.Log(0, replaced);
    m_wake.notify_one();
    return true;
}

void CFtpJobQueue::Stop() {
    size_t dropped = 0;
    {
        std::lock_guard lock(m_mutex);
        dropped = m_jobs.size();
        m_jobs.clear();
        m_stopping = true;
        m_quiet = true;
    }
    m_running.Close();
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
    if (!m_cutShort.empty()) m_log.Log(0, std::exchange(m_cutShort, {}));
    if (dropped > 0)
        m_log.Log(0, "## " + std::to_string(dropped) + " waiting FTP upload(s) dropped at exit");
}

size_t CFtpJobQueue::Waiting() const {
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

void CFtpJobQueue::Loop() {
    const CFtpTransfer::Report report = [this](const CFtpJob& job) {
        if (!m_quiet) PostFtpProgress(m_host, m_log, job);
    };
    for (;;) {
        CFtpJob job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) return;
            job = std::move(m_jobs.front().job);
            m_jobs.pop_front();
            m_busy = true;
        }
        std::unique_ptr<CFtpClient> client = m_clientFactory();
        m_running.Enter(*client);
        const int result = job.upload ? CFtpTransfer::RunUpload(job, *client, report)
                                      : CFtpTransfer::RunDownload(job, *client, report);
        m_running.Leave();
        if (result != 0 && m_quiet) {
            // Logged by Stop(), on the window thread, so that the window shows
            // it before the program goes.
            std::lock_guard lock(m_mutex);
            m_cutShort = std::string("## FTP ") + (job.upload ? "upload " : "download ") +
                         Destination(job) + " cut short at exit";
        }
        m_busy = false;
    }
}

bool CFtpJobQueue::QueueUploads(const std::string& serverFile,
                                const std::vector<std::string>& files,
                                const std::vector<std::string>& labels, std::string& failure) {
    CFtpServerList servers;
    std::string error;
    CFtpServerFile::Load(serverFile, servers, error, &m_log);
    if (servers.empty()) {
        failure = kNoServerDefined;
        return false;
    }
    for (const std::string& file : files) {
        for (const std::string& label : labels) {
            const CFtpServer* server = CFtpServerFile::Find(servers, label);
            if (!server) continue;
            CFtpJob job = CFtpJob::Create(/*upload=*/true);
            job.SetServer(*server);
            job.SetLocalPath(file);
            job.SetRemoteName(FileNamePart(file));
            Queue(std::move(job));
        }
    }
    return true;
}
