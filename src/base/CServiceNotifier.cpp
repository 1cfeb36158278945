#include "base/CServiceNotifier.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>

CSystemdNotifier::CSystemdNotifier() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    m_listening = socket && *socket;
    uint64_t usec = 0;
    // The environment is kept: a program the console starts is no service.
    if (sd_watchdog_enabled(0, &usec) > 0) m_watchdog = std::chrono::microseconds(usec);
}

void CSystemdNotifier::Notify(const std::string& state) {
    if (!m_listening) return;
    // A manager gone away is no fault of the acquisition: the result is
    // left unchecked on purpose.
    sd_notify(0, state.c_str());
}
