#include "detections/CIncomingFileSync.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

CIncomingFileSync::CIncomingFileSync(FailureReport report)
    : m_report(std::move(report)),
      m_syncer([](int fd) { return ::fdatasync(fd); }),
      m_thread([this] { Loop(); }) {}

CIncomingFileSync::~CIncomingFileSync() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    // The loop syncs what is still unsynced before it ends.
    m_thread.join();
}

void CIncomingFileSync::SetSyncer(Syncer syncer) {
    const std::lock_guard lock(m_mutex);
    m_syncer = std::move(syncer);
}

void CIncomingFileSync::Watch(CFileDescriptor duplicate) {
    {
        const std::lock_guard lock(m_mutex);
        // The lines of the file given up are on the page cache only if it is
        // dirty; they get their sync on the thread, not on the caller's.
        if (m_file && m_dirty.exchange(false, std::memory_order_acq_rel))
            m_retired.push_back(std::move(m_file));
        m_file =
            duplicate.IsOpen() ? std::make_shared<CFileDescriptor>(std::move(duplicate)) : nullptr;
    }
    m_wake.notify_one();
}

void CIncomingFileSync::FirstLineOfGroup() {
    {
        const std::lock_guard lock(m_mutex);
        m_groupSince.store(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    m_wake.notify_one();
}

std::chrono::steady_clock::duration CIncomingFileSync::Lag() const {
    using Clock = std::chrono::steady_clock;
    // The group being synced is older than the one still open; a group
    // whose flag the loop already took is that one (or was synced).
    Clock::rep since = m_syncingSince.load();
    if (since == 0 && m_dirty.load(std::memory_order_acquire)) since = m_groupSince.load();
    if (since == 0) return Clock::duration::zero();
    const Clock::duration lag = Clock::now().time_since_epoch() - Clock::duration(since);
    return std::max(lag, Clock::duration::zero());
}

void CIncomingFileSync::Wake() {
    // Taking the lock orders this wake-up after the loop's check, so that it
    // is never lost between the check and the wait.
    { const std::lock_guard lock(m_mutex); }
    m_wake.notify_one();
}

void CIncomingFileSync::SyncOne(const File& file, Syncer& syncer) {
    if (syncer(file->Get()) == 0) {
        m_failing = false;
        return;
    }
    const int error = errno;
    if (!m_failing && m_report) m_report(error);
    m_failing = true;
}

void CIncomingFileSync::Loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] {
            return m_stopping || !m_retired.empty() ||
                   (m_file && m_dirty.load(std::memory_order_acquire));
        });
        if (m_retired.empty() && m_file && !m_stopping) {
            // The group's window: every line written until it closes shares
            // the one sync. Spurious wake-ups or Watch() only shorten it.
            m_wake.wait_for(lock, kGroupWindow,
                            [this] { return m_stopping || !m_retired.empty(); });
        }
        std::vector<File> retired;
        retired.swap(m_retired);
        File current;
        // Cleared before the sync: a line written after this point sets it
        // again and gets the next sync; every line written before is covered.
        if (m_file && m_dirty.exchange(false, std::memory_order_acq_rel)) {
            current = m_file;
            m_syncingSince.store(m_groupSince.load());
        }
        Syncer syncer = m_syncer;
        const bool stopping = m_stopping;
        if (retired.empty() && !current && stopping) return;
        lock.unlock();
        for (const File& file : retired) SyncOne(file, syncer);
        if (current) SyncOne(current, syncer);
        retired.clear();
        current.reset();
        lock.lock();
        m_syncingSince.store(0);
    }
}
