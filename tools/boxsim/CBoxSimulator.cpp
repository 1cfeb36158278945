/*
 * Wraps a CImpl that owns the serving thread (m_serving), the listener or pseudo-terminal, the
 * link, the box file and the box clock; each public member of CBoxSimulator forwards to it. Most
 * setters lock m_mutex, change the shared state and then call RequestAndWait, so they return only
 * once the serving thread has taken the change into account. QueueSend only queues bytes and wakes
 * that thread. Some wrappers write CImpl fields or the clock directly, without RequestAndWait, and
 * so return without waiting for the serving thread.
 */
#include "CBoxSimulator.h"

#include "CBoxSimulatorImpl.h"
#include "common/LineFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

CBoxSimulator::CImpl::CImpl(COptions options) : m_options(std::move(options)) {}

CBoxSimulator::CImpl::~CImpl() { Stop(); }

bool CBoxSimulator::CImpl::Start(std::string& error) {
    // Calling Start again while serving does nothing and returns true, leaving `error` as the
    // caller passed it.
    if (m_serving.IsRunning()) return true;
    error.clear();
    // Steps run in order: prepare the serving thread, open the box file if a path is set, then
    // open the listener or pseudo-terminal; the first failure returns false with its reason.
    if (!m_serving.Prepare(error)) return false;
    if (!m_options.boxFilePath.empty()) {
        if (!OpenLineFile(m_options.boxFilePath, m_boxFile, error)) {
            error = "cannot open the box file " + m_options.boxFilePath + ": " + error;
            return false;
        }
    }
    if (!(m_options.serial ? OpenPseudoTerminal(error) : OpenListener(error))) return false;
    // A refusal set before Start takes effect at once: the listener is opened and then closed, so
    // no connection is accepted until refusing is turned off.
    if (!m_options.serial && m_refuse) m_listener.Close();
    m_serving.Start([this] { Run(); });
    return true;
}

void CBoxSimulator::CImpl::Stop() {
    // The serving thread is stopped before the listener, link and box file are closed, so it is no
    // longer using them when they go.
    if (!m_serving.IsRunning()) return;
    m_serving.Stop();
    m_listener.Close();
    m_link.Close();
    m_boxFile.Close();
}

void CBoxSimulator::CImpl::SetStream(CStream stream) {
    std::unique_lock lock(m_mutex);
    m_stream = std::move(stream);
    // Bumping the generation tells the serving thread to drop the stream it was on. The position
    // counts lines already done: firstLine 1 gives 0, firstLine 501 gives 500 lines skipped, and
    // firstLine 0 or below is clamped to 0.
    ++m_streamGeneration;
    m_streamPosition = std::max<int64_t>(m_stream.firstLine - 1, 0);
    m_serving.RequestAndWait(lock);
}

void CBoxSimulator::CImpl::QueueSend(std::string bytes, bool isDetection) {
    {
        std::lock_guard lock(m_mutex);
        m_pendingSends.emplace_back(std::move(bytes), isDetection);
    }
    m_serving.Wake();
}

void CBoxSimulator::CImpl::DropConnection() {
    std::unique_lock lock(m_mutex);
    m_dropRequested = true;
    m_serving.RequestAndWait(lock);
}

void CBoxSimulator::CImpl::DropAfterLines(int64_t lines) {
    std::unique_lock lock(m_mutex);
    // Any negative count is stored as -1, meaning no drop armed.
    m_dropAfter = lines < 0 ? -1 : lines;
    m_serving.RequestAndWait(lock);
}

void CBoxSimulator::CImpl::CutNextLine() {
    std::unique_lock lock(m_mutex);
    m_cutNext = true;
    m_serving.RequestAndWait(lock);
}

void CBoxSimulator::CImpl::SetRate(double rate) {
    std::unique_lock lock(m_mutex);
    m_stream.rate = rate;
    // A new rate epoch makes pacing start over from now, so lowering the rate does not leave a
    // backlog of lines owed under the old one.
    ++m_rateEpoch;
    m_serving.RequestAndWait(lock);
}

void CBoxSimulator::CImpl::Burst(int64_t lines) {
    std::unique_lock lock(m_mutex);
    // A negative burst is stored as 0, which ends any burst under way.
    m_burstLeft = std::max<int64_t>(lines, 0);
    m_serving.RequestAndWait(lock);
}

void CBoxSimulator::CImpl::SetPaused(bool paused) {
    std::unique_lock lock(m_mutex);
    // Only a resume bumps the epoch, so the time spent paused produces no lines to catch up.
    if (m_paused && !paused) ++m_rateEpoch;
    m_paused = paused;
    m_serving.RequestAndWait(lock);
}

void CBoxSimulator::CImpl::SetRefuseConnections(bool refuse) {
    std::unique_lock lock(m_mutex);
    m_refuse = refuse;
    m_serving.RequestAndWait(lock);
}

std::vector<std::string> CBoxSimulator::CImpl::SentDetections() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so callers can read it while the serving thread keeps
    // appending.
    return m_sent;
}

