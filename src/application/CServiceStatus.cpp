/*
 * Tells the service manager about the program's life through one notifier. Ready sends READY=1
 * once, each window tick then sends a watchdog and a rate-limited STATUS line, and Stopping ends
 * both. ServiceStatusText builds the STATUS text from the detection count and the box states.
 */
#include "application/CServiceStatus.h"

void CServiceStatus::Ready(const std::string& status, Clock::time_point now) {
    // Only one Ready counts, and none after Stopping. Both times are set to `now` here, so Tick's
    // first watchdog and first status both wait from readiness.
    if (m_ready || m_stopping) return;
    m_ready = true;
    m_statusSent = status;
    m_statusSentAt = now;
    m_watchdogSentAt = now;
    m_notifier.Notify("READY=1\nSTATUS=" + status);
}

void CServiceStatus::Tick(const std::string& status, Clock::time_point now) {
    if (!m_ready || m_stopping) return;
    // A quarter of the time-out: the tick's own lateness and the manager's
    // reading of its socket must never add up to a missed watchdog.
    const auto timeout = m_notifier.WatchdogTimeout();
    // For example, a 20 s time-out gives a watchdog at most every 5 s. A time-out of zero or less
    // sends none.
    if (timeout.count() > 0 && now - m_watchdogSentAt >= timeout / 4) {
        m_watchdogSentAt = now;
        m_notifier.Notify("WATCHDOG=1");
    }
    // Changes that come sooner wait for the first tick after the period ends, and only the status
    // of that tick is sent. With a change 0.3 s after the last send, nothing goes out until 1 s
    // has passed.
    if (status != m_statusSent && now - m_statusSentAt >= kStatusPeriod) {
        m_statusSent = status;
        m_statusSentAt = now;
        m_notifier.Notify("STATUS=" + status);
    }
}

void CServiceStatus::Stopping() {
    if (m_stopping) return;
    m_stopping = true;
    m_notifier.Notify("STOPPING=1");
}

std::string ServiceStatusText(const std::string& countLabel,
                              std::span<const CMainView::EBoxState> states) {
    using EBoxState = CMainView::EBoxState;
    std::string text = countLabel;
    const char* separator = "; ";
    for (size_t i = 0; i < states.size(); ++i) {
        const char* state = nullptr;
        // Undefined slots are skipped, but numbering keeps the slot index: {Connected, Undefined,
        // NotConnected} gives "label; box 1 connected, box 3 not connected".
        switch (states[i]) {
            case EBoxState::Undefined:
                continue;
            case EBoxState::NotConnected:
                state = "not connected";
                break;
            case EBoxState::Reconnecting:
                state = "reconnecting";
                break;
            case EBoxState::Connected:
                state = "connected";
                break;
        }
        text += separator;
        text += "box " + std::to_string(i + 1) + " " + state;
        separator = ", ";
    }
    return text;
}
