#include "boxes/CBoxConnection.h"

#include "base/CLog.h"
#include "base/CSettings.h"
#include "boxes/CBoxProtocol.h"
#include "boxes/CIpicoBox.h"
#include "detections/CDetectionSink.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int kStopPollMs = 20;
constexpr int kRetryPauses = 6;
constexpr int kRetryPauseMs = 500;
constexpr int kAvailabilityWaitMs = 5;
constexpr int kThreadLevel = 80;
// A routine clock check is logged where a full log shows it, not on screen.
constexpr int kClockCheckLevel = 60;
// GETTIMEs that time the link before a SETTIME, and how long each may take.
constexpr int kRoundTripProbes = 3;
constexpr int kRoundTripWaitMs = 1000;
// Less than this before the next second, SETTIME names the one after.
constexpr int kAlignMarginMs = 20;
// A SETTIME answered later than the link's round trip and this is sent again,
// at most kSetTimeAttempts times in all.
constexpr int kSetTimeSlackMs = 3;
constexpr int kSetTimeAttempts = 3;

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

CBoxConnection::CBoxConnection(CLog& log, const CSettings& settings, CBoxProtocol& protocol,
                               CDetectionSink& sink, CBoxConnectionReports& reports, CIpicoBox& box)
    : m_log(log),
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
    if (request.measureClock) {
        CheckClock(request.showClock);
        reply.sent = true;
    } else if (request.clockArgument) {
        // A SETTIME that the box took late (a link or a machine that stalled
        // for a moment) leaves its clock that late: its own exchange, longer
        // than the link's round trip, says so, and it is sent again.
        for (int attempt = 1;; ++attempt) {
            int64_t lateMs = 0;
            reply.sent = SendAlignedSetTime(reply.error, lateMs);
            if (!reply.sent || request.expected.empty()) break;
            reply.answered = m_protocol.WaitForResponse(m_box, request.expected, request.seconds,
                                                        reply.response);
            lateMs += LocalNowMs();
            if (!reply.answered || lateMs <= kSetTimeSlackMs || attempt == kSetTimeAttempts ||
                m_box.stopRequested.load())
                break;
            m_log.Log(kClockCheckLevel, "+ " + m_label + " : SETTIME taken up to " +
                                            std::to_string(lateMs) + " ms late, sent again");
        }
        if (request.onReply)
            m_reports.PostTask([onReply = std::move(request.onReply), reply = std::move(reply)] {
                onReply(reply);
            });
        return;
    } else {
        reply.sent =
            request.code == CBoxRequest::kRaw
                ? m_protocol.SendRawCommand(m_box, request.argument, reply.error)
                : m_protocol.SendCommand(m_box, request.code, request.argument, reply.error);
    }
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

struct CBoxConnection::CReadState {
    CDetectionSource source;
    CDetectionStats stats;
    // Kept across lines, so that reading a line allocates nothing.
    std::string line;
    std::string response;
    // The detection lines of the group not recorded yet, back to back, and
    // where each ends; kept across groups like the line.
    std::string groupText;
    std::vector<size_t> groupEnds;
    std::vector<std::string_view> groupLines;
};

void CBoxConnection::RecordGroup() {
    CReadState& read = *m_read;
    if (read.groupEnds.empty()) return;
    try {
        read.groupLines.clear();
        size_t begin = 0;
        for (const size_t end : read.groupEnds) {
            read.groupLines.emplace_back(read.groupText.data() + begin, end - begin);
            begin = end;
        }
        m_sink.ProcessDetectionLines(read.source, read.groupLines, read.stats);
    } catch (const std::exception&) {
        m_log.Log(0, "+ " + m_label + " : Exception caught in ReadAvailable");
    }
    read.groupText.clear();
    read.groupEnds.clear();
}

void CBoxConnection::HandleLine(std::string* getTime, bool* gotTime) {
    CReadState& read = *m_read;
    try {
        BoxLineKind kind = BoxLineKind::Rejected;
        const bool recognised = m_protocol.ParseBoxLine(read.line, read.response, kind);
        if (recognised && kind == BoxLineKind::Detection) {
            read.groupText.append(read.response);
            read.groupEnds.push_back(read.groupText.size());
            return;
        }
        // The detections read before it are recorded before it is handled.
        RecordGroup();
        if (recognised && kind == BoxLineKind::GetTime && getTime) {
            *getTime = read.response;
            *gotTime = true;
        } else {
            m_protocol.HandleResponse(m_label, kind, read.response, recognised);
        }
    } catch (const std::exception&) {
        // One line that could not be handled; the next one may be.
        m_log.Log(0, "+ " + m_label + " : Exception caught in ReadAvailable");
    }
}

