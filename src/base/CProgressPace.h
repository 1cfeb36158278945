#pragma once

#include <chrono>

// Lets progress texts through at most once per interval. A search steps every
// hundred lines and a merge every hundred detections: millions of texts for
// a large file, far more than anyone reads, and each one a line on the
// console or a repaint of the window. The first text always passes.
class CProgressPace final {
public:
    using Clock = std::chrono::steady_clock;

    explicit CProgressPace(Clock::duration interval = std::chrono::seconds(1))
        : m_interval(interval) {}

    // True when a text may be shown at `now`, which it then counts from.
    bool Due(Clock::time_point now = Clock::now()) {
        if (m_shown && now - m_last < m_interval) return false;
        m_shown = true;
        m_last = now;
        return true;
    }

private:
    Clock::duration m_interval;
    Clock::time_point m_last{};
    bool m_shown = false;
};
