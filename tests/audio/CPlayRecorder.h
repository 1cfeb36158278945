#pragma once

#include "audio/CAudioOutput.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Records what an audio output does with each clip and the lines it logs, and
// can hold the audio thread at its next write so that a test acts while a
// clip is known to be playing. Waits are bounded; nothing is timed.
class CPlayRecorder {
public:
    using EEnd = CAudioOutput::EEnd;
    static constexpr std::chrono::seconds kTimeout{10};

    ~CPlayRecorder() { Release(); }

    CAudioOutput::CObserver Observer() {
        return {[this](std::uint64_t serial, std::size_t frames) { OnWritten(serial, frames); },
                [this](std::uint64_t serial, EEnd end) { OnEnded(serial, end); }};
    }
    CAudioOutput::LogLine Log() {
        return [this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        };
    }

    // The next write holds the audio thread until Release().
    void HoldNextWrite() {
        std::lock_guard lock(m_mutex);
        m_holdNext = true;
    }
    bool WaitUntilHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kTimeout, [this] { return m_holding; });
    }
    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_holdNext = false;
            m_holding = false;
        }
        m_changed.notify_all();
    }

    bool WaitForEnd(std::uint64_t serial) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kTimeout, [&] { return m_ends.count(serial) != 0; });
    }
    bool WaitForEnds(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kTimeout, [&] { return m_order.size() >= count; });
    }

    EEnd End(std::uint64_t serial) {
        std::lock_guard lock(m_mutex);
        return m_ends.at(serial);
    }
    std::size_t Frames(std::uint64_t serial) {
        std::lock_guard lock(m_mutex);
        return m_frames.count(serial) ? m_frames.at(serial) : 0;
    }
    // Serials in the order their clips ended.
    std::vector<std::uint64_t> EndOrder() {
        std::lock_guard lock(m_mutex);
        return m_order;
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    void OnWritten(std::uint64_t serial, std::size_t frames) {
        std::unique_lock lock(m_mutex);
        m_frames[serial] = frames;
        if (!m_holdNext) return;
        m_holdNext = false;
        m_holding = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_holding; });
    }
    void OnEnded(std::uint64_t serial, EEnd end) {
        {
            std::lock_guard lock(m_mutex);
            m_ends[serial] = end;
            m_order.push_back(serial);
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holdNext = false;
    bool m_holding = false;
    std::map<std::uint64_t, std::size_t> m_frames;
    std::map<std::uint64_t, EEnd> m_ends;
    std::vector<std::uint64_t> m_order;
    std::vector<std::string> m_lines;
};
