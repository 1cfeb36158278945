/*
 * Implements the text exchange with a box over its transport. Commands are built, logged and
 * written with a CR LF ending. Incoming lines are trimmed and classified by their leading command
 * word or, failing that, by their field count. WaitForResponse reads the box itself after a
 * command: it feeds detection lines to the sink and ends on the first other line, a stop request,
 * a lost link or a spent budget of empty waits. InitializeBox chains connect, START and
 * PUSHTAGS;true through these calls, while HandleResponse logs the responses the box thread reads
 * outside any wait.
 */
#include "boxes/CBoxProtocol.h"

#include "base/CChrono.h"
#include "base/CLog.h"
#include "base/CSettings.h"
#include "base/Text.h"
#include "boxes/CIpicoBox.h"
#include "detections/CDetectionParser.h"
#include "detections/CDetectionSink.h"
#include "detections/CInvalidLineLimiter.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <exception>
#include <thread>

namespace {

// The level from which every line sent (">>->>") and received ("<<-<<") is logged; the level is
// tested first so the text is built only when it will be written.
constexpr int kProtocolLevel = 100;
// The level of the line that reports a successful connection in InitializeBox.
constexpr int kInitializedLevel = 20;
// The empty availability test of a response wait, counted against its budget.
constexpr int kWaitStepMs = 5;
// Budgets, in seconds of empty waits, for the START and PUSHTAGS responses awaited in
// InitializeBox.
constexpr int kStartSeconds = 5;
constexpr int kPushTagsSeconds = 5;
// An unrecognised line with at least this many fields is taken as a detection.
constexpr int kDetectionFields = 8;
// A GETTIME response is used only with exactly this many fields, its date and clock being fields 1
// and 2.
constexpr int kGetTimeFields = 3;

// Pairs a leading command word with the kind ParseBoxLine reports for it.
struct CLineKindPrefix {
    const char* word;
    BoxLineKind kind;
};

// The command words a response starts with. None is the start of another, so
// the order in which they are tried does not change a line's kind.
constexpr std::array<CLineKindPrefix, 6> kLineKinds{{
    {"PUSHTAGS", BoxLineKind::PushTags},
    {"GETTIME", BoxLineKind::GetTime},
    {"SETTIME", BoxLineKind::SetTime},
    {"SETBOUNCE", BoxLineKind::SetBounce},
    {"START", BoxLineKind::Start},
    {"STOP", BoxLineKind::Stop},
}};

// Any blank before the line; after it only the line end and spaces: a tab
// there ends a field.
std::string_view TrimBoxLine(std::string_view line) {
    return TrimRight(TrimLeft(line, kWhitespace), " \r\n");
}

// "[%d] Box %d %s": the thread, the box number and the transport's label.
std::string WaitLabel(CIpicoBox& box) {
    return CLineChannel::ThreadLabel(std::to_string(box.Number()) + " " +
                                     box.Transport().GetLabel());
}

}  // namespace

// Example: " +60" gives 60 and Valid, and "12abc" gives 12 with the rest ignored. "-3" gives
// OutOfRange, while an empty or letter-led text gives NotANumber. `seconds` is written only on
// Valid.
EBounceValue ParseBounceSeconds(std::string_view text, int& seconds) {
    // As "%d" reads it: blanks, a sign, digits, and whatever follows ignored;
    // but a number past an int is refused instead of wrapping around.
    text = TrimLeft(text, kWhitespace);
    // std::from_chars accepts no leading plus sign, so it is dropped first.
    if (text.starts_with('+')) text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::invalid_argument) return EBounceValue::NotANumber;
    // A negative value fits an int but is outside the protocol's range, so it is reported like an
    // overflow.
    if (error == std::errc::result_out_of_range || value < 0) return EBounceValue::OutOfRange;
    seconds = value;
    return EBounceValue::Valid;
}

// The divisions truncate: 59 gives "59s", 90 gives "1mn", 3599 gives "59mn" and 7200 gives "2h".
std::string FormatBounce(int seconds) {
    if (seconds < 60) return std::to_string(seconds) + "s";
    if (seconds < 3600) return std::to_string(seconds / 60) + "mn";
    return std::to_string(seconds / 3600) + "h";
}

