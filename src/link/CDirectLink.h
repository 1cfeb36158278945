#pragma once

#include "base/CFileDescriptor.h"
#include "base/CLifetime.h"
#include "base/CWindowQueue.h"
#include "detections/CDetectionForwarder.h"
#include "link/CAnswerBatch.h"
#include "link/CHeldSpans.h"
#include "link/CIncomingReader.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CHost;
class CLog;

// The TCP link to the race software: one link thread connects (retrying
// while the link is wanted), then reads the answer lines and writes the
// queued commands. It is the only writer on the socket, so commands sent from
// several threads never interleave, and a sender never waits for the network.
//
// It forwards every recorded detection itself while connected, and drops
// none: a race software that stops reading fills a bounded queue in memory,
// after which the detections are left in the incoming detection file, which
// already holds them all in order, and read back from there as the race
// software drains the queue. A connection lost meanwhile resends nothing; the
// log says how many detections were not sent.
//
// Thread shape. The link thread blocks only in poll() on the socket and a
// wake-up eventfd (and in a bounded connect); Stop() signals the eventfd and
// joins it, so a stop takes at most the connection time-out.
// Threads. Start/Stop/TakeAnswers on the window thread; Send,
// ForwardDetection, IsConnected and IsTrying from any thread. State changes
// reach the window thread as posted tasks; answer lines wait in a window
// queue that the window thread collects on its tick.
class CDirectLink final : public CDetectionForwarder {
public:
    enum class EState { AttemptBegins = 1, Connected = 2, Ended = 3 };

    // Longest answer line kept; a longer one is cut there (logged once).
    static constexpr size_t kMaxAnswerLength = 2047;
    static constexpr int kConnectTimeoutSeconds = 2;
    // Commands waiting in memory for the race software to read them; beyond
    // this, detections wait in the incoming file.
    static constexpr size_t kMaxQueuedBytes = 4u << 20;
    // When the incoming file does not hold the next held-back line yet (it
    // is on its way to the disk), the file is looked at again after this.
    static constexpr int kReadBackRetryMs = 100;
    // Answers waiting for the window thread; beyond this the link thread
    // stops reading until they are collected.
    static constexpr size_t kMaxPendingAnswers = 100000;
    // Answers come at the pace of the detections: one read takes many.
    static constexpr size_t kReadChunkBytes = 64 * 1024;

    CDirectLink(CHost& host, CLog& log);
    // Stops the link thread.
    ~CDirectLink() override;
    CDirectLink(const CDirectLink&) = delete;
    CDirectLink& operator=(const CDirectLink&) = delete;

    // Called on the window thread for each state change, in order.
    void SetStateHandler(std::function<void(EState)> handler) {
        m_stateHandler = std::move(handler);
    }

    // Starts the link thread, unless one runs already.
    void Start(const std::string& host, int port, int reconnectSeconds);
    // Ends the link. While connected the thread reports EState::Ended; while
    // still trying it ends without a report. Returns once the thread is gone.
    void Stop();

    bool IsRunning() const { return m_running.load(); }
    bool IsConnected() const { return m_connected.load(); }
    // A link thread runs and is not connected.
    bool IsTrying() const { return IsRunning() && !IsConnected(); }

    // How many bytes of commands wait in memory before detections are left
    // in the incoming file. Before Start().
    void SetQueueBound(size_t bytes) { m_queueBound = bytes; }

    // Queues `command` followed by "\r\n". False when not connected. These
    // are the window's own requests, which come at a timer's pace: they are
    // never refused while connected.
    bool Send(std::string_view command);

    // Sends the AddKepClock command of a recorded detection while connected;
    // `line` says where the incoming file holds it.
    void ForwardDetection(const CKepResult& record, const CIncomingLine& line) override;
    // The same for the detections of one read, in order, with one hold of
    // the queue's lock.
    void ForwardGroup(std::span<const CKepResult> records,
                      std::span<const CIncomingLine> lines) override;

