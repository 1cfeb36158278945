#pragma once

#include "base/CFileDescriptor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The one thread of a simulator: it waits in poll() on its links and on a
// wake-up eventfd, and serves what other threads ask of it. A caller that
// must know its request was carried out (a drop, a new stream) numbers it
// and waits until the thread reports that number served. The simulator's
// own mutex guards the request numbers together with its state.
class CServingThread final {
public:
    explicit CServingThread(std::mutex& mutex) : m_mutex(mutex) {}
    ~CServingThread() { Stop(); }
    CServingThread(const CServingThread&) = delete;
    CServingThread& operator=(const CServingThread&) = delete;

    bool IsRunning() const { return m_running.load(); }
    bool StopRequested() const { return m_stop.load(); }
    // Polled by the thread beside its links.
    int WakeDescriptor() const { return m_wake.Get(); }

    // Creates the wake-up; false with the reason.
    bool Prepare(std::string& error) {
        m_wake = CFileDescriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (m_wake.IsOpen()) return true;
        error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }

    void Start(std::function<void()> serve) {
        m_stop = false;
        m_running = true;
        m_thread = std::thread(std::move(serve));
    }

    // Asks the thread to end and waits for it; callers still waiting for a
    // request are released.
    void Stop() {
        if (!m_thread.joinable()) return;
        m_stop = true;
        Wake();
        m_thread.join();
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
        }
        m_served.notify_all();
        m_wake.Close();
    }

    void Wake() {
        if (!m_wake.IsOpen()) return;
        const uint64_t one = 1;
        // A full counter already means "wake up"; nothing to do on failure.
        [[maybe_unused]] const ssize_t n = ::write(m_wake.Get(), &one, sizeof one);
    }

    // Thread side, once poll() reported the wake-up.
    void DrainWake() {
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_wake.Get(), &value, sizeof value);
    }

    // Caller side, with `lock` held on the simulator's mutex: asks the thread
    // to act and waits until it has (or has ended).
    void RequestAndWait(std::unique_lock<std::mutex>& lock) {
        if (!m_running) return;
        const uint64_t serial = ++m_requestSerial;
        Wake();
        m_served.wait(lock, [&] { return !m_running || m_servedSerial >= serial; });
    }

    // Thread side, with the simulator's mutex held: the newest request.
    uint64_t LatestRequest() const { return m_requestSerial; }

    // Thread side, without the mutex: every request up to `serial` is served.
    void Served(uint64_t serial) {
        {
            std::lock_guard lock(m_mutex);
            m_servedSerial = serial;
        }
        m_served.notify_all();
    }

    // Thread side, at its end: nobody waits for it any longer.
    void ServedAll() {
        uint64_t latest = 0;
        {
            std::lock_guard lock(m_mutex);
            latest = m_requestSerial;
        }
        Served(latest);
    }

private:
    std::mutex& m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    CFileDescriptor m_wake;
    std::condition_variable m_served;
    uint64_t m_requestSerial = 0;
    uint64_t m_servedSerial = 0;
};