std::string FormatBoxClock(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r fills the caller's own struct, so threads calling this at once share no static
    // result.
    localtime_r(&seconds, &local);
    char text[64];
    // struct tm counts years from 1900 and months from 0, hence the two corrections.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d;%02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// `code` is cast to BoxCommand, and any value outside the five known ones is refused before
// anything is written. A failed write closes the transport, so later sends and waits see a lost
// link. A short write leaves it open and only reports the failure.
bool CBoxProtocol::SendCommand(CIpicoBox& box, int code, std::string_view argument,
                               std::string& error) {
    error.clear();
    CComBox& transport = box.Transport();
    if (!transport.IsConnected()) {
        error = kNotConnected;
        return false;
    }
    std::string command;
    switch (static_cast<BoxCommand>(code)) {
        case BoxCommand::SetTime:
            command = "SETTIME;" + std::string(argument);
            break;
        case BoxCommand::GetTime:
            command = "GETTIME";
            break;
        case BoxCommand::PushTags:
            command = "PUSHTAGS;" + std::string(argument);
            break;
        case BoxCommand::Start:
            command = "START";
            break;
        case BoxCommand::Stop:
            command = "STOP";
            break;
        default:
            error = "Unknown command code: " + std::to_string(code);
            return false;
    }
    if (m_log.Level() >= kProtocolLevel) m_log.Log(kProtocolLevel, ">>->> " + command);
    // Each command line ends with CR LF.
    const std::string line = command + "\r\n";
    const int written = transport.Write(line.data(), static_cast<int>(line.size()));
    if (written < 0) {
        error = "Erreur envoi de commande (" + std::to_string(code) + ") au boîtier";
        transport.Close();
        return false;
    }
    if (written < static_cast<int>(line.size())) {
        error = "Erreur écriture commande (" + std::to_string(code) + ") au boîtier";
        return false;
    }
    return true;
}

// Follows the same sequence as SendCommand, but sends the text as given with no check of its
// words; the command itself appears in the error text instead of a code.
bool CBoxProtocol::SendRawCommand(CIpicoBox& box, std::string_view command, std::string& error) {
    error.clear();
    CComBox& transport = box.Transport();
    if (!transport.IsConnected()) {
        error = kNotConnected;
        return false;
    }
    if (m_log.Level() >= kProtocolLevel) m_log.Log(kProtocolLevel, ">>->> " + std::string(command));
    const std::string line = std::string(command) + "\r\n";
    const int written = transport.Write(line.data(), static_cast<int>(line.size()));
    if (written < 0) {
        error = "Erreur envoi de commande (" + std::string(command) + ") au boîtier";
        transport.Close();
        return false;
    }
    if (written < static_cast<int>(line.size())) {
        error = "Erreur écriture commande (" + std::string(command) + ") au boîtier";
        return false;
    }
    return true;
}

// The trimmed line is stored in `response` and logged before it is classified, so even a rejected
// line is there for the caller's error message. Command words are tested before the field count,
// so a command response is never taken for a detection, whatever its number of fields.
bool CBoxProtocol::ParseBoxLine(std::string_view line, std::string& response, BoxLineKind& kind) {
    const std::string_view trimmed = TrimBoxLine(line);
    response.assign(trimmed);
    if (m_log.Level() >= kProtocolLevel) m_log.Log(kProtocolLevel, "<<-<< " + response);
    for (const CLineKindPrefix& prefix : kLineKinds) {
        if (trimmed.starts_with(prefix.word)) {
            kind = prefix.kind;
            return true;
        }
    }
    if (CountBoxFields(trimmed) >= kDetectionFields) {
        kind = BoxLineKind::Detection;
        return true;
    }
    kind = BoxLineKind::Rejected;
    return false;
}

void CBoxProtocol::LogNoResponse(CIpicoBox& box, std::string_view expected, int seconds) {
    m_log.Log(0, "+ " + WaitLabel(box) + " : No response for command " + std::string(expected) +
                     " after " + std::to_string(seconds) + "s");
}

bool CBoxProtocol::WaitForResponse(CIpicoBox& box, std::string_view expected, int seconds,
                                   std::string& text) {
    text.clear();
    const std::string label = WaitLabel(box);
    // Example: 5 seconds give a 5000 ms budget; at 5 ms per empty test, the wait gives up after
    // 1001 empty tests (5005 > 5000). The GMacshaReadMsDelta sleep of each turn is not counted, so
    // the real time is longer.
    const int budgetMs = seconds * 1000;
    CComBox& transport = box.Transport();
    // Detections that come in while a command waits are processed like those
    // the box thread reads; their statistics stay with the wait.
    CDetectionStats stats;
    int waitedMs = 0;
    // A link that is gone answers nothing: waiting out the budget on it would
    // only delay the reconnection and blame the box for silence.
    const auto lost = [&] {
        m_log.Log(0, "+ " + label + " : Connection lost while waiting for response to command " +
                         std::string(expected));
        return false;
    };
    try {
        // A stop request ends the loop, and the wait returns false without any log.
        while (!box.stopRequested.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_settings.GMacshaReadMsDelta));
            const int ready = transport.WaitForData(kWaitStepMs);
            // 0 is a test that found nothing; a negative result while the link is still up is
            // counted as an empty wait too.
            if (ready != 1) {
                if (ready < 0 && !transport.IsConnected()) return lost();
                waitedMs += kWaitStepMs;
                if (waitedMs > budgetMs) {
                    LogNoResponse(box, expected, seconds);
                    return false;
                }
                continue;
            }
            std::string line;
            // A failed read on a link that is still connected is retried without touching the
            // budget.
            if (transport.ReadLine(line) < 0) {
                if (!transport.IsConnected()) return lost();
                continue;
            }
            // A box that ends its lines with CR LF sends an empty line as a
            // lone CR: it carries nothing, and taken as an invalid line it
            // would end the wait and leave the response to the next one.
            if (TrimBoxLine(line).empty()) continue;

            std::string response;
            BoxLineKind kind = BoxLineKind::Rejected;
            if (!ParseBoxLine(line, response, kind)) {
                // Ends the wait: one line per wait, no flood to limit here.
                m_log.Log(0, ".. Unknown command: " + response);
                m_log.Log(0, "+ " + label + " : Invalid input: " + response);
                return false;
            }
            if (kind == BoxLineKind::Detection) {
                // Dropping it would lose a runner's passage: it is recorded,
                // and the response may still follow within the budget.
                m_log.Log(0, "+ " + label + " : Unexpected detection read : " + response + " !!!!");
                const CDetectionSource source{box.Label(), transport.GetLabel(),
                                              transport.DetectorId(), box.LastDetections(),
                                              &box.recordedDetections};
                m_sink.ProcessDetectionLine(source, response, stats);
                continue;
            }
            // Set before the prefix check, so on a mismatched response the caller still gets the
            // line that ended the wait.
            text = response;
            if (!response.starts_with(expected)) {
                m_log.Log(0, "+ " + label + " : Unexpected response read : " + response + " !!!!");
                return false;
            }
            if (kind == BoxLineKind::SetTime)
                m_log.Log(0, "+ " + label + " : Box synchronized");
            else if (kind == BoxLineKind::SetBounce)
                m_log.Log(0, "+ " + label + " : Bounce time set");
            return true;
        }
    } catch (const std::exception&) {
        // Any std::exception from the transport or the sink ends the wait as a failure.
        m_log.Log(0, "+ " + label + " : Exception caught in ReadAvailable");
    }
    return false;
}

