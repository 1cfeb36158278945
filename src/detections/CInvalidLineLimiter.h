#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class CLog;

// Keeps a noisy box from filling the disk through the log: past
// kLinesPerSecond invalid lines in one second from one box, the lines are
// counted instead of logged, and "... N more invalid lines from %s" (the
// box's label) is logged once that second is over.
//
// Threads: every box thread asks for its own box; the window thread's timer
// calls Flush() so that the count of a burst that stopped is still told.
class CInvalidLineLimiter final {
public:
    static constexpr int kLinesPerSecond = 20;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit CInvalidLineLimiter(CLog& log, Clock clock = std::chrono::steady_clock::now)
        : m_log(log), m_clock(std::move(clock)) {}

    // Whether an invalid line of the box labelled `label` is to be logged in
    // full; false once the box is past its share of this second.
    bool Admit(const std::string& label);
    // Logs the count of every box whose second is over with lines left out.
    void Flush();
    // Invalid lines of every box since start, logged or left out.
    long long Total() const { return m_total.load(std::memory_order_relaxed); }

private:
    struct CWindow {
        std::chrono::steady_clock::time_point start;
        int lines = 0;
        long long leftOut = 0;
    };
    // Ends the box's second when it is over; the summary line, or empty.
    static std::string CloseWindow(const std::string& label, CWindow& window,
                                   std::chrono::steady_clock::time_point now);

    CLog& m_log;
    const Clock m_clock;
    std::mutex m_mutex;
    std::map<std::string, CWindow> m_windows;
    std::atomic<long long> m_total{0};
};
