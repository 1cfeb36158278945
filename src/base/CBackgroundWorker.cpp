/*
 * Runs queued tasks one at a time on a single worker thread and carries their progress and results
 * back to the host. Run appends to the queue in CShared under its mutex, and Loop takes each task,
 * builds a CTaskContext with a fresh cancel flag, and runs the task with the lock released. Both
 * the thread and the worker hold CShared and CPostGate through shared_ptr, so a thread detached by
 * Stop still keeps them alive. PostResult and EndPosts take the gate's mutex, so closing the gate
 * is ordered against any post in flight.
 */
#include "base/CBackgroundWorker.h"

#include "base/CHost.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

struct CTaskContext::CProgress {
    CBackgroundWorker::TProgress handler;
    std::mutex mutex;
    int64_t done = 0;
    int64_t total = 0;
    bool posted = false;
};

void CTaskContext::ReportProgress(int64_t done, int64_t total) const {
    if (!m_progress || !m_progress->handler) return;
    {
        const std::lock_guard lock(m_progress->mutex);
        m_progress->done = done;
        m_progress->total = total;
        // If three reports of 10, 20 and 30 arrive before the window thread runs the first one,
        // only the first posts and the other two overwrite the figures, so the handler receives
        // 30.
        if (m_progress->posted) return;
        m_progress->posted = true;
    }
    PostResult([progress = m_progress] {
        int64_t done = 0;
        int64_t total = 0;
        {
            const std::lock_guard lock(progress->mutex);
            done = progress->done;
            total = progress->total;
            // Cleared before the handler is called, so a report made after the figures were read
            // posts again instead of being lost.
            progress->posted = false;
        }
        progress->handler(done, total);
    });
}

// Closed by Stop: a task left to finish after its worker stopped posts
// nothing, so it never reaches a host that may be gone by then.
struct CTaskContext::CPostGate {
    std::mutex mutex;
    CHost* host = nullptr;
    const CLifetime* lifetime = nullptr;
    bool open = true;
};

void CTaskContext::PostResult(std::function<void()> result) const {
    const std::lock_guard lock(m_gate->mutex);
    if (!m_gate->open) return;
    m_gate->lifetime->Post(*m_gate->host, std::move(result));
}

CBackgroundWorker::CBackgroundWorker(CHost& host, std::string name)
    : m_gate(std::make_shared<CTaskContext::CPostGate>()) {
    m_gate->host = &host;
    m_gate->lifetime = &m_lifetime;
    // The thread gets its own references to the shared state and the gate, so it can run on after
    // the worker is destroyed.
    m_thread = std::thread(Loop, m_shared, m_gate);
    // Linux thread names hold 15 bytes plus the terminator, and a longer name makes the call fail.
    name.resize(std::min<size_t>(name.size(), 15));
    pthread_setname_np(m_thread.native_handle(), name.c_str());
}

CBackgroundWorker::~CBackgroundWorker() {
    EndPosts();
    Stop();
}

void CBackgroundWorker::Run(TTask task, TProgress progress) {
    auto state = std::make_shared<CTaskContext::CProgress>();
    state->handler = std::move(progress);
    const std::lock_guard lock(m_shared->mutex);
    if (m_shared->stopping) return;
    m_shared->waiting.push_back({std::move(task), std::move(state)});
    m_shared->wake.notify_one();
}

void CBackgroundWorker::CancelAll() {
    // Declared before the lock, so the dropped tasks and their captures are destroyed after the
    // mutex is released.
    std::deque<CQueued> dropped;
    const std::lock_guard lock(m_shared->mutex);
    dropped.swap(m_shared->waiting);
    if (m_shared->runningCancelled) m_shared->runningCancelled->store(true);
}

bool CBackgroundWorker::Stop(std::chrono::milliseconds bound) {
    if (!m_thread.joinable()) return true;
    bool exited = false;
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->waiting.clear();
        if (m_shared->runningCancelled) m_shared->runningCancelled->store(true);
        m_shared->wake.notify_one();
        // Returns the value of exited, which stays false if the bound passes while a task still
        // runs.
        exited = m_shared->finished.wait_for(lock, bound, [&] { return m_shared->exited; });
    }
    // Results of a task left to finish are dropped, and it posts nothing more.
    EndPosts();
    // A thread that is still running is detached and finishes on its own; it holds the shared
    // state and a closed gate.
    if (exited)
        m_thread.join();
    else
        m_thread.detach();
    return exited;
}

// Under the gate's lock: a task posting at this moment reads the lifetime.
void CBackgroundWorker::EndPosts() {
    const std::lock_guard lock(m_gate->mutex);
    m_lifetime.End();
    m_gate->open = false;
}

bool CBackgroundWorker::IsBusy() const {
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->runningCancelled != nullptr || !m_shared->waiting.empty();
}

void CBackgroundWorker::Loop(const std::shared_ptr<CShared>& shared,
                             const std::shared_ptr<CTaskContext::CPostGate>& gate) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stopping || !shared->waiting.empty(); });
        if (shared->stopping) break;
        CQueued next = std::move(shared->waiting.front());
        shared->waiting.pop_front();
        CTaskContext context;
        context.m_gate = gate;
        context.m_cancelled = std::make_shared<std::atomic<bool>>(false);
        context.m_progress = std::move(next.progress);
        // Publishes the running task's flag so that CancelAll and Stop can set it while the lock
        // is released.
        shared->runningCancelled = context.m_cancelled;
        // Released while the task runs, so Run, CancelAll and IsBusy never wait for the task.
        lock.unlock();
        next.task(context);
        // The task and what it captured go here, on the worker thread, not
        // with the queue on the window thread.
        next.task = nullptr;
        lock.lock();
        shared->runningCancelled.reset();
    }
    // The lock is still held here after the break, so Stop's wait sees exited change under the
    // mutex.
    shared->exited = true;
    shared->finished.notify_all();
}
