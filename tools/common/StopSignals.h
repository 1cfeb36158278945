#pragma once

#include <pthread.h>

#include <csignal>
#include <initializer_list>

// A simulator program runs until SIGINT or SIGTERM. Blocked before any thread
// starts (threads inherit the mask), the two signals reach only the sigwait()
// of the main thread; SIGPIPE is ignored so that a peer that leaves ends a
// send with an error. A program may ask for more signals of its own (a
// request to report something), which Wait() returns like the two others.
class CStopSignals final {
public:
    explicit CStopSignals(std::initializer_list<int> more = {}) {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        for (int signal : more) sigaddset(&m_signals, signal);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
    }

    // The signal received.
    int Wait() const {
        int received = 0;
        sigwait(&m_signals, &received);
        return received;
    }

private:
    sigset_t m_signals;
};
