/*
 * Forwards the public members to CImpl and holds the requests that cross from other threads to the
 * serving thread. Settings are atomics the thread reads on its next turn; queued bytes and reading
 * changes go under m_mutex and then wake the thread, while a drop waits until the thread reports
 * it served. Start prepares every descriptor before the thread begins, and Stop joins the thread
 * before closing what it used.
 */
#include "CRaceSimulator.h"

#include "CRaceSimulatorImpl.h"
#include "common/LineFile.h"

CRaceSimulator::CImpl::CImpl(COptions options)
    : m_options(std::move(options)), m_book(m_options.runners, m_options.unknownBibStatus) {}

CRaceSimulator::CImpl::~CImpl() { Stop(); }

bool CRaceSimulator::CImpl::Start(std::string& error) {
    // A second Start on a running simulator changes nothing and succeeds.
    if (m_serving.IsRunning()) return true;
    error.clear();
    if (!m_serving.Prepare(error)) return false;
    if (!m_options.recordPath.empty() && !OpenLineFile(m_options.recordPath, m_recordFile, error)) {
        error = "cannot open the record file " + m_options.recordPath + ": " + error;
        return false;
    }
    if (!OpenListener(error)) return false;
    // The thread starts only once the wake-up, the record file and the listener are all ready.
    m_serving.Start([this] { Run(); });
    return true;
}

void CRaceSimulator::CImpl::Stop() {
    if (!m_serving.IsRunning()) return;
    // Joining first means the thread no longer uses the listener, link or record file when they
    // close.
    m_serving.Stop();
    m_listener.Close();
    m_link.Close();
    m_recordFile.Close();
}

void CRaceSimulator::CImpl::QueueRaw(std::string bytes) {
    {
        std::lock_guard lock(m_mutex);
        // Appended, not replaced: two quick calls both reach the socket, in order.
        m_pendingRaw += bytes;
    }
    m_serving.Wake();
}

void CRaceSimulator::CImpl::DropConnection() {
    std::unique_lock lock(m_mutex);
    m_dropRequested = true;
    // Returns once the thread has taken the drop, or at once if it is not running.
    m_serving.RequestAndWait(lock);
}

void CRaceSimulator::CImpl::SetReading(bool reading,
                                       std::chrono::steady_clock::time_point resumeAt) {
    {
        std::lock_guard lock(m_mutex);
        m_reading = reading;
        // Reading on clears any pause; off until max() stays off until asked.
        m_resumeReadingAt = reading ? std::chrono::steady_clock::time_point::max() : resumeAt;
    }
    m_serving.Wake();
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
    // Split mode gets a wake since it changes when the thread must next send; ForceStatus and
    // SetSilent need none, as they are read while each command is handled.
    m_impl->Wake();
}

void CRaceSimulator::ForceStatus(int status) { m_impl->m_forcedStatus = status; }

void CRaceSimulator::SetReading(bool reading) {
    m_impl->SetReading(reading, std::chrono::steady_clock::time_point::max());
}

void CRaceSimulator::PauseReading(std::chrono::milliseconds duration) {
    m_impl->SetReading(false, std::chrono::steady_clock::now() + duration);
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
