#include "boxes/CBoxConnection.h"

#include "base/CHost.h"
#include "base/CLog.h"
#include "base/CSettings.h"
#include "boxes/CBoxProtocol.h"
#include "boxes/CIpicoBox.h"
#include "detections/CDetectionSink.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace {

constexpr int kStopPollMs = 20;
constexpr int kRetryPauses = 6;
constexpr int kRetryPauseMs = 500;
constexpr int kAvailabilityWaitMs = 5;
constexpr int kThreadLevel = 80;

// Sleeps `ms`, or less when the box is asked to stop. False when it was.
bool PauseUnlessStopped(const CIpicoBox& box, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!box.stopRequested.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            end - now, std::chrono::milliseconds(kStopPollMs)));
    }
    return false;
}

}  // namespace

CBoxConnection::CBoxConnection(CHost& host, CLog& log, const CSettings& settings,
                               CBoxProtocol& protocol, CDetectionSink& sink,
                               CBoxConnectionReports& reports, CIpicoBox& box)
    : m_host(host),
      m_log(log),
      m_settings(settings),
      m_protocol(protocol),
      m_sink(sink),
      m_reports(reports),
      m_box(box),
      m_label(box.Label()) {}

void CBoxConnection::Run(EConnect connect, int generation, int startRound) {
    CComBox& transport = m_box.Transport();
    m_box.threadRunning.store(true);
    bool receptionFailed = false;
    try {
        bool ready = false;
        if (connect == EConnect::Once) {
            // A box lost during its initialisation counts as started: it is
            // then reconnected like any box lost while acquiring.
            ready = m_protocol.InitializeBox(m_box) != CBoxProtocol::EInitialized::NotConnected &&
                    !m_box.stopRequested.load();
            transport.SetConnecting(false);
            m_reports.PostStartTried(startRound, ready);
        } else {
            ready = transport.IsConnected() || ConnectWithinBudget();
        }
        if (ready) {
            m_log.Log(kThreadLevel, "+ " + m_label + " : Starting thread - check-ms: " +
                                        std::to_string(m_settings.GMacshaReadMsDelta.load()) +
                                        "ms");
            m_box.LastDetections().Clear();
            receptionFailed = ReadingLoop();
            m_log.Log(kThreadLevel, "+ " + m_label + " : Thread stopped");
            m_log.Log(kThreadLevel, "+ " + m_label + " : Clear detections cache");
            m_box.LastDetections().Clear();
        }
    } catch (const std::exception&) {
        // Nothing may leave a thread function; the box is handed back closed
        // as after a reception failure, so that it is reconnected.
        m_log.Log(0, "+ " + m_label + " : Exception caught in ReadAvailable");
        transport.SetConnecting(false);
        transport.Close();
        receptionFailed = true;
    }
    RefuseLeftRequests();
    m_reports.PostStateChanged(m_box.Number(), receptionFailed ? 1 : 0, generation);
    m_box.threadRunning.store(false);
}

void CBoxConnection::ServeRequest(CBoxRequest& request) {
    CBoxReply reply;
    const std::string argument =
        request.clockArgument ? FormatBoxClock(m_host.Now()) : request.argument;
    reply.sent = request.code == CBoxRequest::kRaw
                     ? m_protocol.SendRawCommand(m_box, argument, reply.error)
                     : m_protocol.SendCommand(m_box, request.code, argument, reply.error);
    if (reply.sent && !request.expected.empty())
        reply.answered =
            m_protocol.WaitForResponse(m_box, request.expected, request.seconds, reply.response);
    if (request.onReply)
        m_reports.PostTask(
            [onReply = std::move(request.onReply), reply = std::move(reply)] { onReply(reply); });
}

void CBoxConnection::RefuseLeftRequests() {
    for (CBoxRequest& request : m_box.CloseRequests()) {
        if (!request.onReply) continue;
        CBoxReply reply;
        reply.error = CBoxProtocol::kNotConnected;
        m_reports.PostTask(
            [onReply = std::move(request.onReply), reply = std::move(reply)] { onReply(reply); });
    }
}

