/*
 * Runs queued tasks on one worker thread. Run appends under the mutex and wakes the worker. Loop
 * takes one task at a time and runs it outside the lock, so Run never waits for a running task.
 */
#include "ftp/CFtpTaskThread.h"

// m_thread is declared last, so the other members exist before Loop starts.
CFtpTaskThread::CFtpTaskThread() : m_thread([this] { Loop(); }) {}

CFtpTaskThread::~CFtpTaskThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Cleared tasks never run, and Loop returns on m_stopping before taking another; join
        // waits only for the running task.
        m_tasks.clear();
    }
    m_wake.notify_one();
    m_thread.join();
}

void CFtpTaskThread::Run(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void CFtpTaskThread::Loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_stopping) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}
