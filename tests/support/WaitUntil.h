#pragma once

#include <chrono>
#include <thread>

// Polls `done` until it holds, for at most `timeout`: the one way a test waits
// for another thread. `between` runs before each poll on the test's thread
// (the window thread's part: posted tasks, timers, an event loop); the poll
// then pauses a little, so a waiting test leaves the CPUs to the threads it
// waits for. True when `done` held.
template <class TDone, class TBetween>
bool WaitUntil(TDone done, std::chrono::milliseconds timeout, TBetween between) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        between();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

template <class TDone>
bool WaitUntil(TDone done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return WaitUntil(done, timeout, [] {});
}
