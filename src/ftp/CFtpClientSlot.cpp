/*
 * Holds the worker's running client and a closed flag under one mutex, so any thread can cancel
 * that client.
 */
#include "ftp/CFtpClientSlot.h"

void CFtpClientSlot::Enter(CFtpClient& client) {
    std::lock_guard lock(m_mutex);
    m_client = &client;
    // A Close that came before Enter still reaches this client.
    if (m_closed) client.Cancel();
}

void CFtpClientSlot::Leave() {
    std::lock_guard lock(m_mutex);
    m_client = nullptr;
}

bool CFtpClientSlot::CancelRunning() {
    std::lock_guard lock(m_mutex);
    if (m_client) m_client->Cancel();
    return m_client != nullptr;
}

bool CFtpClientSlot::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    if (m_client) m_client->Cancel();
    return m_client != nullptr;
}