std::vector<std::string> CBoxSimulator::CImpl::ReceivedCommands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::string CBoxSimulator::CImpl::DetectionLine(const std::string& chip,
                                                std::chrono::system_clock::time_point when) const {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    // Floor division so times before the epoch still give a fraction from 0 to 999: ms = -1500
    // gives seconds (-1500 - 999) / 1000 = -2 and a fraction of 500; ms = 1234567 gives 1234 and
    // 567.
    const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    char dateTime[32];
    FormatLocalDateTime(static_cast<time_t>(seconds), dateTime);
    char fraction[8];
    // %03d pads the milliseconds to three digits: 7 becomes ".007".
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms - seconds * 1000));
    return m_options.boxId + ";" + m_options.chipPrefix + ";" + chip + ";" + dateTime + fraction +
           ";1;0;0";
}

// ---------------------------------------------------------------------------

CBoxSimulator::CBoxSimulator(COptions options)
    : m_impl(std::make_unique<CImpl>(std::move(options))) {}

// Defined here, where CImpl is complete; destroying CImpl runs Stop.
CBoxSimulator::~CBoxSimulator() = default;

bool CBoxSimulator::Start(std::string& error) { return m_impl->Start(error); }
void CBoxSimulator::Stop() { m_impl->Stop(); }
int CBoxSimulator::Port() const { return m_impl->m_port; }
std::string CBoxSimulator::DevicePath() const { return m_impl->m_devicePath; }
void CBoxSimulator::SetStream(CStream stream) { m_impl->SetStream(std::move(stream)); }

void CBoxSimulator::SendLines(const std::vector<std::string>& lines) {
    // Each line gets a line feed; HasDetectionFields decides whether it is recorded as a sent
    // detection rather than plain output.
    for (const std::string& line : lines) m_impl->QueueSend(line + "\n", HasDetectionFields(line));
}

void CBoxSimulator::SendRaw(const std::string& bytes) { m_impl->QueueSend(bytes, false); }
void CBoxSimulator::DropConnection() { m_impl->DropConnection(); }
void CBoxSimulator::DropAfterLines(int64_t lines) { m_impl->DropAfterLines(lines); }
void CBoxSimulator::CutNextLine() { m_impl->CutNextLine(); }

void CBoxSimulator::Reboot() {
    // Set before the drop: the next connection may come at once.
    if (!m_impl->m_options.serial) m_impl->m_closeNext = 1;
    m_impl->DropConnection();
}

void CBoxSimulator::SetRate(double rate) { m_impl->SetRate(rate); }
void CBoxSimulator::Burst(int64_t lines) { m_impl->Burst(lines); }
void CBoxSimulator::SetPaused(bool paused) { m_impl->SetPaused(paused); }

void CBoxSimulator::SetResponseDelay(std::chrono::milliseconds delay) {
    m_impl->m_responseDelayMs = delay.count();
}

void CBoxSimulator::RebootAfterLines(int64_t lines) {
    // Set before the drop is armed, so the drop it arms ends as a reboot instead of a plain drop.
    m_impl->m_rebootAtDrop = true;
    m_impl->DropAfterLines(lines);
}

void CBoxSimulator::CloseNextConnections(int count) { m_impl->m_closeNext = count; }

void CBoxSimulator::SetSilent(bool silent) { m_impl->m_silent = silent; }
void CBoxSimulator::SetRefuseConnections(bool refuse) { m_impl->SetRefuseConnections(refuse); }

void CBoxSimulator::SetClockOffset(std::chrono::milliseconds offset) {
    m_impl->m_clock.SetOffsetMs(offset.count());
}

void CBoxSimulator::StepClock(std::chrono::milliseconds step) {
    m_impl->m_clock.Step(step.count());
}

std::chrono::milliseconds CBoxSimulator::ClockOffset() const {
    return std::chrono::milliseconds(m_impl->m_clock.OffsetMs());
}

void CBoxSimulator::SetClockDrift(double ppm) { m_impl->m_clock.SetDriftPpm(ppm); }

void CBoxSimulator::AdvanceClockDrift(std::chrono::milliseconds simulated) {
    m_impl->m_clock.AdvanceDrift(simulated);
}

// These getters read CImpl fields without m_mutex, so each value is only a snapshot that the
// serving thread may change right after.
bool CBoxSimulator::IsPushing() const { return m_impl->m_pushing; }
bool CBoxSimulator::IsConnected() const { return m_impl->m_connected; }
int CBoxSimulator::ConnectionCount() const { return m_impl->m_connectionCount; }
int64_t CBoxSimulator::LinesSent() const { return m_impl->m_linesSent; }
bool CBoxSimulator::IsStalled() const { return m_impl->m_stalled; }
std::vector<std::string> CBoxSimulator::SentDetections() const { return m_impl->SentDetections(); }

std::vector<std::string> CBoxSimulator::ReceivedCommands() const {
    return m_impl->ReceivedCommands();
}

std::string CBoxSimulator::DetectionLine(const std::string& chip,
                                         std::chrono::system_clock::time_point when) const {
    return m_impl->DetectionLine(chip, when);
}
