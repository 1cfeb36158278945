// The box thread of CBoxSlots: one per connected box, and the only one that
// reads or writes it.
//
// Shape. It connects the box (once for "Connect to boxes", or retrying within
// GBoxReconnectSeconds), sending START and PUSHTAGS;true and awaiting their
// responses itself, then loops: pause GMacshaReadMsDelta ms, serve the
// commands queued for the box (each sent, then its response awaited here),
// then wait at most 5 ms for data and read every whole line already there.
// It blocks only in the transport (a connection attempt, bounded by
// GMacshaConnectionTimeout; a 5 ms availability test; a line whose rest is
// on its way) and in its pauses, which look at the stop request every
// kStopPollMs. A stop (StopBoxThread) sets stopRequested and closes the link,
// which wakes a blocked read; the thread then ends within one of those waits.
// It never waits for the window thread: what the window must know is posted,
// its last report included.
#include "boxes/CBoxSlots.h"

#include "base/CHost.h"
#include "base/CLog.h"
#include "base/CSettings.h"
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

void CBoxSlots::PostTask(std::function<void()> task) {
    // The slots may be gone by the time the window thread runs the task.
    m_lifetime.Post(m_host, std::move(task));
}

void CBoxSlots::PostStateChanged(int number, int reason, int generation) {
    PostTask([this, number, reason, generation] { OnBoxStateChanged(number, reason, generation); });
}

void CBoxSlots::PostSound(ESound sound) {
    PostTask([this, sound] { m_host.PlaySound(sound); });
}

void CBoxSlots::BoxThread(CIpicoBox& box, EConnect connect, int generation, int startRound) {
    const std::string label = box.Label();
    CComBox& transport = box.Transport();
    box.threadRunning.store(true);
    bool receptionFailed = false;
    try {
        bool ready = false;
        if (connect == EConnect::Once) {
            // A box lost during its initialisation counts as started: it is
            // then reconnected like any box lost while acquiring.
            ready = m_protocol.InitializeBox(box) != CBoxProtocol::EInitialized::NotConnected &&
                    !box.stopRequested.load();
            transport.SetConnecting(false);
            PostTask([this, startRound, ready] { OnStartTried(startRound, ready); });
        } else {
            ready = transport.IsConnected() || ConnectWithinBudget(box, label);
        }
        if (ready) {
            m_log.Log(kThreadLevel, "+ " + label + " : Starting thread - check-ms: " +
                                        std::to_string(m_settings.GMacshaReadMsDelta.load()) +
                                        "ms");
            box.LastDetections().Clear();
            receptionFailed = ReadingLoop(box, label);
            m_log.Log(kThreadLevel, "+ " + label + " : Thread stopped");
            m_log.Log(kThreadLevel, "+ " + label + " : Clear detections cache");
            box.LastDetections().Clear();
        }
    } catch (const std::exception&) {
        // Nothing may leave a thread function; the box is handed back closed
        // as after a reception failure, so that it is reconnected.
        m_log.Log(0, "+ " + label + " : Exception caught in ReadAvailable");
        transport.SetConnecting(false);
        transport.Close();
        receptionFailed = true;
    }
    RefuseLeftRequests(box);
    PostStateChanged(box.Number(), receptionFailed ? 1 : 0, generation);
    box.threadRunning.store(false);
}

void CBoxSlots::ServeRequest(CIpicoBox& box, CBoxRequest& request) {
    CBoxReply reply;
    const std::string argument =
        request.clockArgument ? FormatBoxClock(m_host.Now()) : request.argument;
    reply.sent = request.code == CBoxRequest::kRaw
                     ? m_protocol.SendRawCommand(box, argument, reply.error)
                     : m_protocol.SendCommand(box, request.code, argument, reply.error);
    if (reply.sent && !request.expected.empty())
        reply.answered =
            m_protocol.WaitForResponse(box, request.expected, request.seconds, reply.response);
    if (request.onReply)
        PostTask(
            [onReply = std::move(request.onReply), reply = std::move(reply)] { onReply(reply); });
}

void CBoxSlots::RefuseLeftRequests(CIpicoBox& box) {
    for (CBoxRequest& request : box.CloseRequests()) {
        if (!request.onReply) continue;
        CBoxReply reply;
        reply.error = CBoxProtocol::kNotConnected;
        PostTask(
            [onReply = std::move(request.onReply), reply = std::move(reply)] { onReply(reply); });
    }
}

bool CBoxSlots::ConnectWithinBudget(CIpicoBox& box, const std::string& label) {
    CComBox& transport = box.Transport();
    const int budgetSeconds = m_settings.GBoxReconnectSeconds.load();
    m_log.Log(0, "+ " + label + " : Attempt to connect during " + std::to_string(budgetSeconds) +
                     " seconds");
    transport.SetConnecting(true);
    const auto start = std::chrono::steady_clock::now();
    const auto stopped = [&] {
        transport.SetConnecting(false);
        m_log.Log(0, "+ " + label + " : Thread stopped. Could not connect");
        return false;
    };

    // A box that closes during its initialisation (one that reboots) is not
    // connected: it is tried again like one that refused.
    const auto initialize = [&] {
        return m_protocol.InitializeBox(box) == CBoxProtocol::EInitialized::Started;
    };
    bool connected = initialize();
    while (!connected) {
        for (int pause = 0; pause < kRetryPauses; ++pause) {
            if (box.stopRequested.load()) return stopped();
            PostStateChanged(box.Number(), 0);
            PauseUnlessStopped(box, kRetryPauseMs);
        }
        if (std::chrono::steady_clock::now() - start >
            std::chrono::milliseconds(int64_t{budgetSeconds} * 1000)) {
            transport.SetConnecting(false);
            PostStateChanged(box.Number(), 0);
            return false;
        }
        connected = initialize();
    }
    // A stop asked while the last attempt ran: the box is not taken.
    if (box.stopRequested.load()) {
        transport.Close();
        return stopped();
    }
    m_log.Log(0, "+ " + label + " : Connection successful");
    PostStateChanged(box.Number(), 0);
    PostSound(ESound::BoxConnected);
    transport.SetConnecting(false);
    return true;
}

bool CBoxSlots::ReadingLoop(CIpicoBox& box, const std::string& label) {
    CComBox& transport = box.Transport();
    const CDetectionSource source{label, transport.GetLabel(), transport.DetectorId(),
                                  box.LastDetections(), &box.recordedDetections};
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
                m_protocol.HandleResponse(label, kind, response, recognised);
        } catch (const std::exception&) {
            // One line that could not be handled; the next one may be.
            m_log.Log(0, "+ " + label + " : Exception caught in ReadAvailable");
        }
        return true;
    };

    bool linkGone = false;
    CBoxRequest request;
    while (!box.stopRequested.load() && !linkGone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_settings.GMacshaReadMsDelta));
        while (!box.stopRequested.load() && box.TakeRequest(request)) ServeRequest(box, request);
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
        } while (!box.stopRequested.load() && !box.HasRequest() && transport.WaitForData(0) == 1);
    }

    // A stop and a lost link may race; either way the closing flag (set by
    // RequestDisconnect) or the stop request says the operator asked for it.
    transport.Close();
    if (box.stopRequested.load() || transport.IsClosing()) {
        m_log.Log(0, "+ " + label + " : Disconnection requested");
        return false;
    }
    m_log.Log(0, "######## ## " + label + " : Box reception failed");
    return true;
}
