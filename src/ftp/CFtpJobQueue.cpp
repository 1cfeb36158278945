/*
 * Runs queued FTP jobs on one background worker, with the jobs, stop flag, client slot and
 * counters kept in a shared CState that every task holds. Queue adds a job or replaces a waiting
 * one, and hands the worker one task per added job; each task pops whatever job is at the front
 * under the lock, so a task is not tied to one job. Stop marks the state stopping, empties the
 * queue, closes the slot and stops the worker, then logs what was cut short or dropped.
 */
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
    // Downloads never merge; two uploads match only when file, remote name, site, user and remote
    // directory are all equal, and the label and password are not compared.
    return a.upload && b.upload && a.localPath == b.localPath && a.remoteName == b.remoteName &&
           a.site == b.site && a.user == b.user && a.remoteDirectory == b.remoteDirectory;
}

std::string Destination(const CFtpJob& job) {
    // The server label when set, else the site.
    return "[" + job.remoteName + "] to " + (job.serverLabel.empty() ? job.site : job.serverLabel);
}

std::string CutShortLine(const CFtpJob& job) {
    return std::string("## FTP ") + (job.upload ? "upload " : "download ") + Destination(job) +
           " cut short at exit";
}

}  // namespace

CFtpJobQueue::CFtpJobQueue(CHost& host, CLog& log, CFtpClientFactory clientFactory)
    : m_host(host), m_log(log), m_clientFactory(std::move(clientFactory)) {}

CFtpJobQueue::~CFtpJobQueue() { Stop(); }

void CFtpJobQueue::Start() {
    std::lock_guard lock(m_state->mutex);
    // A second Start, or one after Stop, does nothing.
    if (m_worker || m_state->stopping) return;
    m_worker.emplace(m_host, "tarvex-ftp");
    // One task for each job queued before the start, since Queue could hand none to a worker that
    // did not exist yet.
    for (size_t i = 0; i < m_state->jobs.size(); ++i) RunOneMore();
}

void CFtpJobQueue::RunOneMore() {
    if (!m_worker) return;
    m_worker->Run([state = m_state, clientFactory = m_clientFactory, &host = m_host,
                   &log = m_log](const CTaskContext& context) {
        RunNextJob(*state, clientFactory, host, log, context);
    });
}

bool CFtpJobQueue::Queue(CFtpJob job) {
    std::string replaced;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopping) return false;
        std::deque<CWaiting>& jobs = m_state->jobs;
        const auto same = std::find_if(jobs.begin(), jobs.end(), [&](const CWaiting& waiting) {
            return SameUpload(waiting.job, job);
        });
        if (same == jobs.end()) {
            jobs.push_back({std::move(job)});
            RunOneMore();
        } else {
            // Logged once per waiting place: the new job keeps the flag set, so a third upload of
            // the same file replaces it silently.
            if (!same->replacementLogged)
                replaced = "++ FTP upload " + Destination(job) +
                           " still waiting: replaced by the newer one";
            *same = {std::move(job), true};
        }
    }
    // Logged after the lock is released.
    if (!replaced.empty()) m_log.Log(0, replaced);
    return true;
}

void CFtpJobQueue::Stop() {
    size_t dropped = 0;
    {
        std::lock_guard lock(m_state->mutex);
        // A second Stop, such as the destructor's after an explicit one, returns at once.
        if (m_state->stopping) return;
        dropped = m_state->jobs.size();
        m_state->jobs.clear();
        m_state->stopping = true;
    }
    if (m_worker) {
        // The task is cancelled before its transfer, so that a transfer
        // failing from the cut is known to be the stop's doing.
        m_worker->CancelAll();
        m_state->running.Close();
        m_worker->Stop();
    }
    // Logged here, on the window thread, so that the window shows it before
    // the program goes. A transfer still running at the bound is cut short
    // all the same: it ends on its own and reports nothing.
    std::string cutShort;
    {
        std::lock_guard lock(m_state->mutex);
        // Taken and cleared together, so the line is logged only once.
        cutShort = std::exchange(m_state->cutShort, {});
    }
    if (!cutShort.empty()) m_log.Log(0, cutShort);
    if (dropped > 0)
        m_log.Log(0, "## " + std::to_string(dropped) + " waiting FTP upload(s) dropped at exit");
}

size_t CFtpJobQueue::Waiting() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->jobs.size();
}

void CFtpJobQueue::RunNextJob(CState& state, const CFtpClientFactory& clientFactory, CHost& host,
                              CLog& log, const CTaskContext& context) {
    CFtpJob job;
    {
        std::lock_guard lock(state.mutex);
        // Emptied by the stop.
        if (state.jobs.empty()) return;
        job = std::move(state.jobs.front().job);
        state.jobs.pop_front();
        state.busy = true;
        // Set before the transfer so that a stop during it finds the line, and cleared below when
        // the job ends on its own.
        state.cutShort = CutShortLine(job);
    }
    // A cancelled job reports nothing more. The lines reported before the
    // stop are kept: the log outlives the queue.
    const CFtpTransfer::Report report = [&context, &host, &log](const CFtpJob& progress) {
        if (!context.IsCancelled()) PostFtpProgress(host, log, progress);
    };
    std::unique_ptr<CFtpClient> client = clientFactory();
    state.running.Enter(*client);
    const int result = job.upload ? CFtpTransfer::RunUpload(job, *client, report)
                                  : CFtpTransfer::RunDownload(job, *client, report);
    state.running.Leave();
    // Only uncancelled failures count, so transfers cut short by the stop stay out of Failed.
    if (result != 0 && !context.IsCancelled()) ++state.failed;
    // The cut-short line survives only a failure of a cancelled task; a success or an ordinary
    // failure clears it.
    if (result == 0 || !context.IsCancelled()) {
        std::lock_guard lock(state.mutex);
        state.cutShort.clear();
    }
    state.busy = false;
}

bool CFtpJobQueue::QueueUploads(const std::string& serverFile,
                                const std::vector<std::string>& files,
                                const std::vector<std::string>& labels, std::string& failure) {
    CFtpServerList servers;
    std::string error;
    CFtpServerFile::Load(serverFile, servers, error, &m_log);
    // Only an empty server list fails; labels that match no server are skipped without a message.
    if (servers.empty()) {
        failure = kNoServerDefined;
        return false;
    }
    for (const std::string& file : files) {
        for (const std::string& label : labels) {
            const CFtpServer* server = CFtpServerFile::Find(servers, label);
            if (!server) continue;
            // Each job starts from the stored settings, then takes the matched server's address
            // and credentials, the file's size and its name part.
            CFtpJob job = CFtpJob::Create(/*upload=*/true);
            job.SetServer(*server);
            job.SetLocalPath(file);
            job.SetRemoteName(FileNamePart(file));
            Queue(std::move(job));
        }
    }
    return true;
}
