#pragma once

#include "base/CFileDescriptor.h"
#include "link/CAnswerBatch.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class CHost;
class CLog;

// The TCP link to the race software: one link thread connects (retrying
// while the link is wanted), then reads the answer lines and writes the
// queued commands. It is the only writer on the socket, so commands sent from
// several threads never interleave, and a sender never waits for the network:
// a race software that stops reading fills a bounded queue, after which
// commands are dropped with a log line (detections stay recorded locally).
//
// Thread shape. The link thread blocks only in poll() on the socket and a
// wake-up eventfd (and in a bounded connect); Stop() signals the eventfd and
// joins it, so a stop takes at most the connection time-out.
// Threads. Start/Stop/TakeAnswers on the window thread; Send, IsConnected and
// IsTrying from any thread. State changes reach the window thread as posted
// tasks; answer lines wait in a bounded queue that the window thread collects.
class CDirectLink final {
public:
    enum class EState { AttemptBegins = 1, Connected = 2, Ended = 3 };

    // Longest answer line kept; a longer one is cut there (logged once).
    static constexpr size_t kMaxAnswerLength = 2047;
    static constexpr int kConnectTimeoutSeconds = 2;
    // Commands waiting for the race software to read them.
    static constexpr size_t kMaxQueuedBytes = 4u << 20;
    // Answers waiting for the window thread; beyond this the link thread
    // stops reading until they are collected.
    static constexpr size_t kMaxPendingAnswers = 100000;
    // Answers come at the pace of the detections: one read takes many.
    static constexpr size_t kReadChunkBytes = 64 * 1024;

    CDirectLink(CHost& host, CLog& log);
    // Stops the link thread.
    ~CDirectLink();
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

    // Queues `command` followed by "\r\n". False when not connected or when
    // the queue is full (the command is dropped).
    bool Send(std::string_view command);

    // The answer lines received since the last call, in order (without their
    // line feed; a carriage return before it is kept). Window thread.
    CAnswerBatch TakeAnswers();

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
    // Sends as much of the queued commands as the socket takes; false when
    // the send failed.
    bool SendQueued(int socket);
    bool WaitBeforeRetry(int reconnectSeconds);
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

    std::mutex m_outMutex;
    std::string m_out;  // bytes queued by senders
    bool m_overflowLogged = false;
    // Link thread only: bytes taken from m_out and being sent, from
    // m_sendOffset on. They are sent outside the lock, so that a sender never
    // waits for the network.
    std::string m_sending;
    size_t m_sendOffset = 0;
    // Set by the link thread while it has nothing to send and waits; only
    // then does a sender wake it. At a mass start the thread is busy sending
    // and takes each new batch as it comes, with no wake-up per command.
    std::atomic<bool> m_writerIdle{false};

    std::mutex m_answersMutex;
    CAnswerBatch m_answers;

    // Link thread only: what one read received, the answer line being
    // received, and whether the rest of an over-long line is being skipped up
    // to its line feed.
    std::string m_readBuffer;
    std::string m_partial;
    bool m_skippingRest = false;

    // Posted tasks that outlive the link find this expired.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};