// Returns Started even when START or PUSHTAGS get no response or a wrong one; only the link state
// after both exchanges decides. A send that fails outright closes the transport, so the next send
// fails with kNotConnected and the result becomes LinkLost.
CBoxProtocol::EInitialized CBoxProtocol::InitializeBox(CIpicoBox& box) {
    CComBox& transport = box.Transport();
    // A transport that reports no port is not tried at all.
    if (!transport.HasPort()) return EInitialized::NotConnected;
    const std::string label = box.Label();
    std::string detectorId;
    std::string host;
    int port = 0;
    transport.GetParameters(detectorId, host, port);

    std::string error;
    if (!transport.Connect(error)) {
        m_log.Log(0, "######## ## " + label + " : Cannot connect on " + host + ":" +
                         std::to_string(port) + ". DetectorId " + detectorId + " : " + error);
        return EInitialized::NotConnected;
    }
    m_log.Log(kInitializedLevel, "+ Box " + std::to_string(box.Number()) + " initialized on " +
                                     host + ":" + std::to_string(port) + ". Detector Id. " +
                                     detectorId);

    std::string text;
    if (SendCommand(box, static_cast<int>(BoxCommand::Start), "", error))
        WaitForResponse(box, "START", kStartSeconds, text);
    else
        m_log.Log(0, "## " + label + " : Error sending command START : " + error);
    if (SendCommand(box, static_cast<int>(BoxCommand::PushTags), "true", error))
        WaitForResponse(box, "PUSHTAGS", kPushTagsSeconds, text);
    else
        m_log.Log(0, "## " + label + " : Error sending command PUSHTAGS;true : " + error);
    // A box that closed during the exchange (one that reboots) is not
    // connected, whatever the connection did a moment ago.
    if (!transport.IsConnected()) {
        // Under a stop request the lost link is expected, so it is not logged.
        if (!box.stopRequested.load())
            m_log.Log(0, "## " + label + " : Connection lost during initialization");
        return EInitialized::LinkLost;
    }
    return EInitialized::Started;
}

