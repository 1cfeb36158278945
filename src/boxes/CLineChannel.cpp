#include "boxes/CLineChannel.h"

#include "base/CLog.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxLine = static_cast<size_t>(CLineChannel::kMaxLineLength);
// How long a write waits for room on the link before it tries again.
constexpr int kWriteRetryMs = 100;
static_assert(CLineChannel::kBufferSize > 2 * kMaxLine,
              "a cut line and the next read must fit in the buffer");

// Milliseconds left until `deadline`, rounded up so that a wait never ends
// before it.
// The first line end in [begin, begin + size): a line feed or a carriage
// return, since boxes end their lines with LF, CR LF or a lone CR. memchr()
// twice is faster than a byte loop; the second search stops at the line feed.
const char* FindLineEnd(const char* begin, size_t size) {
    const void* lineFeed = std::memchr(begin, '\n', size);
    const size_t before =
        lineFeed ? static_cast<size_t>(static_cast<const char*>(lineFeed) - begin) : size;
    const void* carriageReturn = std::memchr(begin, '\r', before);
    return static_cast<const char*>(carriageReturn ? carriageReturn : lineFeed);
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

std::string CLineChannel::ThreadLabel(const std::string& label) {
    return "[" + std::to_string(static_cast<long>(gettid())) + "] Box " + label;
}

void CLineChannel::CTimedLock::lock() {
    std::unique_lock guard(m_mutex);
    m_released.wait(guard, [this] { return !m_held; });
    m_held = true;
}

void CLineChannel::CTimedLock::unlock() {
    {
        std::lock_guard guard(m_mutex);
        m_held = false;
    }
    m_released.notify_one();
}

bool CLineChannel::CTimedLock::try_lock_until(Clock::time_point deadline) {
    std::unique_lock guard(m_mutex);
    if (!m_released.wait_until(guard, deadline, [this] { return !m_held; })) return false;
    m_held = true;
    return true;
}

CLineChannel::CLineChannel(CLog& log, std::function<std::string()> label)
    : m_log(log), m_label(std::move(label)), m_buffer(new char[kBufferSize]) {
    m_wake = CFileDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
}

CLineChannel::~CLineChannel() { Close(); }

bool CLineChannel::Attach(CFileDescriptor link, EKind kind) {
    std::lock_guard readLock(m_readMutex);
    std::lock_guard writeLock(m_writeMutex);
    m_open.store(false);
    m_link.Close();
    if (!m_wake.IsOpen()) {
        // Made here again when the constructor ran out of descriptors.
        m_wake = CFileDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!m_wake.IsOpen()) return false;  // `link` closes with its errno kept
    }
    ResetWake();
    m_link = std::move(link);
    m_kind = kind;
    m_begin = m_end = m_scanned = 0;
    m_skippingCutRest = false;
    m_skipLineFeed = false;
    m_pendingFailure.reset();
    m_open.store(true);
    return true;
}

void CLineChannel::Close() {
    m_open.store(false);
    WakeAll();
    std::lock_guard readLock(m_readMutex);
    CloseHoldingReadLock();
}

void CLineChannel::CloseHoldingReadLock() {
    m_open.store(false);
    // A writer waiting for room on the link lets go of its lock when woken.
    WakeAll();
    std::lock_guard writeLock(m_writeMutex);
    // A pseudo-terminal keeps its exclusive mark while its master side
    // lives, which would bar the next Connect.
    if (m_link.IsOpen() && m_kind == EKind::Device) ::ioctl(m_link.Get(), TIOCNXCL);
    m_link.Close();
    m_begin = m_end = m_scanned = 0;
    m_skippingCutRest = false;
    m_skipLineFeed = false;
    m_pendingFailure.reset();
}

void CLineChannel::WakeAll() {
    if (!m_wake.IsOpen()) return;
    const uint64_t one = 1;
    // Fails only when the counter is about to overflow: it is signalled then.
    [[maybe_unused]] const ssize_t ignored = ::write(m_wake.Get(), &one, sizeof one);
}

void CLineChannel::ResetWake() {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(m_wake.Get(), &count, sizeof count);
}

