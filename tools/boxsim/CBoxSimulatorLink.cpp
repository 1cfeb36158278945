#include "CBoxSimulatorImpl.h"

#include "base/Ipv4Socket.h"
#include "base/Text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace std::chrono;

namespace {

// A client that sends garbage without line ends must not grow us without end.
constexpr size_t kMaxInputLine = 64 * 1024;
// How often a hung-up pseudo-terminal or a listener that could not be reopened
// is looked at again.
constexpr int kRecheckMs = 20;

int MillisecondsUntil(steady_clock::time_point when, steady_clock::time_point now) {
    if (when <= now) return 0;
    const auto ms = duration_cast<milliseconds>(when - now).count() + 1;
    return static_cast<int>(std::min<int64_t>(ms, 1000));
}

}  // namespace

bool CBoxSimulator::CImpl::OpenListener(std::string& error) {
    // Reopened on the port it had, when connections are refused for a while.
    int port = 0;
    m_listener = ListenOnLoopback(m_port != 0 ? m_port.load() : m_options.port, port, error);
    if (m_listener.IsOpen()) m_port = port;
    return m_listener.IsOpen();
}

bool CBoxSimulator::CImpl::OpenPseudoTerminal(std::string& error) {
    CFileDescriptor fd(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen() || ::grantpt(fd.Get()) != 0 || ::unlockpt(fd.Get()) != 0) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[256];
    if (::ptsname_r(fd.Get(), name, sizeof name) != 0) {
        error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    // Raw: no echo of what we send back to us, no CR/LF translation, no line
    // editing, so both sides see the bytes as a serial line carries them.
    termios settings{};
    if (::tcgetattr(fd.Get(), &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(fd.Get(), TCSANOW, &settings);
    }
    m_devicePath = name;
    m_link = std::move(fd);
    BeginSession();
    return true;
}

void CBoxSimulator::CImpl::BeginSession() {
    m_sessionOpen = true;
    m_input.clear();
    m_responses.clear();
    m_pushing = false;
    m_rateStart = steady_clock::now();
    m_rateLines = 0;
    ++m_connectionCount;
    m_connected = true;
}

void CBoxSimulator::CImpl::EndSession(EEnd end) {
    if (!HasLink()) return;
    // Lines that did not go out at all are sent on the next link; a line cut
    // in the middle is lost, as a detection in flight is when a cable goes.
    {
        const uint64_t written = m_outBase + m_outWritten;
        std::lock_guard lock(m_mutex);
        for (const CLineRecord& record : m_records) {
            if (record.streamIndex < 0 || record.start < written) continue;
            if (record.streamGeneration == m_streamGeneration)
                m_streamPosition = std::min(m_streamPosition, record.streamIndex);
            break;
        }
    }
    DiscardOutput();
    m_responses.clear();
    m_input.clear();
    m_pushing = false;
    m_sessionOpen = false;
    // What the last session left unread on either side of the pseudo-terminal
    // is stale. It goes now, not when the next session is noticed: by then the
    // next acquisition may already have sent its START, and flushing would
    // eat it. A drop of the box's own leaves what it wrote for the far side,
    // which still holds the device: on a serial line those bytes would be
    // down the wire already, and they were counted as sent.
    if (m_options.serial) {
        ::tcflush(m_link.Get(), end == EEnd::Dropped ? TCIFLUSH : TCIOFLUSH);
    } else {
        // A socket closed with bytes unread is reset, and the reset throws
        // away what the box wrote that the far side has not yet received:
        // lines counted as sent and kept in the box file. Read them first.
        if (end == EEnd::Dropped) DiscardUnreadInput();
        m_link.Close();
    }
    m_connected = false;
    m_stalled = false;
    FlushBoxFile();
}

void CBoxSimulator::CImpl::DiscardUnreadInput() {
    char buffer[4096];
    // Bounded: a far side that floods us still gets its link closed.
    for (int turn = 0; turn < 64; ++turn) {
        const ssize_t n = ::recv(m_link.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
    }
}

void CBoxSimulator::CImpl::TakeRequests() {
    uint64_t serial = 0;
    bool drop = false;
    std::deque<std::pair<std::string, bool>> sends;
    uint64_t generation = 0;
    uint64_t rateEpoch = 0;
    {
        std::lock_guard lock(m_mutex);
        serial = m_serving.LatestRequest();
        drop = std::exchange(m_dropRequested, false);
        generation = m_streamGeneration;
        rateEpoch = m_rateEpoch;
        if (HasLink()) sends.swap(m_pendingSends);
    }
    if (generation != m_seenGeneration || rateEpoch != m_seenRateEpoch) {
        m_seenGeneration = generation;
        m_seenRateEpoch = rateEpoch;
        m_rateStart = steady_clock::now();
        m_rateLines = 0;
    }
    for (auto& [bytes, isDetection] : sends) Append(bytes, isDetection, -1);
    if (!m_options.serial) {
        if (m_refuse && m_listener.IsOpen()) {
            m_listener.Close();
        } else if (!m_refuse && !m_listener.IsOpen()) {
            std::string ignored;  // retried at the next turn
            OpenListener(ignored);
        }
    }
    if (drop && HasLink()) {
        WriteSome();
        EndSession(EEnd::Dropped);
    }
    m_serving.Served(serial);
}

void CBoxSimulator::CImpl::Run() {
    while (!m_serving.StopRequested()) {
        // A pseudo-terminal reports a hang-up while nobody has the device
        // open; the next opening is a new link.
        if (m_options.serial && !m_sessionOpen) {
            pollfd probe{m_link.Get(), POLLIN, 0};
            if (::poll(&probe, 1, 0) >= 0 && !(probe.revents & POLLHUP)) BeginSession();
        }
        TakeRequests();
        auto now = steady_clock::now();
        auto deadline = now + seconds(1);
        if (HasLink()) {
            EmitDueResponses(now);
            if (!m_responses.empty()) deadline = std::min(deadline, m_responses.front().due);
            deadline = std::min(deadline, Generate(now));
            WriteSome();
            // All out and more to come: produce the next batch right away.
            if (HasLink() && m_moreToGenerate && m_outWritten == m_out.size()) deadline = now;
        }

        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {m_serving.WakeDescriptor(), POLLIN, 0};
        int listenerIndex = -1;
        int linkIndex = -1;
        if (HasLink()) {
            linkIndex = static_cast<int>(count);
            const short events = m_outWritten < m_out.size() ? POLLIN | POLLOUT : POLLIN;
            fds[count++] = {m_link.Get(), events, 0};
        } else if (!m_options.serial && m_listener.IsOpen()) {
            listenerIndex = static_cast<int>(count);
            fds[count++] = {m_listener.Get(), POLLIN, 0};
        }
        if ((m_options.serial && !m_sessionOpen) ||
            (!m_options.serial && !m_refuse && !m_listener.IsOpen()))
            deadline = std::min(deadline, now + milliseconds(kRecheckMs));
        now = steady_clock::now();
        if (::poll(fds, count, MillisecondsUntil(deadline, now)) < 0) continue;

        if (fds[0].revents & POLLIN) m_serving.DrainWake();
        if (listenerIndex >= 0 && (fds[listenerIndex].revents & POLLIN)) Accept();
        if (linkIndex >= 0 && HasLink()) {
            const short revents = fds[linkIndex].revents;
            if (revents & (POLLIN | POLLERR)) {
                ReadCommands();
            } else if (revents & POLLHUP) {
                EndSession();
            }
        }
    }
    EndSession();
    FlushBoxFile();
    m_serving.ServedAll();
}

void CBoxSimulator::CImpl::Accept() {
    CFileDescriptor fd(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.IsOpen() || m_refuse) return;
    if (m_closeNext > 0) {
        // Accepted, then closed before a byte is read or sent.
        --m_closeNext;
        ++m_connectionCount;
        return;
    }
    // Answers are small and awaited by the other side: send them at once.
    const int on = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_link = std::move(fd);
    BeginSession();
}

void CBoxSimulator::CImpl::ReadCommands() {
    char buffer[4096];
    // Bounded, so that a client that floods us cannot stop the stream.
    for (int turn = 0; turn < 16; ++turn) {
        const ssize_t n = ::read(m_link.Get(), buffer, sizeof buffer);
        if (n > 0) {
            m_input.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // 0: the far side closed; EIO: a pseudo-terminal whose device was
        // closed; anything else: the link is gone.
        EndSession();
        return;
    }
    size_t begin = 0;
    for (size_t end; (end = m_input.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string line(Trim(std::string_view(m_input).substr(begin, end - begin), " \t\r"));
        if (!line.empty()) HandleCommand(line);
        if (!HasLink()) return;
    }
    m_input.erase(0, begin);
    if (m_input.size() > kMaxInputLine) m_input.clear();
}

void CBoxSimulator::CImpl::HandleCommand(const std::string& line) {
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(line);
    }
    const auto separator = line.find(';');
    const std::string word = line.substr(0, separator);
    const std::string argument = separator == std::string::npos ? "" : line.substr(separator + 1);
    const bool bare = separator == std::string::npos;
    if (word == "START" && bare) {
        Respond("START", EAction::ReadOn);
    } else if (word == "STOP" && bare) {
        Respond("STOP", EAction::ReadOff);
    } else if (word == "GETTIME" && bare) {
        Respond("GETTIME", EAction::GetTime);
    } else if (word == "PUSHTAGS" && (argument == "true" || argument == "false")) {
        Respond(line, argument == "true" ? EAction::PushOn : EAction::PushOff);
    } else if (word == "SETTIME") {
        tm wanted{};
        int consumed = 0;
        const int fields = std::sscanf(argument.c_str(), "%4d-%2d-%2d;%2d:%2d:%2d%n",
                                       &wanted.tm_year, &wanted.tm_mon, &wanted.tm_mday,
                                       &wanted.tm_hour, &wanted.tm_min, &wanted.tm_sec, &consumed);
        const bool valid = fields == 6 && static_cast<size_t>(consumed) == argument.size() &&
                           wanted.tm_mon >= 1 && wanted.tm_mon <= 12 && wanted.tm_mday >= 1 &&
                           wanted.tm_mday <= 31 && wanted.tm_hour <= 23 && wanted.tm_min <= 59 &&
                           wanted.tm_sec <= 59;
        if (!valid) {
            Respond("ERROR;SETTIME", EAction::None);
            return;
        }
        wanted.tm_year -= 1900;
        wanted.tm_mon -= 1;
        wanted.tm_isdst = -1;
        const time_t target = ::mktime(&wanted);
        // Set as it is received, the milliseconds to zero: a box takes the
        // second named as starting now.
        m_clock.SetBoxMs(static_cast<int64_t>(target) * 1000);
        Respond("SETTIME", EAction::None);
    } else if (word == "SETBOUNCE") {
        int seconds = 0;
        int consumed = 0;
        if (std::sscanf(argument.c_str(), "%d%n", &seconds, &consumed) == 1 &&
            static_cast<size_t>(consumed) == argument.size() && seconds >= 0)
            Respond("SETBOUNCE;" + std::to_string(seconds), EAction::None);
        else
            Respond("SETBOUNCE;ERROR", EAction::None);
    } else {
        Respond("ERROR;UNKNOWN", EAction::None);
    }
}

void CBoxSimulator::CImpl::Respond(std::string text, EAction action) {
    if (m_silent) {
        // The box still acts on the command; only its answer is lost.
        Apply(action, text);
        return;
    }
    const auto due = steady_clock::now() + milliseconds(m_responseDelayMs.load());
    m_responses.push_back(CResponse{due, std::move(text), action});
}

void CBoxSimulator::CImpl::EmitDueResponses(steady_clock::time_point now) {
    while (!m_responses.empty() && m_responses.front().due <= now) {
        CResponse response = std::move(m_responses.front());
        m_responses.pop_front();
        Apply(response.action, response.text);
        Append(response.text + "\r\n", false, -1);
    }
}

void CBoxSimulator::CImpl::Apply(EAction action, std::string& text) {
    switch (action) {
        case EAction::None:
            break;
        case EAction::PushOn:
            if (!m_pushing) {
                m_rateStart = steady_clock::now();
                m_rateLines = 0;
            }
            m_pushing = true;
            break;
        case EAction::PushOff:
            m_pushing = false;
            break;
        case EAction::ReadOn:
            m_reading = true;
            break;
        case EAction::ReadOff:
            m_reading = false;
            break;
        case EAction::GetTime:
            text = "GETTIME;" + BoxClockText();
            break;
    }
}

std::string CBoxSimulator::CImpl::BoxClockText() const {
    const int64_t ms = m_clock.BoxMs();
    char text[32];
    FormatLocalDateTime(static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000), text);
    return text;
}
