#pragma once

#include <pthread.h>

#include <csignal>

// A simulator program runs until SIGINT or SIGTERM. Blocked before any thread
// starts (threads inherit the mask), the two signals reach only the sigwait()
// of the main thread; SIGPIPE is ignored so that a peer that leaves ends a
// send with an error.
class CStopSignals final {
public:
    CStopSignals() {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
    }

    void Wait() const {
        int received = 0;
        sigwait(&m_signals, &received);
    }

private:
    sigset_t m_signals;
};
