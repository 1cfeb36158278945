#include "boxes/CBoxClockProbe.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace {

// Spread over one turn: after the first turn the span is about a fifteenth
// of a second, after the second a few milliseconds.
constexpr int64_t kRequestsPerTurn = 15;
// Half a span this small is as good as a whole-second box can be read.
constexpr int64_t kEnoughMs = 1;
// An answer takes at least this long to be of use, even on loopback.
constexpr int64_t kMinPeriodMs = 1;

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

std::string FormatClockOffset(const CClockOffset& offset) {
    const std::string sign = offset.offsetMs < 0 ? "" : "+";
    return sign + std::to_string(offset.offsetMs) + " ms \xC2\xB1" +
           std::to_string(offset.uncertaintyMs);
}

int64_t LocalMilliseconds(std::chrono::system_clock::time_point when) {
    const int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(FloorDiv(ms, 1000));
    std::tm local{};
    localtime_r(&seconds, &local);
    return ms + static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

std::optional<int64_t> ParseBoxSecond(std::string_view response) {
    const std::string text(response);
    int year = 0;
    int month = 0;
    int day = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "GETTIME;%4d-%2d-%2d;%2d:%2d:%2d%n", &year, &month, &day, &hours,
                    &minutes, &seconds, &consumed) != 6 ||
        static_cast<size_t>(consumed) != text.size())
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hours > 23 || minutes > 59 ||
        seconds > 60 || hours < 0 || minutes < 0 || seconds < 0)
        return std::nullopt;
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           hours * 3600 + minutes * 60 + seconds;
}

CBoxClockProbe::CBoxClockProbe(int64_t startMs) : m_startMs(startMs) {}

std::optional<CClockOffset> CBoxClockProbe::Offset() const {
    if (!m_known) return std::nullopt;
    // The middle of [m_low, m_high), and half its width rounded up so that
    // the range given holds every offset still possible.
    const int64_t width = m_high - m_low;
    return CClockOffset{m_low + FloorDiv(width, 2), (width + 1) / 2};
}

int64_t CBoxClockProbe::TurnAhead(int64_t nowMs) const {
    // Turn k (the box showing second k) happens at computer time k*1000 -
    // offset, within (k*1000 - m_high, k*1000 - m_low]; the first whose span
    // has not ended by the time a GETTIME sent now reaches the box.
    const int64_t reachedMs = nowMs + m_roundTripMs / 2;
    return FloorDiv(reachedMs + m_low, 1000) + 1;
}

std::optional<int64_t> CBoxClockProbe::NextSendMs(int64_t nowMs) const {
    if (m_requests >= kMaxRequests) return std::nullopt;
    if (!m_known) return nowMs < DeadlineMs() ? std::optional<int64_t>(nowMs) : std::nullopt;
    if (m_high - m_low <= 2 * kEnoughMs) return std::nullopt;
    // The first GETTIME of a span reaches the box as the span opens; the
    // next ones follow at the turn's spacing.
    const int64_t spanStart = TurnAhead(nowMs) * 1000 - m_high - m_roundTripMs / 2;
    const int64_t next = std::max({spanStart, m_lastSentMs + m_periodMs, nowMs});
    // Its answer must come back within the bound.
    if (next + m_roundTripMs >= DeadlineMs()) return std::nullopt;
    return next;
}

void CBoxClockProbe::AddAnswer(int64_t boxSecond, int64_t sentMs, int64_t receivedMs) {
    const int64_t low = boxSecond * 1000 - receivedMs;
    const int64_t high = boxSecond * 1000 + 1000 - sentMs;
    m_roundTripMs = std::max<int64_t>(0, receivedMs - sentMs);
    if (!m_known || std::max(low, m_low) >= std::min(high, m_high)) {
        // The first answer, or one that contradicts the others (the box's
        // clock was set meanwhile): start again from it.
        m_low = low;
        m_high = high;
        m_known = true;
        m_turn = INT64_MIN;
    } else {
        m_low = std::max(low, m_low);
        m_high = std::min(high, m_high);
    }
    m_lastSentMs = sentMs;
    // A new turn to watch: its GETTIMEs are spread over its whole span.
    const int64_t turn = TurnAhead(receivedMs);
    if (turn != m_turn) {
        m_turn = turn;
        const int64_t left =
            std::max<int64_t>(1, std::min<int64_t>(kMaxRequests - m_requests, kRequestsPerTurn));
        m_periodMs = std::max(kMinPeriodMs, (m_high - m_low) / left);
    }
}
