#include "statuspage/CStatusPageServer.h"

#include "statuspage/CStatusPageHtml.h"

#include <httplib.h>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

namespace {

// At most `size` connections served at once. When every thread is busy the
// accepting thread waits here, so further clients stay in the kernel's small
// listen backlog instead of piling up in memory.
class CBoundedTaskQueue final : public httplib::TaskQueue {
public:
    explicit CBoundedTaskQueue(size_t size) : m_size(size) {
        for (size_t i = 0; i < size; ++i) m_threads.emplace_back([this] { Work(); });
    }

    void enqueue(std::function<void()> job) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_slotFree.wait(lock, [this] { return m_busy + m_jobs.size() < m_size; });
        m_jobs.push_back(std::move(job));
        m_jobReady.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_jobReady.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_jobReady.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                // Jobs still queued own accepted sockets: run them before leaving.
                if (m_jobs.empty()) return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                ++m_busy;
            }
            job();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                --m_busy;
            }
            m_slotFree.notify_one();
        }
    }

    const size_t m_size;
    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_slotFree;
    std::deque<std::function<void()>> m_jobs;
    size_t m_busy = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace

CStatusPageServer::CStatusPageServer()
    : m_document(std::make_shared<const std::string>("{}")) {}

CStatusPageServer::~CStatusPageServer() { Stop(); }

bool CStatusPageServer::Start(const std::string& address, int port, std::string& error) {
    Stop();
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new CBoundedTaskQueue(kMaxConnections); };
    // One request per connection: a slot is then held for the length of one
    // answer, so a few more readers than slots still take turns quickly,
    // where kept-alive connections would hold every slot while they idle.
    server->set_keep_alive_max_count(1);
    server->set_keep_alive_timeout(kIdleSeconds);
    server->set_read_timeout(kIdleSeconds, 0);
    server->set_write_timeout(kIdleSeconds, 0);
    server->set_payload_max_length(kMaxRequestBytes);
    // Headers and body leave in separate writes: without this, Nagle's
    // algorithm holds the body back for the client's delayed ACK (40 ms).
    server->set_tcp_nodelay(true);
    // The library's default adds SO_REUSEPORT, which would let a second
    // Tarvex share the port and answer half the requests with its own state.
    server->set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    server->Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(StatusPageHtml(), "text/html; charset=utf-8");
    });
    server->Get("/status.json", [this](const httplib::Request&, httplib::Response& response) {
        const std::shared_ptr<const std::string> document = Document();
        response.set_header("Cache-Control", "no-store");
        response.set_content(*document, "application/json; charset=utf-8");
    });
    const auto refuse = [](const httplib::Request&, httplib::Response& response) {
        response.status = 405;
        response.set_header("Allow", "GET, HEAD");
    };
    server->Post(".*", refuse);
    server->Put(".*", refuse);
    server->Patch(".*", refuse);
    server->Delete(".*", refuse);
    server->Options(".*", refuse);

    errno = 0;
    const int bound = port == 0 ? server->bind_to_any_port(address)
                                : (server->bind_to_port(address, port) ? port : -1);
    if (bound <= 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) +
                (errno ? std::string(" (") + std::strerror(errno) + ")" : std::string());
        return false;
    }
    m_server = std::move(server);
    m_port = bound;
    m_listener = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    // stop() only reaches a server that has begun to listen: wait for that, so
    // that a Stop() right after Start() cannot leave the listener running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void CStatusPageServer::Stop() {
    if (!m_server) return;
    m_server->stop();
    if (m_listener.joinable()) m_listener.join();
    m_server.reset();
    m_port = 0;
}

void CStatusPageServer::Publish(std::string json) {
    auto document = std::make_shared<const std::string>(std::move(json));
    std::lock_guard<std::mutex> lock(m_documentMutex);
    m_document = std::move(document);
}

std::shared_ptr<const std::string> CStatusPageServer::Document() const {
    std::lock_guard<std::mutex> lock(m_documentMutex);
    return m_document;
}
