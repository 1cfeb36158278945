#pragma once

#include "base/CBackgroundWorker.h"
#include "ftp/CFtpClient.h"
#include "ftp/CFtpClientSlot.h"
#include "ftp/CFtpJob.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CHost;
class CLog;

// The uploads waiting for the network, carried out one at a time in queue
// order on a background worker, so that the operator never waits for a
// server. Each job's start and end reach the log through the window thread.
//
// A job for the same local file and the same server as one still waiting
// takes that one's place: the file is read when its upload runs, so one
// upload sends its newest content, and a server that is down does not pile up
// one upload per export. The queue keeps the waiting jobs itself, since a
// waiting job must be found and replaced; the worker runs one "take the next
// job and run it" task per waiting job.
//
// Stop() empties the queue, cancels the running task (which reports nothing
// more) and cuts its transfer short through the client slot; the transfer
// ends within about a second whatever the server does (a part sent stays
// under the lock name, never under the file's own), and the wait is bounded
// by the worker's stop. The log says what was cut short.
class CFtpJobQueue final {
public:
    static constexpr const char* kNoServerDefined = "No FTP server defined...";

    CFtpJobQueue(CHost& host, CLog& log, CFtpClientFactory clientFactory);
    ~CFtpJobQueue();
    CFtpJobQueue(const CFtpJobQueue&) = delete;
    CFtpJobQueue& operator=(const CFtpJobQueue&) = delete;

    // Starts the worker (once); jobs queued before wait for it. Window thread.
    void Start();
    // Appends the job at the tail, or puts it in the place of a waiting job
    // for the same file and server (said once in the log for that waiting
    // upload); false (the job dropped) once stopped. Any thread.
    bool Queue(CFtpJob job);
    // Drops the waiting jobs, cancels the running one, which reports nothing
    // more, and waits for the worker within its stop bound. Window thread.
    void Stop();

    // One upload per file and per label, in that order (file 1 to every label,
    // then file 2...), to the server of `serverFile` with that label, under
    // the file's own name. A label without a server is skipped. False, with
    // `failure`, when the file defines no server.
    bool QueueUploads(const std::string& serverFile, const std::vector<std::string>& files,
                      const std::vector<std::string>& labels, std::string& failure);

    bool IsBusy() const { return m_state->busy.load(); }
    size_t Waiting() const;
    // Jobs that ended in an error since start (not those cut short at exit).
    long long Failed() const { return m_state->failed.load(); }

private:
    // A waiting job, and whether the log already said it was replaced.
    struct CWaiting {
        CFtpJob job;
        bool replacementLogged = false;
    };
    // What the worker's tasks use: held by each task, so that a task left to
    // finish after the stop's bound never reaches a queue that is gone.
    struct CState {
        std::mutex mutex;
        std::deque<CWaiting> jobs;
        bool stopping = false;
        CFtpClientSlot running;
        // The log line of the running job should the stop cut it short;
        // cleared when it ends by itself.
        std::string cutShort;
        std::atomic<bool> busy{false};
        std::atomic<long long> failed{0};
    };

    static void RunNextJob(CState& state, const CFtpClientFactory& clientFactory, CHost& host,
                           CLog& log, const CTaskContext& context);
    // Hands the worker one "run the next job" task. Under the state's lock.
    void RunOneMore();

    CHost& m_host;
    CLog& m_log;
    const CFtpClientFactory m_clientFactory;
    const std::shared_ptr<CState> m_state = std::make_shared<CState>();
    // Created by Start() under the state's lock; last, so it stops first.
    std::optional<CBackgroundWorker> m_worker;
};
