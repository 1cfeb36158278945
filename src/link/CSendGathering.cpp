#include "link/CSendGathering.h"

namespace {

constexpr size_t kBusyWindowBytes =
    CSendGathering::kBusyBytesPerSecond * CSendGathering::kWindow.count() / 1000;

}  // namespace

bool CSendGathering::AfterSend(size_t bytes, Clock::time_point now) {
    if (!m_started) {
        m_started = true;
        m_windowStart = now;
    }
    m_windowBytes += bytes;
    const auto elapsed = now - m_windowStart;
    if (elapsed >= kWindow) {
        // A window that stood idle for long counts over its whole length: a
        // lone send after a quiet minute is no burst.
        const double seconds = std::chrono::duration<double>(elapsed).count();
        m_gather = static_cast<double>(m_windowBytes) / seconds >= kBusyBytesPerSecond;
        m_windowStart = now;
        m_windowBytes = 0;
    } else if (m_windowBytes >= kBusyWindowBytes) {
        m_gather = true;
    }
    return m_gather;
}
