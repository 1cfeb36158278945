#pragma once

#include <chrono>
#include <string>
#include <vector>

// A service manager's end of the notification protocol, as a test plays it:
// a datagram socket bound at a path, which the program under test is given as
// NOTIFY_SOCKET, and the messages it received, in order.
class CNotifySocket {
public:
    explicit CNotifySocket(const std::string& path);
    ~CNotifySocket();
    CNotifySocket(const CNotifySocket&) = delete;
    CNotifySocket& operator=(const CNotifySocket&) = delete;

    const std::string& Path() const { return m_path; }
    // "NOTIFY_SOCKET=<path>".
    std::string Environment() const { return "NOTIFY_SOCKET=" + m_path; }
    // Receives until a message holding a line that begins with `start`
    // arrives (looking at those received already first); false after
    // `timeout`.
    bool WaitForLine(const std::string& start,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return WaitForCount(start, 1, timeout);
    }
    // Receives until `count` messages hold such a line; false after `timeout`.
    bool WaitForCount(const std::string& start, int count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Every message received so far.
    const std::vector<std::string>& Messages() const { return m_messages; }
    // How many of the messages hold a line that begins with `start`.
    int Count(const std::string& start) const;
    // The index of the first message from `from` on that holds a line
    // beginning with `start`, or -1.
    int Find(const std::string& start, size_t from = 0) const;

private:
    static bool Holds(const std::string& message, const std::string& start);

    std::string m_path;
    int m_fd = -1;
    std::vector<std::string> m_messages;
};
