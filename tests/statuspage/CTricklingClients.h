#pragma once

#include "CRawHttpClient.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Clients that send a request's head a byte at a time and never end it: they
// once held every serving thread, so that nobody else was answered and the
// stop waited for them.
class CTricklingClients final {
public:
    CTricklingClients(int port, int count) {
        for (int i = 0; i < count; ++i) m_clients.push_back(std::make_unique<CRawHttpClient>(port));
        m_thread = std::thread([this] { Trickle(); });
    }
    ~CTricklingClients() {
        m_stop = true;
        m_thread.join();
    }
    int Closed() const { return m_closed.load(); }
    // How many bytes each client has sent so far.
    int Sent() const { return m_sent.load(); }

private:
    void Trickle() {
        const std::string head =
            "GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(100000, 'a');
        std::vector<bool> closed(m_clients.size(), false);
        for (size_t sent = 0; !m_stop && sent < head.size(); ++sent) {
            for (size_t i = 0; i < m_clients.size(); ++i) {
                if (closed[i]) continue;
                if (m_clients[i]->IsClosedByServer() || !m_clients[i]->Send(head.substr(sent, 1))) {
                    closed[i] = true;
                    ++m_closed;
                }
            }
            ++m_sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::vector<std::unique_ptr<CRawHttpClient>> m_clients;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_closed{0};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};