CLineChannel::EPoll CLineChannel::PollLink(short events, int milliseconds, short& revents) const {
    // Not waiting at all is asked after every line of a burst: a deadline
    // already past needs no reading of the clock.
    const Clock::time_point deadline = milliseconds == 0
                                           ? Clock::time_point{}
                                           : Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        pollfd fds[2] = {{m_link.Get(), events, 0}, {m_wake.Get(), POLLIN, 0}};
        const int timeout = milliseconds < 0 ? -1 : MillisecondsUntil(deadline);
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return EPoll::Failed;
        }
        if (ready == 0) return EPoll::TimedOut;
        if (fds[1].revents != 0) return EPoll::Woken;
        revents = fds[0].revents;
        return EPoll::Ready;
    }
}

void CLineChannel::ReadChunk(short revents) {
    if (m_begin == m_end) {
        m_begin = m_end = m_scanned = 0;
    } else if (m_begin > 0 && kBufferSize - m_end < kMaxLine) {
        // Only a part of one line is held here (whole lines are handed out
        // before reading more), so moving it to the front leaves room.
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_scanned -= m_begin;
        m_begin = 0;
    }
    char* const free = m_buffer.get() + m_end;
    const size_t room = kBufferSize - m_end;
    for (;;) {
        const ssize_t got = m_kind == EKind::Socket ? ::recv(m_link.Get(), free, room, 0)
                                                    : ::read(m_link.Get(), free, room);
        if (got > 0) {
            m_end += static_cast<size_t>(got);
            return;
        }
        if (got < 0 && errno == EINTR) continue;
        // Nothing to read after a poll that saw the line hang up or fail (a
        // serial adapter pulled out): a failure, or the reader would spin.
        const bool dead = (revents & (POLLHUP | POLLERR)) != 0;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !dead) return;
        m_pendingFailure = got == 0 ? 0 : -1;
        return;
    }
}

void CLineChannel::EndLineAt(size_t end) {
    m_begin = end + 1;
    m_scanned = m_begin;
    // A carriage return is the whole line end, or the first half of CR LF:
    // a line feed right after it ends no second, empty line.
    m_skipLineFeed = m_buffer[end] == '\r';
    SkipLineFeed();
}

void CLineChannel::SkipLineFeed() {
    if (!m_skipLineFeed || m_begin == m_end) return;
    if (m_buffer[m_begin] == '\n') ++m_begin;
    m_skipLineFeed = false;
}

void CLineChannel::SkipCutRest() {
    SkipLineFeed();
    if (!m_skippingCutRest) return;
    const char* lineEnd = FindLineEnd(m_buffer.get() + m_begin, m_end - m_begin);
    if (lineEnd == nullptr) {
        m_begin = m_end = m_scanned = 0;
        return;
    }
    m_skippingCutRest = false;
    EndLineAt(static_cast<size_t>(lineEnd - m_buffer.get()));
}

bool CLineChannel::HasLine() {
    SkipCutRest();
    if (m_scanned < m_begin) m_scanned = m_begin;
    if (const char* lineEnd = FindLineEnd(m_buffer.get() + m_scanned, m_end - m_scanned)) {
        // Kept, so that taking the line does not search it again.
        m_scanned = static_cast<size_t>(lineEnd - m_buffer.get());
        return true;
    }
    m_scanned = m_end;
    return m_end - m_begin > kMaxLine;
}

bool CLineChannel::TakeLine(std::string& line, int& length) {
    if (!HasLine()) return false;
    const char* const begin = m_buffer.get() + m_begin;
    const size_t held = m_end - m_begin;
    // HasLine() left m_scanned on the line's end, or past a line too long to
    // wait for: nothing before it ends a line.
    const size_t limit = std::min(held, kMaxLine + 1);
    const size_t from = std::min(m_scanned - m_begin, limit);
    const char* lineEnd = FindLineEnd(begin + from, limit - from);
    if (lineEnd != nullptr) {
        const size_t size = static_cast<size_t>(lineEnd - begin);
        line.append(begin, size);
        EndLineAt(m_begin + size);
        length = static_cast<int>(size);
        return true;
    }
    // A box sending garbage without line ends must not make the program
    // hold it all: the first part goes on as a line, the rest is dropped.
    line.append(begin, kMaxLine);
    m_begin += kMaxLine;
    m_skippingCutRest = true;
    length = kMaxLineLength;
    m_log.Log(0, "## " + ThreadLabel(m_label()) + " : Line longer than " +
                     std::to_string(kMaxLineLength) + " bytes cut");
    SkipCutRest();
    return true;
}

