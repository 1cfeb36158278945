/*
 * Limits the logging of invalid lines with one one-second window per label, kept in a map under
 * the mutex. Admit() creates or closes the label's window and counts the line; Flush() closes only
 * windows with lines left out. Summaries are logged after the lock is released.
 */
#include "detections/CInvalidLineLimiter.h"

#include "base/CLog.h"
#include "base/Text.h"

#include <vector>

std::string CInvalidLineLimiter::CloseWindow(const std::string& label, CWindow& window,
                                             std::chrono::steady_clock::time_point now) {
    // A window under a second old stays open; a closed one restarts at now.
    if (now - window.start < std::chrono::seconds(1)) return {};
    std::string summary;
    if (window.leftOut > 0)
        summary = "... " + std::to_string(window.leftOut) + " more invalid line" +
                  Plural(window.leftOut) + " from " + label;
    window = CWindow{now, 0, 0};
    return summary;
}

bool CInvalidLineLimiter::Admit(const std::string& label) {
    m_total.fetch_add(1, std::memory_order_relaxed);
    std::string summary;
    bool admitted = false;
    {
        const std::lock_guard lock(m_mutex);
        const auto now = m_clock();
        auto [it, added] = m_windows.try_emplace(label, CWindow{now, 0, 0});
        if (!added) summary = CloseWindow(label, it->second, now);
        admitted = ++it->second.lines <= kLinesPerSecond;
        if (!admitted) ++it->second.leftOut;
    }
    if (!summary.empty()) m_log.Log(0, summary);
    return admitted;
}

void CInvalidLineLimiter::Flush() {
    std::vector<std::string> summaries;
    {
        const std::lock_guard lock(m_mutex);
        const auto now = m_clock();
        for (auto& [label, window] : m_windows) {
            if (window.leftOut == 0) continue;
            std::string summary = CloseWindow(label, window, now);
            if (!summary.empty()) summaries.push_back(std::move(summary));
        }
    }
    for (const std::string& summary : summaries) m_log.Log(0, summary);
}
