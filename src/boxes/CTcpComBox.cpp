/*
 * Connects to a box over IPv4 TCP: the host from the stored parameters is resolved, a non-blocking
 * socket starts connecting and, while the connect is pending, WaitConnected polls it until the
 * configured timeout. Connect closes any earlier channel first. Only a made connection goes to the
 * line channel, which does all later reading and writing. SetClosing(false) is called only on
 * success.
 */
#include "boxes/CTcpComBox.h"

#include "base/CSettings.h"
#include "base/Ipv4Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

// Longest connection wait taken from the settings, whatever they say.
constexpr int kMaxConnectionTimeoutSeconds = 3600;

// Waits until the pending connect of `fd` is made, for at most `seconds`.
bool WaitConnected(int fd, int seconds) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a poll cut short by EINTR retries only with the time that is
    // left.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd link{fd, POLLOUT, 0};
        // A deadline already past gives a zero timeout: poll checks once and returns at once.
        const int ready = ::poll(&link, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        int error = 0;
        socklen_t size = sizeof error;
        // POLLOUT only says the connect ended; SO_ERROR tells whether it succeeded.
        return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
}

}  // namespace

CTcpComBox::CTcpComBox(CLog& log, const CSettings& settings) : CComBox(log, settings) {
    SetParameters("31", "localhost", 10000);
}

bool CTcpComBox::Connect(std::string& error) {
    m_channel.Close();
    std::string detectorId, host;
    int port = 0;
    GetParameters(detectorId, host, port);

    sockaddr_in address{};
    if (!ResolveIpv4(host, address)) {
        error = "Error gethostbyname";
        return false;
    }
    // Only the low 16 bits of the port are used: 65616 becomes 80.
    address.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));

    CFileDescriptor link(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    bool connected = false;
    if (link.IsOpen()) {
        const int seconds =
            std::clamp(m_settings.GMacshaConnectionTimeout.load(), 0, kMaxConnectionTimeoutSeconds);
        if (::connect(link.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            connected = true;
        else if (errno == EINPROGRESS)
            connected = WaitConnected(link.Get(), seconds);
    }
    if (!connected) {
        if (link.IsOpen()) ::shutdown(link.Get(), SHUT_WR);
        error = "Unable to Connect";
        return false;
    }
    // The link stays non-blocking: every wait on it goes through the line
    // channel, which can be woken by Close().
    if (!m_channel.Attach(std::move(link), CLineChannel::EKind::Socket)) {
        error = "Unable to Connect";
        return false;
    }
    SetClosing(false);
    return true;
}
