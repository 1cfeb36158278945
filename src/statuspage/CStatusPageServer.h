#pragma once

#include "base/CFileDescriptor.h"
#include "statuspage/CHostAllowList.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The live status page's HTTP server: GET / (the page), GET /status.json and
// GET /metrics (the last documents published), HEAD alike, 405 for any other method, 404
// for any other path, 421 for a Host that is not the page's own. Read-only:
// nothing it receives reaches the core.
//
// Thread: one of its own, which waits in poll() on the listening socket, a
// wake-up descriptor and its connections, all non-blocking, so that no client
// can hold it: a slow one only holds its own connection, for at most
// kIdleSeconds. Publish() may be called from any thread; the server's thread
// only reads the last published document. Stop() wakes the thread and
// returns once it has ended, at once whatever the clients do.
class CStatusPageServer final {
public:
    // Connections open at once, in all and from one address.
    static constexpr int kMaxConnections = 128;
    static constexpr int kMaxConnectionsPerAddress = 32;
    // A request's whole head: request line and every header.
    static constexpr size_t kMaxRequestBytes = 8192;
    // The time a request's head has to arrive, from the connection's opening
    // or the previous answer; and the time an answer has to leave.
    static constexpr int kIdleSeconds = 5;

    CStatusPageServer();
    ~CStatusPageServer();
    CStatusPageServer(const CStatusPageServer&) = delete;
    CStatusPageServer& operator=(const CStatusPageServer&) = delete;

    // Listens on `address`:`port` (0: any free port) and starts serving,
    // under the listening address, localhost and `hostNames`. False, with
    // the reason in `error`, when the address cannot be bound.
    bool Start(const std::string& address, int port, std::string& error,
               const std::vector<std::string>& hostNames = {});
    void Stop();
    bool IsServing() const { return m_port != 0; }
    // The port bound, 0 when not serving.
    int Port() const { return m_port; }
    // "http://ADDRESS:PORT/", an IPv6 address in brackets; empty when not
    // serving.
    std::string Url() const;

    // Replaces the document that /status.json serves.
    void Publish(std::string json);
    // Replaces the document that /metrics serves (Prometheus' text format).
    void PublishMetrics(std::string metrics);

private:
    using Clock = std::chrono::steady_clock;
    struct CConnection;

    void Run();
    // Takes the waiting clients in; false when the listener failed (out of
    // descriptors, say).
    bool Accept(std::vector<std::unique_ptr<CConnection>>& connections);
    void Read(CConnection& connection);
    void AnswerWhatArrived(CConnection& connection);
    void Write(CConnection& connection);
    void Drain(CConnection& connection);
    std::string Answer(std::string_view head, const CConnection& connection, bool& close) const;
    std::shared_ptr<const std::string> Document(
        const std::shared_ptr<const std::string>& which) const;

    CFileDescriptor m_listener;
    CFileDescriptor m_wake;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::string m_address;
    std::optional<CHostAllowList> m_hosts;
    int m_port = 0;
    mutable std::mutex m_documentMutex;
    std::shared_ptr<const std::string> m_document;
    std::shared_ptr<const std::string> m_metrics;
};
