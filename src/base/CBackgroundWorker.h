#pragma once

#include "base/CLifetime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// What a task running on a CBackgroundWorker sees of the world: whether it
// should give up, a way to report progress, and the way back to the window
// thread. A copy may be kept by the task's own helpers; it stays valid as long
// as the task runs.
class CTaskContext final {
public:
    // True once the task was cancelled or the worker stops: the task returns
    // at its next convenient point, keeping what it has done so far.
    bool IsCancelled() const { return m_cancelled->load(std::memory_order_relaxed); }

    // Hands `done` of `total` to the task's progress handler on the window
    // thread. Reports coalesce: however fast they come, at most one waits for
    // the window thread, and it carries the latest figures.
    void ReportProgress(int64_t done, int64_t total) const;

    // Runs `result` on the window thread, after everything posted before it,
    // unless the worker's owner has gone by then. The result travels inside
    // the task posted, never through a field that a later run could replace.
    void PostResult(std::function<void()> result) const;

private:
    friend class CBackgroundWorker;
    struct CProgress;
    struct CPostGate;

    std::shared_ptr<CPostGate> m_gate;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::shared_ptr<CProgress> m_progress;
};

// The one way the program runs slow work off the window thread: one worker
// thread that runs tasks in the order they were queued.
//
// Threads: Run, CancelAll, Stop and IsBusy are called on the window thread
// (any one thread, in tests). Tasks run on the worker thread; their progress
// and results reach the window thread through CHost::Post, and only while the
// worker is alive, so an owner that holds its worker as a member never sees a
// posted task after its destructor began. Tasks may use the owner's other
// members: the owner declares its worker after them (it is then destroyed,
// and its thread stopped, first) or calls Stop() in its destructor.
//
// Stop: cancellation is cooperative (a task polls IsCancelled, a transfer's
// progress callback returns non-zero on it). Stop waits at most its bound;
// a task that has not returned by then is left to finish on its own, holding
// only the worker's shared state, and its results are dropped. The window
// thread never waits longer than the bound, whatever a peer does.
class CBackgroundWorker final {
public:
    using TTask = std::function<void(const CTaskContext&)>;
    using TProgress = std::function<void(int64_t done, int64_t total)>;

    static constexpr std::chrono::milliseconds kStopBound{2000};

    // `name` names the thread (at most 15 bytes are kept) in a debugger.
    CBackgroundWorker(CHost& host, std::string name);
    ~CBackgroundWorker();
    CBackgroundWorker(const CBackgroundWorker&) = delete;
    CBackgroundWorker& operator=(const CBackgroundWorker&) = delete;

    // Queues `task`, which runs after every task queued before it; `progress`
    // receives its coalesced reports on the window thread. Ignored once the
    // worker was stopped.
    void Run(TTask task, TProgress progress = {});
    // Cancels the running task and drops those still waiting.
    void CancelAll();
    // Cancels everything and ends the thread, waiting at most `bound`; false
    // when a task was still running at the bound (it was left to finish).
    bool Stop(std::chrono::milliseconds bound = kStopBound);
    // True while a task runs or waits.
    bool IsBusy() const;

private:
    struct CQueued {
        TTask task;
        std::shared_ptr<CTaskContext::CProgress> progress;
    };
    // What the thread shares with the worker; it outlives the worker when
    // the thread was left to finish a task.
    struct CShared {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable finished;
        std::deque<CQueued> waiting;
        std::shared_ptr<std::atomic<bool>> runningCancelled;
        bool stopping = false;
        bool exited = false;
    };

    static void Loop(const std::shared_ptr<CShared>& shared,
                     const std::shared_ptr<CTaskContext::CPostGate>& gate);
    // Drops the results and progress posted and not yet run; the tasks post
    // nothing more.
    void EndPosts();

    std::shared_ptr<CShared> m_shared = std::make_shared<CShared>();
    std::shared_ptr<CTaskContext::CPostGate> m_gate;
    // Ends first in the destructor: results and progress posted and not yet
    // run are dropped.
    CLifetime m_lifetime;
    std::thread m_thread;
};
