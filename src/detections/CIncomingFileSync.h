#pragma once

#include "base/CFileDescriptor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Group commit of the incoming detection file: written lines reach the page
// cache at once, and a thread of its own makes them durable with one
// fdatasync for every line written in a window of kGroupWindow. A power cut
// then loses at most the lines of the window in progress and those written
// while its sync runs; the threads that write never wait for the disk.
//
// Threads: LinesWritten() from any thread that writes the file (one atomic
// exchange, the lock only for the first line of a group); Watch() from the
// thread that opens and closes it. The descriptor is a duplicate shared with
// the sync in progress, so a file closed meanwhile is still synced whole.
class CIncomingFileSync final {
public:
    static constexpr std::chrono::milliseconds kGroupWindow{50};

    // fdatasync(); a test counts the calls.
    using Syncer = std::function<int(int fd)>;
    // Called on the sync thread with errno when a sync fails after one that
    // worked (or the first), so that a failing disk is reported once.
    using FailureReport = std::function<void(int error)>;

    explicit CIncomingFileSync(FailureReport report);
    ~CIncomingFileSync();
    CIncomingFileSync(const CIncomingFileSync&) = delete;
    CIncomingFileSync& operator=(const CIncomingFileSync&) = delete;

    void SetSyncer(Syncer syncer);
    // The file to sync from now on (a duplicate of its descriptor, or a closed
    // one for none). Lines of the previous file not synced yet still are.
    void Watch(CFileDescriptor duplicate);
    // Lines were written to the watched file since the call before.
    void LinesWritten() {
        if (!m_dirty.exchange(true, std::memory_order_acq_rel)) FirstLineOfGroup();
    }
    // How long the oldest line written and not yet synced has waited; zero
    // when every line is on the disk. Any thread.
    std::chrono::steady_clock::duration Lag() const;

private:
    using File = std::shared_ptr<CFileDescriptor>;

    void Wake();
    void FirstLineOfGroup();
    void Loop();
    void SyncOne(const File& file, Syncer& syncer);

    FailureReport m_report;
    std::atomic<bool> m_dirty{false};
    // When the first line of the group still open was written, and of the
    // group being synced (zero: none), in steady_clock ticks. Set under
    // m_mutex; read by Lag() without it.
    std::atomic<std::chrono::steady_clock::rep> m_groupSince{0};
    std::atomic<std::chrono::steady_clock::rep> m_syncingSince{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    File m_file;
    // Files no longer watched that hold lines not synced yet.
    std::vector<File> m_retired;
    Syncer m_syncer;
    bool m_stopping = false;
    bool m_failing = false;
    std::thread m_thread;
};