    // Detections left in the incoming file (or, when no file holds them, in
    // memory) until the race software reads again; 0 when it keeps up.
    int64_t DetectionsBehind() const;

    // The answer lines received since the last call, in order (without their
    // line feed; a carriage return before it is kept), one batch per read.
    // Window thread.
    std::vector<CAnswerBatch> TakeAnswers();

private:
    void Run(std::string host, int port, int reconnectSeconds);
    // Opens the socket within the time-out; an invalid descriptor on failure
    // (the reason in `failure`: refused, unreachable, no answer...) or when a
    // stop came first.
    CFileDescriptor Connect(const std::string& host, int port, std::string& failure);
    // The read/write loop of one connection; returns when it ends.
    void Serve(int socket);
    // Reads what the socket holds into answer lines; false when the
    // connection ended (peer closed or receive failed).
    bool ReadAnswers(int socket);
    // Splits received bytes into answer lines, carrying a partial line over.
    void CollectAnswers(const char* data, size_t size);
    // Sends as much of the queued commands as the socket takes, adding the
    // bytes sent to `sent`; false when the send failed.
    bool SendQueued(int socket, size_t& sent);
    bool WaitBeforeRetry(int reconnectSeconds);

    // Held back under m_outMutex: lines of one incoming file, or commands
    // kept in memory when no file holds them.
    struct CHeldRun {
        std::shared_ptr<const std::string> path;
        CHeldSpans spans;
        std::string commands;
        int64_t count = 0;
    };
    // Recording threads, under m_outMutex: queues one detection's command,
    // or holds it back behind those already held (the first one held leaves
    // its log line in `fellBehind`, to be written once the lock is let go).
    void QueueLocked(std::string_view command, const CIncomingLine& line, char (&fellBehind)[512]);
    void HoldBack(std::string_view command, const CIncomingLine& line);
    // Link thread: moves held-back detections into the queue while it has
    // room. False when the file does not hold the next ones yet.
    bool ReadBack();
    // Link thread, the connection over: logs the detections not sent.
    void ReportUnsent();
    void Wake();
    void PostState(EState state);

    CHost& m_host;
    CLog& m_log;
    std::function<void(EState)> m_stateHandler;

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stopRequested{false};
    CFileDescriptor m_wake;

    size_t m_queueBound = kMaxQueuedBytes;
    std::mutex m_outMutex;
    std::string m_out;  // bytes queued by senders
    // Detections held back, oldest first, and their number; the link is
    // behind while there are any. Since when, at most how far, and how many
    // were held back in all.
    std::deque<CHeldRun> m_held;
    int64_t m_heldCount = 0;
    std::chrono::steady_clock::time_point m_behindSince;
    int64_t m_behindMost = 0;
    int64_t m_heldTotal = 0;
    std::atomic<int64_t> m_behind{0};
    // Link thread only.
    CIncomingReader m_reader;
    // Link thread only: bytes taken from m_out and being sent, from
    // m_sendOffset on. They are sent outside the lock, so that a sender never
    // waits for the network.
    std::string m_sending;
    size_t m_sendOffset = 0;
    // Set by the link thread while it has nothing to send and waits; only
    // then does a sender wake it. At a mass start the thread is busy sending
    // and takes each new batch as it comes, with no wake-up per command.
    std::atomic<bool> m_writerIdle{false};

    // One batch per read; the lines in them are counted apart, since the
    // bound is in lines.
    CWindowQueue<CAnswerBatch> m_answers;
    std::atomic<size_t> m_pendingAnswers{0};

    // Link thread only: what one read received, the answer line being
    // received, and whether the rest of an over-long line is being skipped up
    // to its line feed.
    std::string m_readBuffer;
    std::string m_partial;
    bool m_skippingRest = false;

    // Posted tasks that outlive the link are dropped.
    CLifetime m_lifetime;
};