int CLineChannel::FailRead(int result) {
    m_log.Log(0, "+ " + ThreadLabel(m_label()) + " : Reading socket (recv) returned " +
                     std::to_string(result));
    CloseHoldingReadLock();
    return result < 0 ? result : -1;
}

int CLineChannel::ReadLine(std::string& line, bool* moreBuffered) {
    std::unique_lock lock(m_readMutex);
    if (!m_link.IsOpen() || !m_open.load()) return -1;
    for (;;) {
        int length = 0;
        if (TakeLine(line, length)) {
            if (moreBuffered) *moreBuffered = HasLine();
            return length;
        }
        if (m_pendingFailure) return FailRead(*m_pendingFailure);
        short revents = 0;
        // Not POLLPRI: urgent data, which no box sends, would never be read
        // here and keep the poll ready.
        switch (PollLink(POLLIN, -1, revents)) {
            case EPoll::Woken:
                return -1;  // Close() is on its way and waits for this lock
            case EPoll::Failed:
                return FailRead(-1);
            case EPoll::TimedOut:
            case EPoll::Ready:
                break;
        }
        if (revents & POLLNVAL) return FailRead(-1);
        ReadChunk(revents);
    }
}

int CLineChannel::WaitForData(int milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    // Not waiting at all is asked after every line of a burst: a deadline
    // already past needs no reading of the clock.
    const Clock::time_point deadline = milliseconds == 0
                                           ? Clock::time_point{}
                                           : Clock::now() + std::chrono::milliseconds(milliseconds);
    // Another reader holds the lock only while it waits itself: give up with
    // "nothing yet" rather than wait longer than asked.
    std::unique_lock lock(m_readMutex, std::defer_lock);
    if (!lock.try_lock_until(deadline)) return IsOpen() ? 0 : -1;
    if (!m_link.IsOpen() || !m_open.load()) return -1;
    for (;;) {
        if (HasLine() || m_pendingFailure) return 1;
        short revents = 0;
        switch (PollLink(POLLIN | POLLPRI, MillisecondsUntil(deadline), revents)) {
            case EPoll::TimedOut:
                return 0;
            case EPoll::Woken:
                return -1;
            case EPoll::Failed:
                revents = POLLNVAL;
                break;
            case EPoll::Ready:
                break;
        }
        // Urgent data alone is the exceptional condition a box never causes.
        const bool readable = (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        if ((revents & POLLNVAL) || !readable) {
            m_log.Log(0, "+ " + ThreadLabel(m_label()) +
                             " : Testing available data (select) returned an error");
            return -1;
        }
        ReadChunk(revents);
    }
}

int CLineChannel::Write(const char* bytes, int length) {
    if (length < 0 || (length > 0 && bytes == nullptr)) return -1;
    std::lock_guard lock(m_writeMutex);
    if (!m_link.IsOpen() || !m_open.load()) return -1;
    int written = 0;
    while (written < length) {
        const size_t left = static_cast<size_t>(length - written);
        const ssize_t sent = m_kind == EKind::Socket
                                 ? ::send(m_link.Get(), bytes + written, left, MSG_NOSIGNAL)
                                 : ::write(m_link.Get(), bytes + written, left);
        if (sent > 0) {
            written += static_cast<int>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The box is slow to take its input; wait for room, or for Close().
            // The wait is retried now and then, as some terminal drivers do not
            // always signal room coming back.
            short revents = 0;
            const EPoll polled = PollLink(POLLOUT, kWriteRetryMs, revents);
            if (polled == EPoll::Woken || polled == EPoll::Failed) return -1;
            if (polled == EPoll::Ready && (revents & POLLNVAL)) return -1;
            continue;
        }
        return -1;
    }
    return length;
}
