#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>

// The simulated box's own clock: the computer's clock plus an offset that
// drifts by a number of parts per million. Read by the serving thread
// (answers, detection times), set from any thread and by SETTIME.
class CBoxSimClock final {
public:
    // The offset from the computer's clock at this moment.
    int64_t OffsetMs() const {
        std::lock_guard lock(m_mutex);
        return OffsetAtLocked(NowMs());
    }
    // The box's time in milliseconds since the epoch, on the same scale as
    // the computer's system clock.
    int64_t BoxMs() const {
        std::lock_guard lock(m_mutex);
        const int64_t now = NowMs();
        return now + OffsetAtLocked(now);
    }
    void SetOffsetMs(int64_t offsetMs) {
        std::lock_guard lock(m_mutex);
        m_baseMs = NowMs();
        m_baseOffsetMs = static_cast<double>(offsetMs);
    }
    // SETTIME: the box's clock reads `boxMs` now.
    void SetBoxMs(int64_t boxMs) {
        std::lock_guard lock(m_mutex);
        m_baseMs = NowMs();
        m_baseOffsetMs = static_cast<double>(boxMs - m_baseMs);
    }
    // The clock jumps by `stepMs` (negative: back), as when set by hand.
    void Step(int64_t stepMs) {
        std::lock_guard lock(m_mutex);
        Rebase();
        m_baseOffsetMs += static_cast<double>(stepMs);
    }
    // From now on the box gains `ppm` millionths of the time that passes.
    void SetDriftPpm(double ppm) {
        std::lock_guard lock(m_mutex);
        Rebase();
        m_driftPpm = ppm;
    }
    // The box drifts at once as much as it would in `simulated` time, so
    // that an hour of drift can be seen without waiting an hour.
    void AdvanceDrift(std::chrono::milliseconds simulated) {
        std::lock_guard lock(m_mutex);
        Rebase();
        m_baseOffsetMs += m_driftPpm * 1e-6 * static_cast<double>(simulated.count());
    }

private:
    static int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    int64_t OffsetAtLocked(int64_t nowMs) const {
        return static_cast<int64_t>(std::llround(
            m_baseOffsetMs + m_driftPpm * 1e-6 * static_cast<double>(nowMs - m_baseMs)));
    }
    void Rebase() {
        const int64_t now = NowMs();
        m_baseOffsetMs += m_driftPpm * 1e-6 * static_cast<double>(now - m_baseMs);
        m_baseMs = now;
    }

    mutable std::mutex m_mutex;
    int64_t m_baseMs = NowMs();
    double m_baseOffsetMs = 0;
    double m_driftPpm = 0;
};
