#include "CRaceSimulatorImpl.h"

#include "base/Ipv4Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace std::chrono;

namespace {

// Big reads: a fast client sends tens of thousands of commands between two
// turns of the loop.
constexpr size_t kChunk = 256 * 1024;
// Reads per turn before the answers so far go out.
constexpr int kReadsPerTurn = 8;
// A client that sends garbage without line ends must not grow us without end.
constexpr size_t kMaxInputLine = 64 * 1024;
// Answers a client does not read are kept up to this much, the oldest dropped.
constexpr size_t kMaxPendingOutput = 16 * 1024 * 1024;
// Sent output is cut from the buffer's head once it is this large.
constexpr size_t kCompactAbove = 1024 * 1024;
// Split answers: the pause between two bytes, long enough for each byte to
// leave in its own segment.
constexpr auto kSplitPause = milliseconds(1);

}  // namespace

bool CRaceSimulator::CImpl::OpenListener(std::string& error) {
    int port = 0;
    m_listener = ListenOnLoopback(m_options.port, port, error);
    if (m_listener.IsOpen()) m_port = port;
    return m_listener.IsOpen();
}

void CRaceSimulator::CImpl::Accept() {
    CFileDescriptor fd(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.IsOpen()) return;
    // Answers are awaited one by one by a slow client, and split answers must
    // leave byte by byte: nothing may wait for more to send.
    const int on = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_link = std::move(fd);
    m_input.clear();
    m_out.clear();
    m_outWritten = 0;
    ++m_connectionCount;
    m_connected = true;
}

void CRaceSimulator::CImpl::EndSession() {
    if (!HasLink()) return;
    m_link.Close();
    m_input.clear();
    m_out.clear();
    m_outWritten = 0;
    m_connected = false;
}

void CRaceSimulator::CImpl::TakeRequests() {
    uint64_t serial = 0;
    bool drop = false;
    std::string raw;
    {
        std::lock_guard lock(m_mutex);
        serial = m_serving.LatestRequest();
        drop = std::exchange(m_dropRequested, false);
        // Raw bytes wait for a connection to carry them.
        if (HasLink()) raw.swap(m_pendingRaw);
    }
    if (!raw.empty()) {
        m_out += raw;
        BoundOutput();
    }
    if (drop && HasLink()) {
        // What is already answered goes out first, as far as the socket takes it.
        if (!m_split) WriteSome();
        EndSession();
    }
    m_serving.Served(serial);
}

int CRaceSimulator::CImpl::ResumeReadingIfDue() {
    std::lock_guard lock(m_mutex);
    if (m_resumeReadingAt == steady_clock::time_point::max()) return 1000;
    const auto now = steady_clock::now();
    if (now >= m_resumeReadingAt) {
        m_resumeReadingAt = steady_clock::time_point::max();
        m_reading = true;
        return 1000;
    }
    const auto left = duration_cast<milliseconds>(m_resumeReadingAt - now).count() + 1;
    return static_cast<int>(std::min<int64_t>(left, 1000));
}

void CRaceSimulator::CImpl::Run() {
    while (!m_serving.StopRequested()) {
        TakeRequests();
        int timeout = ResumeReadingIfDue();
        if (HasLink() && Pending() > 0) {
            WriteSome();
            if (HasLink() && m_split && Pending() > 0) {
                const auto left = duration_cast<milliseconds>(m_nextByteAt - steady_clock::now());
                timeout = std::min(
                    timeout, static_cast<int>(std::clamp<int64_t>(left.count() + 1, 0, 1000)));
            }
        }

        pollfd fds[2];
        nfds_t count = 0;
        fds[count++] = {m_serving.WakeDescriptor(), POLLIN, 0};
        int listenerIndex = -1;
        int linkIndex = -1;
        if (HasLink()) {
            linkIndex = static_cast<int>(count);
            short events = m_reading ? POLLIN : 0;
            if (!m_split && Pending() > 0) events |= POLLOUT;
            fds[count++] = {m_link.Get(), events, 0};
        } else if (m_listener.IsOpen()) {
            listenerIndex = static_cast<int>(count);
            fds[count++] = {m_listener.Get(), POLLIN, 0};
        }
        if (::poll(fds, count, timeout) < 0) continue;

        if (fds[0].revents & POLLIN) m_serving.DrainWake();
        if (listenerIndex >= 0 && (fds[listenerIndex].revents & POLLIN)) Accept();
        if (linkIndex >= 0) {
            const short revents = fds[linkIndex].revents;
            if (m_reading && (revents & (POLLIN | POLLERR | POLLHUP))) {
                ReadCommands();
            } else if (revents & (POLLERR | POLLHUP)) {
                EndSession();
            }
        }
    }
    EndSession();
    m_serving.ServedAll();
}

