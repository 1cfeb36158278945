/*
 * Keeps one box's transport and the state its thread shares with the window thread. Each piece of
 * shared state has its own lock: commands go in at the back of the queue between OpenRequests and
 * CloseRequests, and the box thread takes them from the front; the clock state is always copied
 * whole under its mutex.
 */
#include "boxes/CIpicoBox.h"

#include "boxes/CTcpComBox.h"

#include <utility>

CIpicoBox::CIpicoBox(CLog& log, const CSettings& settings)
    : m_log(log), m_settings(settings), m_transport(std::make_unique<CTcpComBox>(log, settings)) {}

CIpicoBox::~CIpicoBox() {
    // The slots join every thread before their boxes go; this only keeps a
    // forgotten thread from taking the whole program down with std::terminate.
    if (thread.joinable()) {
        // The flag ends the thread's loops between reads, and the disconnect wakes a read blocked
        // on the link; both are needed before the join can return.
        stopRequested.store(true);
        m_transport->RequestDisconnect();
        thread.join();
    }
    m_transport->Close();
    m_lastDetections.Clear();
}

void CIpicoBox::ReplaceTransport(std::unique_ptr<CComBox> transport) {
    if (!transport) return;
    m_transport->Close();
    m_transport = std::move(transport);
}

std::string CIpicoBox::Label() const {
    return "Box " + std::to_string(m_number) + " " + m_transport->GetLabel();
}

bool CIpicoBox::QueueRequest(CBoxRequest& request) {
    std::lock_guard lock(m_requestMutex);
    if (!m_acceptingRequests) return false;
    m_requests.push_back(std::move(request));
    // The count follows the queue size so that HasRequest can be asked without the mutex, between
    // two lines of a read.
    m_requestCount.store(static_cast<int>(m_requests.size()));
    return true;
}

bool CIpicoBox::TakeRequest(CBoxRequest& request) {
    std::lock_guard lock(m_requestMutex);
    if (m_requests.empty()) return false;
    request = std::move(m_requests.front());
    m_requests.pop_front();
    m_requestCount.store(static_cast<int>(m_requests.size()));
    return true;
}

void CIpicoBox::OpenRequests() {
    std::lock_guard lock(m_requestMutex);
    m_acceptingRequests = true;
}

std::deque<CBoxRequest> CIpicoBox::CloseRequests() {
    std::lock_guard lock(m_requestMutex);
    m_acceptingRequests = false;
    m_requestCount.store(0);
    // Leaves the queue empty and hands back every command never taken, so its reply can still be
    // posted.
    return std::exchange(m_requests, {});
}

CIpicoBox::CClockState CIpicoBox::ClockState() const {
    std::lock_guard lock(m_clockMutex);
    return m_clockState;
}

void CIpicoBox::SetClockState(CClockState state) {
    std::lock_guard lock(m_clockMutex);
    m_clockState = std::move(state);
}
