/*
 * Binds a Unix datagram socket at a path and keeps each datagram it receives as one message. Only
 * WaitForCount receives; Count and Find look at the stored messages for one holding a line that
 * begins with a given text. The destructor closes the socket and removes its file.
 */
#include "support/CNotifySocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

CNotifySocket::CNotifySocket(const std::string& path) : m_path(path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating NUL must both fit in sun_path, hence >=.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot bind " + path);
}

CNotifySocket::~CNotifySocket() {
    if (m_fd >= 0) close(m_fd);
    ::unlink(m_path.c_str());
}

bool CNotifySocket::Holds(const std::string& message, const std::string& start) {
    // The <= bound also checks the text after the last newline. For "READY=1\nSTATUS=x" the lines
    // are "READY=1" and "STATUS=x", and a trailing newline adds an empty last line.
    for (size_t line = 0; line <= message.size();) {
        size_t end = message.find('\n', line);
        if (end == std::string::npos) end = message.size();
        // The length check keeps the comparison inside this line, so `start` cannot match across a
        // newline.
        if (end - line >= start.size() && message.compare(line, start.size(), start) == 0)
            return true;
        line = end + 1;
    }
    return false;
}

int CNotifySocket::Count(const std::string& start) const {
    int count = 0;
    for (const std::string& message : m_messages) count += Holds(message, start);
    return count;
}

int CNotifySocket::Find(const std::string& start, size_t from) const {
    for (size_t i = from; i < m_messages.size(); ++i)
        if (Holds(m_messages[i], start)) return static_cast<int>(i);
    return -1;
}

bool CNotifySocket::WaitForCount(const std::string& start, int count,
                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (Count(start) >= count) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd polled{m_fd, POLLIN, 0};
        // A poll timeout or interruption goes back round to check the count and the deadline
        // again.
        if (poll(&polled, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t size = recv(m_fd, buffer, sizeof buffer, 0);
        // A datagram longer than the buffer keeps only its first 4096 bytes; an empty one is
        // stored as an empty message.
        if (size >= 0) m_messages.emplace_back(buffer, static_cast<size_t>(size));
    }
}
