#pragma once

#include "ftp/CFtpClient.h"
#include "ftp/CFtpClientSlot.h"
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
// A job for the same local file and the same server as one still waiting
// takes that one's place: the file is read when its upload runs, so one
// upload sends its newest content, and a server that is down does not pile up
// one upload per export.
//
// The worker blocks on the queue's condition variable while nothing waits.
// Stop() empties the queue, silences the progress reports and cancels the
// running transfer, which ends within about a second whatever the server
// does (a part sent stays under the lock name, never under the file's own);
// the log says what was cut short.
class CFtpJobQueue final {
public:
    static constexpr const char* kNoServerDefined = "No FTP server defined...";

    CFtpJobQueue(CHost& host, CLog& log, CFtpClientFactory clientFactory);
    ~CFtpJobQueue();
    CFtpJobQueue(const CFtpJobQueue&) = delete;
    CFtpJobQueue& operator=(const CFtpJobQueue&) = delete;

    // Starts the worker (once).
    void Start();
    // Appends the job at the tail, or puts it in the place of a waiting job
    // for the same file and server (said once in the log for that waiting
    // upload); false (the job dropped) once stopped. Any thread.
    bool Queue(CFtpJob job);
    // Drops the waiting jobs, cancels the running one, which reports nothing
    // more, and waits for the worker. Window thread.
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
    // A waiting job, and whether the log already said it was replaced.
    struct CWaiting {
        CFtpJob job;
        bool replacementLogged = false;
    };
    std::deque<CWaiting> m_jobs;
    bool m_stopping = false;
    CFtpClientSlot m_running;
    // The log line of the job that Stop() cut short.
    std::string m_cutShort;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_quiet{false};
    std::thread m_thread;
};