bool CBoxConnection::ReadOneLine(std::string* getTime, bool* gotTime, bool& moreBuffered) {
    CReadState& read = *m_read;
    read.line.clear();
    moreBuffered = false;
    const int length = m_box.Transport().ReadLine(read.line, &moreBuffered);
    if (length < 0) {
        RecordGroup();
        return false;
    }
    // Empty, or blank once trimmed (a lone CR from a box that ends its
    // lines with CR LF): nothing to report.
    const bool blank =
        length == 0 || read.line.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
    if (!blank) HandleLine(getTime, gotTime);
    if (!moreBuffered) RecordGroup();
    return true;
}

bool CBoxConnection::ReadFor(int waitMs, std::string* getTime, bool* gotTime) {
    CComBox& transport = m_box.Transport();
    const int ready = transport.WaitForData(std::max(0, waitMs));
    if (ready == 0) return true;
    if (ready < 0) return false;
    bool more = false;
    do {
        if (!ReadOneLine(getTime, gotTime, more)) return false;
    } while (!m_box.stopRequested.load() && !(gotTime && *gotTime) &&
             (more || transport.WaitForData(0) == 1));
    RecordGroup();
    return true;
}

bool CBoxConnection::ReadingLoop() {
    CComBox& transport = m_box.Transport();
    CReadState read{CDetectionSource{m_label, transport.GetLabel(), transport.DetectorId(),
                                     m_box.LastDetections(), &m_box.recordedDetections},
                    {},
                    {},
                    {},
                    {},
                    {},
                    {}};
    m_read = &read;

    // Measured once connected, then every GClockCheckMinutes.
    auto nextClockCheck = std::chrono::steady_clock::now();
    bool linkGone = false;
    CBoxRequest request;
    while (!m_box.stopRequested.load() && !linkGone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_settings.GMacshaReadMsDelta));
        while (!m_box.stopRequested.load() && m_box.TakeRequest(request)) ServeRequest(request);
        const int checkMinutes = m_settings.GClockCheckMinutes.load();
        if (checkMinutes > 0 && std::chrono::steady_clock::now() >= nextClockCheck &&
            !m_box.stopRequested.load() && transport.IsConnected()) {
            CheckClock(false);
            nextClockCheck = std::chrono::steady_clock::now() + std::chrono::minutes(checkMinutes);
        }
        // -1 is a closed or failed link: a write that failed closes it too.
        const int ready = transport.WaitForData(kAvailabilityWaitMs);
        if (ready == 0) continue;
        if (ready < 0) {
            linkGone = true;
            break;
        }
        // Every whole line already there, so that a burst of detections is
        // not read one per pause; a command waiting cuts it short.
        bool more = false;
        do {
            if (!ReadOneLine(nullptr, nullptr, more)) {
                linkGone = true;
                break;
            }
        } while (!m_box.stopRequested.load() && !m_box.HasRequest() &&
                 (more || transport.WaitForData(0) == 1));
        RecordGroup();
    }
    m_read = nullptr;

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

int64_t CBoxConnection::LocalNowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           m_zoneMs;
}

bool CBoxConnection::SendGetTime(int64_t& sentMs) {
    std::string error;
    sentMs = LocalNowMs();
    return m_protocol.SendCommand(m_box, static_cast<int>(BoxCommand::GetTime), "", error);
}

std::optional<CClockOffset> CBoxConnection::MeasureClockOffset(bool showClock, bool& answered) {
    const auto now = std::chrono::system_clock::now();
    m_zoneMs =
        LocalMilliseconds(now) -
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    answered = false;
    CBoxClockProbe probe(LocalNowMs());
    // The GETTIME awaited, and when it went out.
    bool inFlight = false;
    int64_t inFlightSince = 0;
    bool shown = !showClock;
    std::string response;
    bool gotTime = false;
    while (!m_box.stopRequested.load()) {
        const int64_t nowMs = LocalNowMs();
        int64_t waitMs = 0;
        if (!inFlight) {
            const std::optional<int64_t> next = probe.NextSendMs(nowMs);
            if (!next) break;
            if (*next <= nowMs) {
                int64_t sentMs = 0;
                if (!SendGetTime(sentMs)) return std::nullopt;
                probe.CountRequest();
                inFlight = true;
                inFlightSince = sentMs;
                continue;
            }
            waitMs = *next - nowMs;
        } else {
            // Silent past the bound: no answer is coming in time.
            if (nowMs >= probe.DeadlineMs()) break;
            waitMs = probe.DeadlineMs() - nowMs;
        }
        gotTime = false;
        if (!ReadFor(static_cast<int>(std::min<int64_t>(waitMs, kAvailabilityWaitMs)), &response,
                     &gotTime))
            return std::nullopt;
        if (!gotTime) continue;
        const int64_t receivedMs = LocalNowMs();
        if (!shown) {
            // "Display boxes clocks" logs the box's clock as it always did.
            m_protocol.HandleResponse(m_label, BoxLineKind::GetTime, response, true);
            shown = true;
        }
        // An answer nobody waits for (an earlier GETTIME of the menu) tells
        // nothing of when it was read.
        if (!inFlight) continue;
        answered = true;
        if (const std::optional<int64_t> second = ParseBoxSecond(response))
            probe.AddAnswer(*second, inFlightSince, receivedMs);
        inFlight = false;
    }
    return probe.Offset();
}

