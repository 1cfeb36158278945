#pragma once

// The far ends of the two box transports for tests: a loopback TCP listener
// and the master side of a pseudo-terminal, each standing for the box.

#include "base/CFileDescriptor.h"
#include "base/CLog.h"
#include "base/CSettings.h"
#include "boxes/CComBox.h"
#include "boxes/CSerialComBox.h"
#include "boxes/CTcpComBox.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

namespace transport_test {

using namespace std::chrono_literals;

// How long a test waits for something that should happen at once.
constexpr int kPatienceMs = 5000;

// Waits until `fd` is ready for `events`, at most kPatienceMs.
inline bool WaitReady(int fd, short events) {
    pollfd link{fd, events, 0};
    return ::poll(&link, 1, kPatienceMs) > 0;
}

// Writes all of `bytes` to a non-blocking descriptor; false when the other
// side takes nothing for kPatienceMs.
inline bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    auto progress = std::chrono::steady_clock::now();
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            progress = std::chrono::steady_clock::now();
        } else if (n < 0 && errno == EAGAIN) {
            if (std::chrono::steady_clock::now() - progress >
                std::chrono::milliseconds(kPatienceMs))
                return false;
            // Short waits: the master side of a pseudo-terminal is not always
            // woken when room comes back.
            pollfd link{fd, POLLOUT, 0};
            ::poll(&link, 1, 10);
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

// Reads exactly `count` bytes from a non-blocking descriptor, or what came
// before the other side went quiet.
inline std::string ReceiveBytes(int fd, size_t count) {
    std::string got;
    char chunk[65536];
    while (got.size() < count && WaitReady(fd, POLLIN)) {
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, count - got.size()));
        if (n > 0)
            got.append(chunk, static_cast<size_t>(n));
        else if (!(n < 0 && (errno == EAGAIN || errno == EINTR)))
            break;
    }
    return got;
}

// The box end of a TCP link: listens on a free loopback port and accepts the
// transport's connection.
class CTcpPeer {
public:
    static constexpr bool kIsSerial = false;

    CTcpPeer() : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listener.Get(), 4) != 0 ||
            ::getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "loopback listener: " << std::strerror(errno);
        m_port = ntohs(address.sin_port);
    }

    std::unique_ptr<CComBox> MakeTransport(CLog& log, const CSettings& settings) const {
        return std::make_unique<CTcpComBox>(log, settings);
    }

    // Opens `box` on this peer and takes the connection.
    bool Connect(CComBox& box, std::string& error) {
        if (!box.Open("31", "127.0.0.1", m_port, error)) return false;
        if (!WaitReady(m_listener.Get(), POLLIN)) return false;
        m_link = CFileDescriptor(
            ::accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        return m_link.IsOpen();
    }

    bool Send(const std::string& bytes) { return SendAll(m_link.Get(), bytes); }
    std::string Receive(size_t count) { return ReceiveBytes(m_link.Get(), count); }

    // The box goes away. With `reset` it drops the connection at once (RST),
    // so that the transport's next writes fail.
    void Hang(bool reset) {
        if (reset) {
            const linger abort{1, 0};
            ::setsockopt(m_link.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        m_link.Close();
    }

    int Port() const { return m_port; }

private:
    CFileDescriptor m_listener;
    CFileDescriptor m_link;
    int m_port = 0;
};

// The box end of a serial line: the master side of a pseudo-terminal whose
// slave path the transport opens as its port name.
class CPtyPeer {
public:
    static constexpr bool kIsSerial = true;

    CPtyPeer() : m_master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        if (!m_master.IsOpen() || ::grantpt(m_master.Get()) != 0 ||
            ::unlockpt(m_master.Get()) != 0) {
            ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
            return;
        }
        char path[256] = {};
        if (::ptsname_r(m_master.Get(), path, sizeof path) != 0)
            ADD_FAILURE() << "ptsname: " << std::strerror(errno);
        m_slavePath = path;
    }

    std::unique_ptr<CComBox> MakeTransport(CLog& log, const CSettings& settings) const {
        return std::make_unique<CSerialComBox>(log, settings);
    }

    bool Connect(CComBox& box, std::string& error) { return box.Open("31", m_slavePath, 0, error); }

    bool Send(const std::string& bytes) { return SendAll(m_master.Get(), bytes); }
    std::string Receive(size_t count) { return ReceiveBytes(m_master.Get(), count); }
    // The line goes dead: the slave side reads end of file or an error and
    // its writes fail.
    void Hang(bool /*reset*/) { m_master.Close(); }

    int Master() const { return m_master.Get(); }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    CFileDescriptor m_master;
    std::string m_slavePath;
};

// A log writing to a file of its own, for the transport's log lines.
class CTestLog {
public:
    CTestLog() : m_log(m_dir.File("Tarvex.log"), [] { return std::chrono::system_clock::now(); }) {}

    CLog& Log() { return m_log; }
    std::string Text() const { return ReadWholeFile(m_log.FilePath()); }
    // How often `text` occurs in the log.
    int Count(const std::string& text) const {
        const std::string all = Text();
        int count = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }

private:
    CTempDir m_dir;
    CLog m_log;
};

// Both transports, for the suites that hold for either.
using Peers = ::testing::Types<CTcpPeer, CPtyPeer>;

struct PeerNames {
    template <typename TPeer>
    static std::string GetName(int) {
        return TPeer::kIsSerial ? "Serial" : "Tcp";
    }
};

}  // namespace transport_test
