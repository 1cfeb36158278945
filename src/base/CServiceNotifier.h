#pragma once

#include <chrono>
#include <string>

// What the service manager that started the program is told of its state:
// systemd's notification protocol ("READY=1", "STATUS=...", "STOPPING=1",
// "WATCHDOG=1"). Started any other way, nobody listens and nothing is sent.
class CServiceNotifier {
public:
    virtual ~CServiceNotifier() = default;

    // Whether a service manager listens; when not, Notify() does nothing.
    virtual bool IsListening() const = 0;
    // Sends `state`: one or more "NAME=value" lines.
    virtual void Notify(const std::string& state) = 0;
    // The watchdog's time-out the manager set for this process; zero when it
    // watches nothing.
    virtual std::chrono::microseconds WatchdogTimeout() const = 0;
};

// The notifier of systemd, through libsystemd's sd_notify(): the socket named
// by $NOTIFY_SOCKET, the time-out by $WATCHDOG_USEC (and $WATCHDOG_PID).
// Read once, at construction. Any thread.
class CSystemdNotifier final : public CServiceNotifier {
public:
    CSystemdNotifier();

    bool IsListening() const override { return m_listening; }
    void Notify(const std::string& state) override;
    std::chrono::microseconds WatchdogTimeout() const override { return m_watchdog; }

private:
    bool m_listening = false;
    std::chrono::microseconds m_watchdog{0};
};
