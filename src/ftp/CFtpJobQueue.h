#pragma once

#include "ftp/CFtpClient.h"
#include "ftp/CFtpJob.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CHost;
class CLog;

// The uploads waiting for the network, and the one worker thread that carries
// them out one at a time in queue order, so that the operator never waits
// for a server. Each job's start and end reach the log through the window
// thread (CHost::Post).
//
// The worker blocks on the queue's condition variable while nothing waits.
// Stop() empties the queue, silences the progress reports and waits for the
// running job, which finishes its transfer: at most the FTP time-outs
// (CFtpLimits) after the server stops answering.
class CFtpJobQueue final {
public:
    static constexpr const char* kNoServerDefined = "No FTP server defined...";

    CFtpJobQueue(CHost& host, CLog& log, CFtpClientFactory clientFactory);
    ~CFtpJobQueue();
    CFtpJobQueue(const CFtpJobQueue&) = delete;
    CFtpJobQueue& operator=(const CFtpJobQueue&) = delete;

    // Starts the worker (once).
    void Start();
    // Appends the job at the tail; false (the job dropped) once stopped.
    bool Queue(CFtpJob job);
    // Drops the waiting jobs and waits for the running one, which reports
    // nothing more. Window thread.
    void Stop();

    // One upload per file and per label, in that order (file 1 to every label,
    // then file 2...), to the server of `serverFile` with that label, under
    // the file's own name. A label without a server is skipped. False, with
    // `failure`, when the file defines no server.
    bool QueueUploads(const std::string& serverFile, const std::vector<std::string>& files,
                      const std::vector<std::string>& labels, std::string& failure);

    bool IsBusy() const { return m_busy.load(); }
    size_t Waiting() const;

private:
    void Loop();

    CHost& m_host;
    CLog& m_log;
    const CFtpClientFactory m_clientFactory;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<CFtpJob> m_jobs;
    bool m_stopping = false;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_quiet{false};
    std::thread m_thread;
};
