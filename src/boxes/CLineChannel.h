#pragma once

#include "base/CFileDescriptor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CLog;

// The line reader and writer that both box transports put over their file
// descriptor (a TCP socket or a serial device, both non-blocking).
//
// Reading takes big chunks into one fixed buffer and hands out lines from it,
// so a fast box costs one system call per chunk, not per byte; the buffer
// keeps every byte in order across calls and never grows. A line ends with a
// line feed, a carriage return and line feed, or a lone carriage return (some
// boxes send CR only); the end is not part of the line. A line longer than
// kMaxLineLength is cut there and the rest of it dropped.
//
// Threads. Reads (ReadLine, WaitForData) are serialised by the read lock and
// writes by the write lock, so one thread may write while another reads.
// Close() may come from any thread: it first signals the wake-up descriptor,
// which every wait polls together with the link, so a blocked reader or
// writer lets go of its lock at once; only then, holding both locks, is the
// link's descriptor closed. No descriptor is ever closed while someone polls
// it. Lock order: read, then write.
class CLineChannel final {
public:
    enum class EKind { Socket, Device };

    // A line longer than this is cut there (the rest of it, up to its line
    // feed, is dropped and the cut is logged): a box can never make the
    // program grow without bound.
    static constexpr int kMaxLineLength = 10240;

    // "[%d] Box %s": the calling thread's identifier and `label`, for the
    // transports' own log lines.
    static std::string ThreadLabel(const std::string& label);

    // `label` gives the transport's label for its log lines; called only when
    // something is logged.
    CLineChannel(CLog& log, std::function<std::string()> label);
    ~CLineChannel();
    CLineChannel(const CLineChannel&) = delete;
    CLineChannel& operator=(const CLineChannel&) = delete;

    // Takes over the open, non-blocking `link` (closing any previous one) and
    // starts with an empty buffer. False, with `link` closed and errno set,
    // when the wake-up descriptor cannot be made.
    bool Attach(CFileDescriptor link, EKind kind);
    // Wakes any waiting reader or writer, then closes the link. Idempotent.
    void Close();
    bool IsOpen() const { return m_open.load(); }

    // See CComBox::ReadLine, WaitForData and Write.
    int ReadLine(std::string& line, bool* moreBuffered = nullptr);
    int WaitForData(int milliseconds);
    int Write(const char* bytes, int length);

    // Chunk size of the receive buffer: room for a whole longest line and
    // much more, so a reading pass is never short of space.
    static constexpr size_t kBufferSize = 64 * 1024;

private:
    enum class EPoll { Ready, TimedOut, Woken, Failed };

    // Polls the link for `events` and the wake-up descriptor together; -1
    // waits without limit.
    EPoll PollLink(short events, int milliseconds, short& revents) const;
    // One read of whatever the link holds into the free end of the buffer,
    // after a poll that gave `revents`. Records a closed link or a read error
    // as the pending failure.
    void ReadChunk(short revents);
    // Drops the rest of a cut line, as far as the buffer reaches.
    void SkipCutRest();
    // The line that began at m_begin ends with the byte at `end`.
    void EndLineAt(size_t end);
    // Drops the line feed of a CR LF whose carriage return ended a line.
    void SkipLineFeed();
    // A whole line is buffered, or a line long enough to be cut.
    bool HasLine();
    // Moves the next line out of the buffer; false when none is whole yet.
    bool TakeLine(std::string& line, int& length);
    // Logs the read failure `result`, closes the link (the caller holds the
    // read lock) and returns the value ReadLine gives back.
    int FailRead(int result);
    void CloseHoldingReadLock();
    void WakeAll();
    void ResetWake();

    CLog& m_log;
    const std::function<std::string()> m_label;

    // A lock that can be waited for with a deadline, made of a mutex and a
    // condition variable (std::timed_mutex's clock-bound waits are invisible
    // to ThreadSanitizer, which then reports every unlock as wrong).
    class CTimedLock final {
    public:
        void lock();
        void unlock();
        bool try_lock_until(std::chrono::steady_clock::time_point deadline);

    private:
        std::mutex m_mutex;
        std::condition_variable m_released;
        bool m_held = false;
    };

    // Guards the buffer and the reading side; timed so that a short
    // WaitForData never waits longer than asked for another reader.
    CTimedLock m_readMutex;
    // Guards the writing side.
    std::mutex m_writeMutex;
    // The link: replaced or closed only while both locks are held.
    CFileDescriptor m_link;
    EKind m_kind = EKind::Socket;
    std::atomic<bool> m_open{false};
    // An eventfd that stays readable from Close() until the next Attach().
    CFileDescriptor m_wake;

    // Buffered bytes are [m_begin, m_end); none of [m_begin, m_scanned) is a
    // line end, so a slowly arriving long line is searched only once, and a
    // line found whole is not searched again when it is taken.
    std::unique_ptr<char[]> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    size_t m_scanned = 0;
    // A cut line's rest is being dropped up to its line feed.
    bool m_skippingCutRest = false;
    // The last line ended with a carriage return: a line feed next is its
    // CR LF's second half, not an empty line.
    bool m_skipLineFeed = false;
    // What the link said when it ended (0: closed by the peer, -1: error),
    // reported once the lines buffered before it have been read.
    std::optional<int> m_pendingFailure;
};
