/*
 * Resolves a host to its first IPv4 address and opens a non-blocking listener on loopback. The two
 * functions share no state and can be called in either order.
 */
#include "base/Ipv4Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

bool ResolveIpv4(const std::string& host, sockaddr_in& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    // The hints allow only AF_INET, so the first result's address is a sockaddr_in. Copying that
    // size takes all of it, with port 0 included.
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    return true;
}

CFileDescriptor ListenOnLoopback(int port, int& boundPort, std::string& error) {
    CFileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.IsOpen()) {
        error = std::string("socket: ") + std::strerror(errno);
        return fd;
    }
    // Reopening on the same port must not wait for old connections' TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Get(), 4) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        return CFileDescriptor();
    }
    // With port 0, bind picks a free port. getsockname reads the port actually given back into
    // `address`, so `boundPort` is the real port either way.
    socklen_t length = sizeof address;
    ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    boundPort = ntohs(address.sin_port);
    return fd;
}
