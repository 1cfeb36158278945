#include "link/CDirectLink.h"

#include "base/CHost.h"
#include "base/CLog.h"
#include "base/Ipv4Socket.h"
#include "link/CSendGathering.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A pause of 0 s between attempts would turn a refused connection into a
// loop that floods the window thread with state changes.
constexpr int kMinReconnectSeconds = 1;
// Keeps the pause's arithmetic far from overflow whatever the setting says.
constexpr int kMaxReconnectSeconds = 24 * 3600;
// After a send in a burst (CSendGathering), commands are left to gather this
// long, so that the burst leaves in a few large writes rather than one
// wake-up and one write each.
constexpr auto kGatherPause = std::chrono::milliseconds(1);

// The system's description of `error` ("Connection refused", "Network is
// unreachable"...), safe on the link thread.
std::string ErrorText(int error) {
    const char* text = ::strerrordesc_np(error);
    return text ? text : "error " + std::to_string(error);
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Empties the wake-up counter so that the next poll() blocks again.
void DrainWake(int fd) {
    uint64_t count = 0;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace

CDirectLink::CDirectLink(CHost& host, CLog& log)
    : m_host(host), m_log(log), m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CDirectLink::~CDirectLink() { Stop(); }

void CDirectLink::Start(const std::string& host, int port, int reconnectSeconds) {
    if (m_running.load()) return;
    // A thread that ended by itself (connection lost) is gone or about to be.
    if (m_thread.joinable()) m_thread.join();
    if (!m_wake.IsOpen()) m_wake = CFileDescriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!m_wake.IsOpen()) {
        // Without it a stop could not interrupt the waits of the link thread.
        m_log.Log(0,
                  "## Direct connection to Pelorus-Pro: no wake-up descriptor, link not started");
        return;
    }
    DrainWake(m_wake.Get());
    m_stopRequested.store(false);
    m_running.store(true);
    m_thread = std::thread(&CDirectLink::Run, this, host, port, reconnectSeconds);
}

void CDirectLink::Stop() {
    if (m_thread.joinable()) {
        m_stopRequested.store(true);
        Wake();
        m_thread.join();
    }
    m_stopRequested.store(false);
    m_running.store(false);
    m_connected.store(false);
}

bool CDirectLink::Send(std::string_view command) {
    {
        const std::lock_guard lock(m_outMutex);
        if (!m_connected.load()) return false;
        m_out.append(command);
        m_out += "\r\n";
    }
    if (m_writerIdle.exchange(false)) Wake();
    return true;
}

std::vector<CAnswerBatch> CDirectLink::TakeAnswers() {
    std::vector<CAnswerBatch> batches = m_answers.Take();
    size_t lines = 0;
    for (const CAnswerBatch& batch : batches) lines += batch.size();
    // The link thread stopped reading while the queue was full.
    if (m_pendingAnswers.fetch_sub(lines) >= kMaxPendingAnswers) Wake();
    return batches;
}

void CDirectLink::Wake() {
    const uint64_t one = 1;
    while (::write(m_wake.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void CDirectLink::PostState(EState state) {
    m_lifetime.Post(m_host, [this, state] {
        if (m_stateHandler) m_stateHandler(state);
    });
}

void CDirectLink::Run(std::string host, int port, int reconnectSeconds) {
    // The operator learns why the link does not come up, once per reason
    // rather than at every retry.
    std::string reportedFailure;
    while (!m_stopRequested.load()) {
        PostState(EState::AttemptBegins);
        std::string failure;
        CFileDescriptor socket = Connect(host, port, failure);
        if (!socket.IsOpen()) {
            // Stopped while trying: the thread ends without a report.
            if (m_stopRequested.load()) break;
            if (failure != reportedFailure) {
                reportedFailure = failure;
                m_log.Log(0, "## Direct connection to Pelorus-Pro at " + host + ":" +
                                 std::to_string(port) + " failed: " + failure +
                                 "; retrying every " +
                                 std::to_string(std::clamp(reconnectSeconds, kMinReconnectSeconds,
                                                           kMaxReconnectSeconds)) +
                                 " s");
            }
            PostState(EState::Ended);
            if (!WaitBeforeRetry(reconnectSeconds)) break;
            continue;
        }
        m_partial.clear();
        m_skippingRest = false;
        m_sending.clear();
        m_sendOffset = 0;
        {
            // Nothing from an earlier connection is sent on this one.
            const std::lock_guard lock(m_outMutex);
            m_out.clear();
            m_held.clear();
            m_heldCount = 0;
            m_behind.store(0);
            m_connected.store(true);
        }
        PostState(EState::Connected);
        Serve(socket.Get());
        socket.Close();
        {
            // Under the queue's lock, so that no command is queued after the
            // clear for a connection that no longer exists.
            const std::lock_guard lock(m_outMutex);
            m_connected.store(false);
        }
        ReportUnsent();
        {
            const std::lock_guard lock(m_outMutex);
            m_out.clear();
            m_held.clear();
            m_heldCount = 0;
            m_behind.store(0);
        }
        // Cleared before the report, so that its handler sees a link that
        // ended rather than one still trying.
        m_running.store(false);
        PostState(EState::Ended);
        return;
    }
    m_running.store(false);
}

CFileDescriptor CDirectLink::Connect(const std::string& host, int port, std::string& failure) {
    sockaddr_in address{};
    if (port <= 0 || port > 65535) {
        failure = "invalid port";
        return {};
    }
    if (!ResolveIpv4(host, address)) {
        failure = "host not found";
        return {};
    }
    address.sin_port = htons(static_cast<uint16_t>(port));

    CFileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.IsOpen()) {
        failure = ErrorText(errno);
        return {};
    }
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Refused at once (or any other immediate error): a failed attempt,
        // never a connection that would then be reported as lost.
        if (errno != EINPROGRESS) {
            failure = ErrorText(errno);
            return {};
        }
        const Clock::time_point deadline =
            Clock::now() + std::chrono::seconds(kConnectTimeoutSeconds);
        for (;;) {
            pollfd fds[2] = {{socket.Get(), POLLOUT, 0}, {m_wake.Get(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, MillisecondsUntil(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                ::shutdown(socket.Get(), SHUT_WR);
                failure = "no answer within " + std::to_string(kConnectTimeoutSeconds) + " s";
                return {};
            }
            if (fds[1].revents & POLLIN) {
                DrainWake(m_wake.Get());
                if (m_stopRequested.load()) return {};
            }
            if (fds[0].revents != 0) break;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error != 0) {
            failure = ErrorText(error);
            return {};
        }
    }
    // Commands are gathered in the queue already; each send should leave at once.
    const int on = 1;
    setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

bool CDirectLink::WaitBeforeRetry(int reconnectSeconds) {
    const int seconds = std::clamp(reconnectSeconds, kMinReconnectSeconds, kMaxReconnectSeconds);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!m_stopRequested.load()) {
        const int left = MillisecondsUntil(deadline);
        if (left == 0) return true;
        pollfd wake{m_wake.Get(), POLLIN, 0};
        if (::poll(&wake, 1, left) > 0) DrainWake(m_wake.Get());
    }
    return false;
}

void CDirectLink::Serve(int socket) {
    CSendGathering gathering;
    while (!m_stopRequested.load()) {
        const bool answersFull = m_pendingAnswers.load() >= kMaxPendingAnswers;
        // Held-back detections go on as soon as the queue has room for them.
        const bool readBackWaits = !ReadBack();
        bool outPending = !m_sending.empty();
        if (!outPending) {
            // Idle first, then look: a command queued after the look finds
            // the flag set and wakes the thread.
            m_writerIdle.store(true);
            const std::lock_guard lock(m_outMutex);
            outPending = !m_out.empty();
        }
        if (outPending) m_writerIdle.store(false);
        const short events =
            static_cast<short>((answersFull ? 0 : POLLIN) | (outPending ? POLLOUT : 0));
        pollfd fds[2] = {{socket, events, 0}, {m_wake.Get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, readBackWaits ? kReadBackRetryMs : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents & POLLIN) DrainWake(m_wake.Get());
        if (m_stopRequested.load()) return;
        // A hang-up or error is reported even while reading is paused; the
        // read then finds the end of the connection.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadAnswers(socket)) return;
        if (fds[0].revents & POLLOUT) {
            size_t sent = 0;
            if (!SendQueued(socket, sent)) return;
            if (gathering.AfterSend(sent, Clock::now())) std::this_thread::sleep_for(kGatherPause);
        }
    }
}

bool CDirectLink::ReadAnswers(int socket) {
    m_readBuffer.resize(kReadChunkBytes);
    const ssize_t n = ::recv(socket, m_readBuffer.data(), m_readBuffer.size(), 0);
    if (n > 0) {
        CollectAnswers(m_readBuffer.data(), static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
}

void CDirectLink::CollectAnswers(const char* data, size_t size) {
    CAnswerBatch lines;
    const char* end = data + size;
    while (data < end) {
        const char* feed = static_cast<const char*>(std::memchr(data, '\n', end - data));
        const char* stop = feed ? feed : end;
        const size_t whole = static_cast<size_t>(stop - data);
        if (feed && m_partial.empty() && whole <= kMaxAnswerLength) {
            // A whole line in this read, as most are: it goes to the batch
            // with no stop in the line being received.
            if (whole > 0) lines.Append(std::string_view(data, whole));
            data = feed + 1;
            continue;
        }
        if (!m_skippingRest) {
            const size_t room = kMaxAnswerLength - m_partial.size();
            const size_t length = static_cast<size_t>(stop - data);
            m_partial.append(data, std::min(room, length));
            if (length > room) {
                m_skippingRest = true;
                char text[64];
                std::snprintf(text, sizeof text, "## Answer longer than %d bytes cut",
                              static_cast<int>(kMaxAnswerLength));
                m_log.Log(0, text);
            }
        }
        if (!feed) break;
        if (!m_partial.empty()) lines.Append(m_partial);
        m_partial.clear();
        m_skippingRest = false;
        data = feed + 1;
    }
    if (lines.empty()) return;
    // Counted first: the window thread takes them off the count only once
    // they are in the queue.
    m_pendingAnswers.fetch_add(lines.size());
    m_answers.Push(std::move(lines));
}

bool CDirectLink::SendQueued(int socket, size_t& sent) {
    if (m_sending.empty()) {
        const std::lock_guard lock(m_outMutex);
        m_sending.swap(m_out);
        m_sendOffset = 0;
    }
    while (m_sendOffset < m_sending.size()) {
        const ssize_t n = ::send(socket, m_sending.data() + m_sendOffset,
                                 m_sending.size() - m_sendOffset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        m_sendOffset += static_cast<size_t>(n);
        sent += static_cast<size_t>(n);
    }
    m_sending.clear();
    m_sendOffset = 0;
    return true;
}
