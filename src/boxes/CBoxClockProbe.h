#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A box clock's distance from the computer's: box minus computer, so that a
// box ahead has a positive offset. The true offset lies within
// offsetMs ± uncertaintyMs.
struct CClockOffset {
    int64_t offsetMs = 0;
    int64_t uncertaintyMs = 0;
};

// "+412 ms ±3": the offset with its sign ("+0" for zero), then the uncertainty.
std::string FormatClockOffset(const CClockOffset& offset);

// Milliseconds of local wall-clock time since 1970-01-01 00:00 local, the
// scale on which a box's "YYYY-MM-DD;HH:MM:SS" and the computer's clock are
// compared (a box keeps local time).
int64_t LocalMilliseconds(std::chrono::system_clock::time_point when);
// The box second of a GetTime response "GETTIME;YYYY-MM-DD;HH:MM:SS", in
// local seconds on the scale above; nothing for an unusable response.
std::optional<int64_t> ParseBoxSecond(std::string_view response);

// Finds a box's clock offset to the millisecond although the box answers
// GETTIME in whole seconds.
//
// Every answer says that the box's clock showed second S at a moment between
// the sending of its GETTIME (s) and its receipt (r), so the offset lies in
// [S*1000 - r, S*1000 + 1000 - s). The probe keeps the intersection of these
// ranges; the tightest bounds come from the answers on either side of a turn
// of the box's second (the last GETTIME sent that still showed the old
// second, the first received that showed the new one). So it asks at the
// start, then at short intervals across the span where the next turn may
// fall, each turn narrowing the span for the next one, a second later.
//
// Pure logic on millisecond times of LocalMilliseconds(): the caller sends,
// reads and times; one GETTIME is in flight at a time.
class CBoxClockProbe final {
public:
    static constexpr int kMaxRequests = 40;
    static constexpr int64_t kMaxDurationMs = 2500;

    explicit CBoxClockProbe(int64_t startMs);

    // When to send the next GETTIME (it may be now or past); nothing when the
    // measurement is over: precise enough, out of requests, or too late to
    // see another answer within kMaxDurationMs.
    std::optional<int64_t> NextSendMs(int64_t nowMs) const;
    // The GETTIME sent at `sentMs` was answered at `receivedMs` with box
    // second `boxSecond`.
    void AddAnswer(int64_t boxSecond, int64_t sentMs, int64_t receivedMs);
    // A GETTIME went out at `sentMs`.
    void CountRequest() { ++m_requests; }

    int Requests() const { return m_requests; }
    int64_t DeadlineMs() const { return m_startMs + kMaxDurationMs; }
    // Nothing until a first answer came.
    std::optional<CClockOffset> Offset() const;

private:
    // The turn whose span is still ahead of a GETTIME sent at `nowMs`.
    int64_t TurnAhead(int64_t nowMs) const;

    int64_t m_startMs;
    int m_requests = 0;
    bool m_known = false;
    // The offset lies in [m_low, m_high).
    int64_t m_low = 0;
    int64_t m_high = 0;
    // The round trip of the last answer.
    int64_t m_roundTripMs = 0;
    // The turn being watched and the spacing of its GETTIMEs, chosen when it
    // is first watched so that a turn takes at most kRequestsPerTurn of them.
    int64_t m_turn = INT64_MIN;
    int64_t m_periodMs = 0;
    int64_t m_lastSentMs = 0;
};
