#include "CRaceSimulator.h"

#include "CRaceSimulatorImpl.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstring>

CRaceSimulator::CImpl::CImpl(COptions options)
    : m_options(std::move(options)), m_book(m_options.runners, m_options.unknownBibStatus) {}

CRaceSimulator::CImpl::~CImpl() { Stop(); }

bool CRaceSimulator::CImpl::Start(std::string& error) {
    if (m_running) return true;
    error.clear();
    m_wake = CFileDescriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!m_wake.IsOpen()) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    if (!OpenListener(error)) return false;
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CRaceSimulator::CImpl::Stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    Wake();
    m_thread.join();
    {
        // Wake callers that wait for a request the thread will never serve.
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    m_served.notify_all();
    m_listener.Close();
    m_link.Close();
    m_wake.Close();
}

void CRaceSimulator::CImpl::Wake() {
    if (!m_wake.IsOpen()) return;
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing to do on failure.
    [[maybe_unused]] const ssize_t n = ::write(m_wake.Get(), &one, sizeof one);
}

void CRaceSimulator::CImpl::RequestAndWait(std::unique_lock<std::mutex>& lock) {
    if (!m_running) return;
    const uint64_t serial = ++m_requestSerial;
    Wake();
    m_served.wait(lock, [&] { return !m_running || m_servedSerial >= serial; });
}

void CRaceSimulator::CImpl::QueueRaw(std::string bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_pendingRaw += bytes;
    }
    Wake();
}

void CRaceSimulator::CImpl::DropConnection() {
    std::unique_lock lock(m_mutex);
    m_dropRequested = true;
    RequestAndWait(lock);
}

std::vector<std::string> CRaceSimulator::CImpl::ReceivedCommands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

// ---------------------------------------------------------------------------

CRaceSimulator::CRaceSimulator(COptions options)
    : m_impl(std::make_unique<CImpl>(std::move(options))) {}

CRaceSimulator::~CRaceSimulator() = default;

bool CRaceSimulator::Start(std::string& error) { return m_impl->Start(error); }
void CRaceSimulator::Stop() { m_impl->Stop(); }
int CRaceSimulator::Port() const { return m_impl->m_port; }

void CRaceSimulator::SendRaw(const std::string& bytes) { m_impl->QueueRaw(bytes); }

void CRaceSimulator::SetSplitAnswers(bool split) {
    m_impl->m_split = split;
    m_impl->Wake();
}

void CRaceSimulator::ForceStatus(int status) { m_impl->m_forcedStatus = status; }

void CRaceSimulator::SetReading(bool reading) {
    m_impl->m_reading = reading;
    m_impl->Wake();
}

void CRaceSimulator::DropConnection() { m_impl->DropConnection(); }
void CRaceSimulator::SetSilent(bool silent) { m_impl->m_silent = silent; }
bool CRaceSimulator::IsConnected() const { return m_impl->m_connected; }
int CRaceSimulator::ConnectionCount() const { return m_impl->m_connectionCount; }

std::vector<std::string> CRaceSimulator::ReceivedCommands() const {
    return m_impl->ReceivedCommands();
}

int64_t CRaceSimulator::CommandCount() const { return m_impl->m_commandCount; }
int64_t CRaceSimulator::MalformedCount() const { return m_impl->m_malformedCount; }
int64_t CRaceSimulator::DroppedAnswers() const { return m_impl->m_droppedAnswers; }
void CRaceSimulator::SetRecordCommands(bool record) { m_impl->m_record = record; }
