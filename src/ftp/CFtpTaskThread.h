#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread that runs the tasks given to it, one at a time and in
// order: the network work of a dialog, kept off the window thread. It blocks
// on its condition variable while idle; the destructor drops what still
// waits and joins after the running task, which the owner makes short (by
// cancelling its transfer) before it goes.
class CFtpTaskThread final {
public:
    CFtpTaskThread();
    ~CFtpTaskThread();
    CFtpTaskThread(const CFtpTaskThread&) = delete;
    CFtpTaskThread& operator=(const CFtpTaskThread&) = delete;

    void Run(std::function<void()> task);

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};
