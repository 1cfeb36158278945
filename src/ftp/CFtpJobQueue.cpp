#include "ftp/CFtpJobQueue.h"

#include "base/CFolders.h"
#include "ftp/CFtpServerFile.h"
#include "ftp/CFtpTransfer.h"

CFtpJobQueue::CFtpJobQueue(CHost& host, CLog& log, CFtpClientFactory clientFactory)
    : m_host(host), m_log(log), m_clientFactory(std::move(clientFactory)) {}

CFtpJobQueue::~CFtpJobQueue() { Stop(); }

void CFtpJobQueue::Start() {
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable() || m_stopping) return;
    m_thread = std::thread([this] { Loop(); });
}

bool CFtpJobQueue::Queue(CFtpJob job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void CFtpJobQueue::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
        m_stopping = true;
        m_quiet = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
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
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        std::unique_ptr<CFtpClient> client = m_clientFactory();
        if (job.upload)
            CFtpTransfer::RunUpload(job, *client, report);
        else
            CFtpTransfer::RunDownload(job, *client, report);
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