void CBoxProtocol::HandleResponse(const std::string& label, BoxLineKind kind,
                                  const std::string& response, bool recognised) {
    if (!recognised) {
        if (!m_sink.InvalidLines().Admit(label)) return;
        m_log.Log(0, ".. Unknown command: " + response);
        m_log.Log(0, "+ " + label + " : Invalid input: " + response);
        return;
    }
    // Start, Stop, PushTags and Detection responses fall to the default case and log nothing here.
    switch (kind) {
        case BoxLineKind::GetTime:
            LogBoxTime(label, response);
            break;
        case BoxLineKind::SetTime:
            m_log.Log(0, "+ " + label + " : Box synchronized");
            break;
        case BoxLineKind::SetBounce: {
            int seconds = 0;
            const std::string_view prefix = "SETBOUNCE;";
            // A response without the "SETBOUNCE;" prefix yields an empty value, which
            // ParseBounceSeconds reports as NotANumber. Example: "SETBOUNCE;90" logs "1mn".
            const std::string_view value = response.starts_with(prefix)
                                               ? std::string_view(response).substr(prefix.size())
                                               : std::string_view();
            switch (ParseBounceSeconds(value, seconds)) {
                case EBounceValue::Valid:
                    m_log.Log(0, "+ " + label + " : Bounce time between 2 detections set to " +
                                     FormatBounce(seconds));
                    break;
                case EBounceValue::OutOfRange:
                    m_log.Log(0, "+ " + label + " : Error setting bounce time: " +
                                     std::string(value) + " is out of range " + kBounceRangeText);
                    break;
                case EBounceValue::NotANumber:
                    m_log.Log(0, "+ " + label + " : Error setting bounce time");
                    break;
            }
            break;
        }
        default:
            break;
    }
}

void CBoxProtocol::LogBoxTime(const std::string& label, const std::string& response) {
    std::array<std::string_view, 8> fields;
    // Any field count other than three, a clock that is not three numbers, or a date CChrono
    // refuses, leaves the function without logging.
    if (SplitBoxFields(response, fields) != kGetTimeFields) return;
    std::string date;
    // The '-' separators are dropped, so "YYYY-MM-DD" reaches SetFromDateTime as "YYYYMMDD".
    for (char c : fields[1])
        if (c != '-') date += c;
    const std::string clock(fields[2]);
    long hours = 0;
    long minutes = 0;
    long seconds = 0;
    if (std::sscanf(clock.c_str(), "%ld:%ld:%ld", &hours, &minutes, &seconds) != 3) return;
    // Noon keeps the calendar day whatever the daylight-saving change.
    CChrono boxDate;
    if (!boxDate.SetFromDateTime(date, "120000", 0)) return;
    char boxClock[64];
    // The box clock is printed zero-padded: "9:5:3" becomes "09:05:03", shown beside the
    // computer's own time of day.
    std::snprintf(boxClock, sizeof boxClock, "%02ld:%02ld:%02ld", hours, minutes, seconds);
    m_log.Log(0, "+ " + label + " : Date " + boxDate.FormatDate() + "  " + boxClock +
                     " (time got at " + CChrono(CChrono::KindTimeOfDayNow).FormatHundredths() +
                     ")");
}
