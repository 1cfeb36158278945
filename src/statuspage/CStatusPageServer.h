#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

// The live status page's HTTP server: GET / (the page) and GET /status.json
// (the last document published), HEAD alike, 405 for any other method and 404
// for any other path. Read-only: nothing it receives reaches the core.
//
// Threads: one accepting thread and kMaxConnections serving threads of its
// own. Publish() may be called from any thread; the serving threads only read
// the last published document. Stop() returns once every thread has ended;
// an idle or slow client holds it for at most kIdleSeconds.
class CStatusPageServer final {
public:
    static constexpr int kMaxConnections = 16;
    static constexpr size_t kMaxRequestBytes = 8192;
    static constexpr int kIdleSeconds = 5;

    CStatusPageServer();
    ~CStatusPageServer();
    CStatusPageServer(const CStatusPageServer&) = delete;
    CStatusPageServer& operator=(const CStatusPageServer&) = delete;

    // Listens on `address`:`port` (0: any free port) and starts serving.
    // False, with the reason in `error`, when the address cannot be bound.
    bool Start(const std::string& address, int port, std::string& error);
    void Stop();
    bool IsServing() const { return m_port != 0; }
    // The port bound, 0 when not serving.
    int Port() const { return m_port; }

    // Replaces the document that /status.json serves.
    void Publish(std::string json);

private:
    std::shared_ptr<const std::string> Document() const;

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_listener;
    int m_port = 0;
    mutable std::mutex m_documentMutex;
    std::shared_ptr<const std::string> m_document;
};
