#pragma once

#include <chrono>
#include <cstddef>

// Whether the link thread lets commands gather after a send. Only while they
// flow faster than any steady race sends them (a box emptying its buffer
// after a reconnection, a backlog read back from the incoming file): there
// one wake-up and one write per command would cost more than the detection
// itself, and a millisecond is nothing. At a race's pace every command
// leaves as it comes, so the race software hears of a passage at once
// instead of up to a pause later.
//
// The pace is measured over windows of kWindow: the window that just ended
// decides for the next one, and a window that already carried a busy
// window's bytes decides at once, so a burst gathers from its first
// milliseconds. Link thread only.
class CSendGathering final {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kWindow{10};
    // About 20,000 commands a second: four boxes at their fastest send a
    // third of it.
    static constexpr size_t kBusyBytesPerSecond = 1 << 20;

    // Records a send of `bytes` at `now`; true when the link should pause
    // before its next send to let commands gather.
    bool AfterSend(size_t bytes, Clock::time_point now);

private:
    bool m_started = false;
    Clock::time_point m_windowStart;
    size_t m_windowBytes = 0;
    bool m_gather = false;
};
