#pragma once

#include "base/CFileDescriptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// A loopback port of the test's own on which nothing listens: bound and held
// without listening, so every connection to it is refused and no other
// program can take it for as long as the object lives.
class CClosedPort final {
public:
    CClosedPort() : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }

    // 0 when no port could be had.
    int Port() const { return m_port; }

private:
    CFileDescriptor m_socket;
    int m_port = 0;
};