void CRaceSimulator::CImpl::ReadCommands() {
    if (m_chunk.size() < kChunk) m_chunk.resize(kChunk);
    std::vector<std::string> recorded;
    for (int turn = 0; turn < kReadsPerTurn && m_reading; ++turn) {
        const ssize_t n = ::recv(m_link.Get(), m_chunk.data(), m_chunk.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            // 0: the client closed; anything else: the connection is gone.
            EndSession();
            return;
        }
        m_input.append(m_chunk.data(), static_cast<size_t>(n));

        const bool record = m_record;
        int64_t commands = 0;
        int64_t malformed = 0;
        const std::string_view input(m_input);
        size_t begin = 0;
        for (size_t end; (end = input.find('\n', begin)) != std::string_view::npos;
             begin = end + 1) {
            std::string_view line = input.substr(begin, end - begin);
            ++commands;
            if (!HandleLine(line)) ++malformed;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (record) recorded.emplace_back(line);
            if (m_recordFile.IsOpen()) m_recordBuffer.append(line).append(1, '\n');
        }
        m_input.erase(0, begin);
        // In the file before any of these lines is answered.
        WriteRecord();
        if (m_input.size() > kMaxInputLine) {
            // Counted as one command that was not well formed, never answered.
            m_input.clear();
            ++commands;
            ++malformed;
        }
        BoundOutput();
        // Counted before the answers leave, so that a client holding an
        // answer sees its command counted, and after the bound was kept, so
        // that whoever sees the count sees the answers dropped for it.
        if (!recorded.empty()) {
            std::lock_guard lock(m_mutex);
            for (auto& line : recorded) m_commands.push_back(std::move(line));
            recorded.clear();
        }
        m_commandCount += commands;
        m_malformedCount += malformed;
        WriteSome();
        if (!HasLink()) return;
    }
}

void CRaceSimulator::CImpl::WriteRecord() {
    if (m_recordBuffer.empty()) return;
    int error = 0;
    if (!WriteAll(m_recordFile.Get(), m_recordBuffer, error)) {
        // Whoever reads the file must know it is short: once is enough.
        std::fprintf(stderr, "racesim: cannot write the record file: %s\n", std::strerror(error));
        m_recordFile.Close();
    }
    m_recordBuffer.clear();
}

void CRaceSimulator::CImpl::WriteSome() {
    while (HasLink() && Pending() > 0) {
        const auto now = steady_clock::now();
        if (m_split && now < m_nextByteAt) return;
        const size_t size = m_split ? 1 : Pending();
        const ssize_t n = ::send(m_link.Get(), m_out.data() + m_outWritten, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            EndSession();
            return;
        }
        m_outWritten += static_cast<size_t>(n);
        if (m_split) m_nextByteAt = now + kSplitPause;
    }
    if (m_outWritten == m_out.size()) {
        m_out.clear();
        m_outWritten = 0;
    } else if (m_outWritten > kCompactAbove && m_outWritten > m_out.size() / 2) {
        m_out.erase(0, m_outWritten);
        m_outWritten = 0;
    }
}

void CRaceSimulator::CImpl::BoundOutput() {
    if (Pending() <= kMaxPendingOutput) return;
    // An answer already begun on the wire must end whole; drop from the next.
    size_t from = m_outWritten;
    if (from > 0 && m_out[from - 1] != '\n') {
        const auto end = m_out.find('\n', from);
        if (end == std::string::npos) return;
        from = end + 1;
    }
    const size_t excess = Pending() - kMaxPendingOutput;
    auto to = m_out.find('\n', std::min(from + excess, m_out.size()) - 1);
    to = to == std::string::npos ? m_out.size() : to + 1;
    if (to <= from) return;
    m_droppedAnswers += std::count(m_out.begin() + static_cast<ptrdiff_t>(from),
                                   m_out.begin() + static_cast<ptrdiff_t>(to), '\n');
    m_out.erase(from, to - from);
}
