#pragma once

#include "base/CMainView.h"
#include "base/CServiceNotifier.h"

#include <chrono>
#include <span>
#include <string>

// What the core tells the service manager, and when: READY=1 once start-up
// is done, the state in one STATUS= line whenever it changes (at most once
// per kStatusPeriod, so that a stream of detections is not a stream of
// messages), WATCHDOG=1 from the window thread's tick, so that a window
// thread that stands still is what the manager sees, and STOPPING=1 at exit.
// Window thread only.
class CServiceStatus final {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kStatusPeriod{1};

    explicit CServiceStatus(CServiceNotifier& notifier) : m_notifier(notifier) {}

    bool IsListening() const { return m_notifier.IsListening(); }
    // Start-up is done: READY=1 with the state of this moment.
    void Ready(const std::string& status, Clock::time_point now);
    // Every tick of the window thread: the watchdog when due, the state when
    // it changed and its period is over. Nothing before Ready() or after
    // Stopping().
    void Tick(const std::string& status, Clock::time_point now);
    // The orderly exit begins.
    void Stopping();

private:
    CServiceNotifier& m_notifier;
    bool m_ready = false;
    bool m_stopping = false;
    std::string m_statusSent;
    Clock::time_point m_statusSentAt;
    Clock::time_point m_watchdogSentAt;
};

// "3 detections recorded; box 1 connected, box 2 not connected": the count's
// label, then the state of every declared box, `states[i]` being box i + 1's.
std::string ServiceStatusText(const std::string& countLabel,
                              std::span<const CMainView::EBoxState> states);