void CBoxConnection::CheckClock(bool showClock) {
    bool answered = false;
    const std::optional<CClockOffset> offset = MeasureClockOffset(showClock, answered);
    if (m_box.stopRequested.load() || !m_box.Transport().IsConnected()) return;
    const int level = showClock ? 0 : kClockCheckLevel;
    if (!offset) {
        m_log.Log(level, "+ " + m_label + " : Clock offset unknown (no answer to GETTIME)");
        return;
    }
    m_log.Log(level, "+ " + m_label + " : Clock offset " + FormatClockOffset(*offset));

    CIpicoBox::CClockState state = m_box.ClockState();
    state.offset = offset;
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    char checked[16];
    std::snprintf(checked, sizeof checked, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
                  local.tm_sec);
    state.checked = checked;
    const int limitMs = m_settings.GClockWarnMs.load();
    const std::string limit = std::to_string(limitMs) + " ms";
    const bool beyond = std::llabs(offset->offsetMs) > limitMs;
    const std::string offsetText =
        (offset->offsetMs < 0 ? "" : "+") + std::to_string(offset->offsetMs) + " ms";
    if (beyond && !state.beyondLimit)
        m_log.Log(0, "### " + m_label + " : Clock offset " + offsetText + " exceeds " + limit);
    else if (!beyond && state.beyondLimit)
        m_log.Log(0, "+ " + m_label + " : Clock offset " + offsetText + ", back within " + limit);
    const bool warn = beyond && !state.beyondLimit;
    state.beyondLimit = beyond;
    m_box.SetClockState(std::move(state));
    m_reports.PostStateChanged(m_box.Number(), 0, 0);
    if (warn) m_reports.PostSound(ESound::ReceptionFailed);
}

int64_t CBoxConnection::MeasureRoundTrip() {
    const auto now = std::chrono::system_clock::now();
    m_zoneMs =
        LocalMilliseconds(now) -
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::optional<int64_t> best;
    std::string response;
    for (int i = 0; i < kRoundTripProbes && !m_box.stopRequested.load(); ++i) {
        int64_t sentMs = 0;
        if (!SendGetTime(sentMs)) break;
        const int64_t giveUpMs = sentMs + kRoundTripWaitMs;
        bool gotTime = false;
        while (!gotTime && !m_box.stopRequested.load() && LocalNowMs() < giveUpMs) {
            if (!ReadFor(kAvailabilityWaitMs, &response, &gotTime)) return best.value_or(0);
        }
        // A box that does not answer gets its SETTIME at the second itself.
        if (!gotTime) break;
        const int64_t roundTrip = LocalNowMs() - sentMs;
        best = best ? std::min(*best, roundTrip) : roundTrip;
    }
    return best.value_or(0);
}

bool CBoxConnection::SendAlignedSetTime(std::string& error, int64_t& lateMs) {
    const int64_t roundTrip = MeasureRoundTrip();
    const int64_t halfTrip = roundTrip / 2;
    using namespace std::chrono;
    // The next whole second that leaves time to get ready for it.
    const auto now = system_clock::now();
    const int64_t nowMs = duration_cast<milliseconds>(now.time_since_epoch()).count();
    int64_t secondMs = (nowMs / 1000 + 1) * 1000;
    if (secondMs - halfTrip - nowMs < kAlignMarginMs) secondMs += 1000;
    const system_clock::time_point second{milliseconds(secondMs)};
    const std::string argument = FormatBoxClock(second);
    // Reads the box while it waits, so that detections keep flowing; the
    // last milliseconds are slept, not polled, for the moment to be exact.
    const auto sendAt = second - milliseconds(halfTrip);
    while (!m_box.stopRequested.load()) {
        const auto left = duration_cast<milliseconds>(sendAt - system_clock::now()).count();
        if (left <= kAvailabilityWaitMs) break;
        if (!ReadFor(static_cast<int>(
                         std::min<int64_t>(left - kAvailabilityWaitMs, kAvailabilityWaitMs)),
                     nullptr, nullptr))
            break;
    }
    std::this_thread::sleep_until(sendAt);
    // Minus the moment its answer should come back at the latest: the caller
    // adds the moment it did.
    lateMs = -(LocalMilliseconds(sendAt) + roundTrip);
    return m_protocol.SendCommand(m_box, static_cast<int>(BoxCommand::SetTime), argument, error);
}
