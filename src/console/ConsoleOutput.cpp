#include "console/ConsoleOutput.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

struct CConsoleOutput::CShared {
    explicit CShared(int fd) : fd(fd) {}

    const int fd;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string waiting;
    // The bytes the writer has taken and not finished writing.
    size_t inFlight = 0;
    // Rows are left out from the moment the buffer is full until it drains.
    bool dropping = false;
    long long dropped = 0;
    bool stopping = false;
    bool failed = false;
    // Open batches; the writer waits while any is.
    int holds = 0;
    bool writerWaiting = false;

    // Holding the lock: whether the writer should take what waits now.
    bool WriterWanted() const {
        return writerWaiting && !waiting.empty() &&
               (holds == 0 || waiting.size() >= kHeldWriteBytes);
    }
};

CConsoleOutput::CConsoleOutput(std::FILE* out) {
    // What stdio still holds goes first; from here on only this class writes.
    std::fflush(out);
    m_shared = std::make_shared<CShared>(fileno(out));
    m_writer = std::thread(WriterLoop, m_shared);
}

CConsoleOutput::~CConsoleOutput() { Finish(); }

void CConsoleOutput::Write(std::string line, bool droppable) {
    bool wake = false;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->failed) return;
        if (droppable) {
            const size_t held = m_shared->waiting.size() + m_shared->inFlight;
            if (m_shared->dropping || held + line.size() > kMaxBufferedBytes) {
                m_shared->dropping = true;
                ++m_shared->dropped;
                return;
            }
        }
        m_shared->waiting += line;
        // A writer at work takes these lines when it comes back: waking it is
        // a system call per line.
        wake = m_shared->WriterWanted();
    }
    if (wake) m_shared->changed.notify_all();
}

void CConsoleOutput::Hold() {
    const std::lock_guard lock(m_shared->mutex);
    ++m_shared->holds;
}

void CConsoleOutput::Release() {
    bool wake = false;
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->holds > 0) --m_shared->holds;
        wake = m_shared->WriterWanted();
    }
    if (wake) m_shared->changed.notify_all();
}

size_t CConsoleOutput::BufferedBytes() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->waiting.size() + m_shared->inFlight;
}

void CConsoleOutput::WriterLoop(std::shared_ptr<CShared> shared) {
    std::unique_lock lock(shared->mutex);
    std::string writing;
    for (;;) {
        if (shared->waiting.empty() && shared->dropping && !shared->failed) {
            // Drained: the reader reads again, and learns what it missed.
            shared->waiting = "[Dropped] " + std::to_string(shared->dropped) + " rows\n";
            shared->dropping = false;
            shared->dropped = 0;
        }
        const bool held =
            shared->holds > 0 && !shared->stopping && shared->waiting.size() < kHeldWriteBytes;
        if (shared->waiting.empty() || shared->failed || held) {
            shared->changed.notify_all();
            if (shared->stopping) return;
            shared->writerWaiting = true;
            shared->changed.wait(lock);
            shared->writerWaiting = false;
            continue;
        }
        writing.swap(shared->waiting);
        shared->inFlight = writing.size();
        lock.unlock();
        size_t done = 0;
        bool failed = false;
        while (done < writing.size()) {
            const ssize_t n = ::write(shared->fd, writing.data() + done, writing.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Nobody will ever read (a closed pipe): nothing more to do.
                failed = true;
                break;
            }
            done += static_cast<size_t>(n);
        }
        writing.clear();
        lock.lock();
        shared->inFlight = 0;
        if (failed) {
            shared->failed = true;
            shared->waiting.clear();
        }
    }
}

void CConsoleOutput::Finish(std::chrono::milliseconds limit) {
    if (!m_writer.joinable()) return;
    bool drained = false;
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->changed.notify_all();
        drained = m_shared->changed.wait_for(lock, limit, [this] {
            return m_shared->failed ||
                   (m_shared->waiting.empty() && m_shared->inFlight == 0 && !m_shared->dropping);
        });
    }
    if (drained)
        m_writer.join();
    else
        m_writer.detach();  // blocked on a reader that is not there; it keeps its state
}
