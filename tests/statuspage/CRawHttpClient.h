#pragma once

#include "base/CFileDescriptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

// A client that writes exactly the bytes a test gives, as slowly or as
// wrongly as it likes, and reads what comes back: the status page's hostile
// and slow clients. `source` picks the loopback address the connection comes
// from (all of 127.0.0.0/8 is local), so a test can play several machines.
class CRawHttpClient final {
public:
    CRawHttpClient(int port, const char* source = "127.0.0.1") {
        m_fd = CFileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source, &local.sin_addr);
        bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected =
            connect(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    bool IsConnected() const { return m_connected; }

    // False once the server has closed or reset the connection.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = send(m_fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    // True once the server has closed or reset the connection; what it sent
    // before is read and dropped.
    bool IsClosedByServer() {
        char buffer[4096];
        for (;;) {
            const ssize_t count = recv(m_fd.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0) continue;
            return count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

    // Everything the server sends until it closes the connection, or until
    // `timeout` passes; `closed` tells which.
    std::string ReadUntilClosed(std::chrono::milliseconds timeout, bool& closed) {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        closed = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return received;
            pollfd fd{m_fd.Get(), POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t count = recv(m_fd.Get(), buffer, sizeof buffer, 0);
            if (count <= 0) {
                closed = true;
                return received;
            }
            received.append(buffer, static_cast<size_t>(count));
        }
    }

    // The status line and headers of one answer, read until its blank line.
    std::string ReadHead(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (received.find("\r\n\r\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{m_fd.Get(), POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
            char byte;
            if (recv(m_fd.Get(), &byte, 1, 0) <= 0) break;
            received += byte;
        }
        return received;
    }

private:
    CFileDescriptor m_fd;
    bool m_connected = false;
};
