/*
 * Drives one end of a box link for tests: it connects a loopback TCP socket or opens a serial
 * device in raw mode, sends bytes, and reads back whole lines or everything up to the far side's
 * close. Fill appends at most one read to m_buffer; ReadLine and ReadUntilClosed consume that
 * buffer, so bytes past a returned line wait for the next call. m_closed marks the end of the
 * stream and is reset only by Close, which both openers call first.
 */
#include "CLineClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>

using namespace std::chrono;

bool CLineClient::ConnectTcp(int port, int receiveBuffer) {
    Close();
    CFileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.IsOpen() && receiveBuffer > 0)
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (!fd.IsOpen() ||
        ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    m_fd = std::move(fd);
    return true;
}

bool CLineClient::OpenSerial(const std::string& devicePath) {
    Close();
    CFileDescriptor fd(::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios settings{};
    if (!fd.IsOpen() || ::tcgetattr(fd.Get(), &settings) != 0) return false;
    ::cfmakeraw(&settings);
    if (::tcsetattr(fd.Get(), TCSANOW, &settings) != 0) return false;
    m_fd = std::move(fd);
    return true;
}

void CLineClient::Close() {
    m_fd.Close();
    m_buffer.clear();
    // Clearing the flag lets Fill read again on the next link.
    m_closed = false;
}

bool CLineClient::Send(const std::string& bytes) {
    int error = 0;
    return m_fd.IsOpen() && WriteAll(m_fd.Get(), bytes, error);
}

bool CLineClient::Fill(milliseconds timeout) {
    if (m_closed || !m_fd.IsOpen()) return false;
    pollfd ready{m_fd.Get(), POLLIN, 0};
    // A timeout or poll failure does not mark the stream closed, so a later call can still read.
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::read(m_fd.Get(), chunk, sizeof chunk);
    // A read of 0 means the far side closed.
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_buffer.append(chunk, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> CLineClient::ReadLine(milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        const auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            // Only a "\r" just before the "\n" is dropped.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        // The remaining time shrinks each round, so several partial reads together stay within the
        // one timeout.
        if (left.count() <= 0 || !Fill(left)) return std::nullopt;
    }
}

bool CLineClient::ReadUntilClosed(std::string& bytes, milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    while (!m_closed) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) break;
        // A false result from a timeout just loops back to the deadline check.
        Fill(left);
    }
    // Whatever is buffered is handed over even when the deadline came first.
    bytes = std::move(m_buffer);
    m_buffer.clear();
    return m_closed;
}