bool CBoxConnection::ConnectWithinBudget() {
    CComBox& transport = m_box.Transport();
    const int budgetSeconds = m_settings.GBoxReconnectSeconds.load();
    m_log.Log(0, "+ " + m_label + " : Attempt to connect during " + std::to_string(budgetSeconds) +
                     " seconds");
    transport.SetConnecting(true);
    const auto start = std::chrono::steady_clock::now();
    const auto stopped = [&] {
        transport.SetConnecting(false);
        m_log.Log(0, "+ " + m_label + " : Thread stopped. Could not connect");
        return false;
    };

    // A box that closes during its initialisation (one that reboots) is not
    // connected: it is tried again like one that refused.
    const auto initialize = [&] {
        return m_protocol.InitializeBox(m_box) == CBoxProtocol::EInitialized::Started;
    };
    bool connected = initialize();
    while (!connected) {
        for (int pause = 0; pause < kRetryPauses; ++pause) {
            if (m_box.stopRequested.load()) return stopped();
            m_reports.PostStateChanged(m_box.Number(), 0, 0);
            PauseUnlessStopped(m_box, kRetryPauseMs);
        }
        if (std::chrono::steady_clock::now() - start >
            std::chrono::milliseconds(int64_t{budgetSeconds} * 1000)) {
            transport.SetConnecting(false);
            m_reports.PostStateChanged(m_box.Number(), 0, 0);
            return false;
        }
        connected = initialize();
    }
    // A stop asked while the last attempt ran: the box is not taken.
    if (m_box.stopRequested.load()) {
        transport.Close();
        return stopped();
    }
    m_log.Log(0, "+ " + m_label + " : Connection successful");
    m_reports.PostStateChanged(m_box.Number(), 0, 0);
    m_reports.PostSound(ESound::BoxConnected);
    transport.SetConnecting(false);
    return true;
}

bool CBoxConnection::ReadingLoop() {
    CComBox& transport = m_box.Transport();
    const CDetectionSource source{m_label, transport.GetLabel(), transport.DetectorId(),
                                  m_box.LastDetections(), &m_box.recordedDetections};
    CDetectionStats stats;

    // Kept across lines, so that reading a line allocates nothing.
    std::string line;
    std::string response;
    // One line, whatever it is; false when the link is gone.
    const auto readOneLine = [&] {
        line.clear();
        const int length = transport.ReadLine(line);
        if (length < 0) return false;
        // Empty, or blank once trimmed (a lone CR from a box that ends its
        // lines with CR LF): nothing to report.
        if (length == 0 || line.find_first_not_of(" \t\r\n\v\f") == std::string::npos) return true;
        try {
            BoxLineKind kind = BoxLineKind::Rejected;
            const bool recognised = m_protocol.ParseBoxLine(line, response, kind);
            if (recognised && kind == BoxLineKind::Detection)
                m_sink.ProcessDetectionLine(source, response, stats);
            else
                m_protocol.HandleResponse(m_label, kind, response, recognised);
        } catch (const std::exception&) {
            // One line that could not be handled; the next one may be.
            m_log.Log(0, "+ " + m_label + " : Exception caught in ReadAvailable");
        }
        return true;
    };

    bool linkGone = false;
    CBoxRequest request;
    while (!m_box.stopRequested.load() && !linkGone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_settings.GMacshaReadMsDelta));
        while (!m_box.stopRequested.load() && m_box.TakeRequest(request)) ServeRequest(request);
        // -1 is a closed or failed link: a write that failed closes it too.
        const int ready = transport.WaitForData(kAvailabilityWaitMs);
        if (ready == 0) continue;
        if (ready < 0) {
            linkGone = true;
            break;
        }
        // Every whole line already there, so that a burst of detections is
        // not read one per pause; a command waiting cuts it short.
        do {
            if (!readOneLine()) {
                linkGone = true;
                break;
            }
        } while (!m_box.stopRequested.load() && !m_box.HasRequest() &&
                 transport.WaitForData(0) == 1);
    }

    // A stop and a lost link may race; either way the closing flag (set by
    // RequestDisconnect) or the stop request says the operator asked for it.
    transport.Close();
    if (m_box.stopRequested.load() || transport.IsClosing()) {
        m_log.Log(0, "+ " + m_label + " : Disconnection requested");
        return false;
    }
    m_log.Log(0, "######## ## " + m_label + " : Box reception failed");
    return true;
}
