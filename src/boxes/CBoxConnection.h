#pragma once

#include "base/ESound.h"

#include "boxes/CBoxClockProbe.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CBoxProtocol;
class CDetectionSink;
class CIpicoBox;
class CLog;
struct CBoxRequest;
struct CSettings;

// What a box connection tells its owner. Every call comes from the box's
// thread and must only post: the thread never waits for the window thread.
class CBoxConnectionReports {
public:
    virtual ~CBoxConnectionReports() = default;
    // The box's connection changed (reason 0) or its reception failed (1);
    // `generation` is set on the last report of the thread.
    virtual void PostStateChanged(int number, int reason, int generation) = 0;
    // One box of "Connect to boxes" round `startRound` was tried.
    virtual void PostStartTried(int startRound, bool started) = 0;
    virtual void PostSound(ESound sound) = 0;
    // Runs `task` on the window thread while the owner lives.
    virtual void PostTask(std::function<void()> task) = 0;
};

// The life of one box's thread: it connects the box (once for "Connect to
// boxes", or retrying within GBoxReconnectSeconds), sending START and
// PUSHTAGS;true and awaiting their responses itself, then loops: pause
// GMacshaReadMsDelta ms, serve the commands queued for the box (each sent,
// then its response awaited here), then wait at most 5 ms for data and read
// every whole line already there. The detection lines that one read of the
// link brought are recorded together (CDetectionSink::ProcessDetectionLines),
// once the last of them is read or before any other line is handled: one
// write of the incoming file and one hold of the list's lock for them all.
//
// It blocks only in the transport (a connection attempt, bounded by
// GMacshaConnectionTimeout; a 5 ms availability test; a line whose rest is
// on its way) and in its pauses, which look at the stop request every
// kStopPollMs. A stop (CBoxSlots::StopBoxThread) sets stopRequested and
// closes the link, which wakes a blocked read; the thread then ends within
// one of those waits. It never waits for the window thread: what the window
// must know is posted, its last report included.
class CBoxConnection final {
public:
    // How the thread takes its box: connecting once for "Connect to boxes"
    // (reporting the outcome for its start round), or within the
    // reconnection budget.
    enum class EConnect { Once, WithinBudget };

    CBoxConnection(CLog& log, const CSettings& settings, CBoxProtocol& protocol,
                   CDetectionSink& sink, CBoxConnectionReports& reports, CIpicoBox& box);
    CBoxConnection(const CBoxConnection&) = delete;
    CBoxConnection& operator=(const CBoxConnection&) = delete;

    // The whole thread: connect, read until a stop or the loss of the link,
    // hand back the commands never served, and report the end (`generation`).
    void Run(EConnect connect, int generation, int startRound);

private:
    struct CReadState;

    bool ConnectWithinBudget();
    // Reads the box until a stop or the loss of the link; true for a
    // reception failure.
    bool ReadingLoop();
    void ServeRequest(CBoxRequest& request);
    // Reads one line and handles it: a detection joins the group that is
    // recorded once no whole line is left in the transport's buffer (
    // `moreBuffered` false), a response is reported after the group before
    // it is recorded; a GetTime response goes to `getTime` instead when one
    // is given (and `gotTime` is set). False when the link is gone, the
    // group read until then recorded.
    bool ReadOneLine(std::string* getTime, bool* gotTime, bool& moreBuffered);
    // The line just read, not blank: see ReadOneLine.
    void HandleLine(std::string* getTime, bool* gotTime);
    // Records the detection lines of the group read so far, if any.
    void RecordGroup();
    // Reads and handles lines for at most `waitMs`, returning at the first
    // GetTime response when `getTime` is given. False when the link is gone.
    bool ReadFor(int waitMs, std::string* getTime, bool* gotTime);

    // The clock offset to the millisecond (CBoxClockProbe), reading the box
    // meanwhile; nothing when the box did not answer or its link went. At
    // most CBoxClockProbe::kMaxDurationMs and kMaxRequests GETTIMEs.
    std::optional<CClockOffset> MeasureClockOffset(bool showClock, bool& answered);
    // Measures, logs the offset line (level 0 when shown, else that of a
    // routine check), keeps it for the window and the status page, and warns
    // once past GClockWarnMs.
    void CheckClock(bool showClock);
    // The round trip of a GETTIME, the shortest of a few; 0 without answer.
    int64_t MeasureRoundTrip();
    // SETTIME timed so that it reaches the box as the second it names starts.
    // `lateMs` gets minus the latest moment (LocalNowMs) its answer should
    // come back if the box took it on time.
    bool SendAlignedSetTime(std::string& error, int64_t& lateMs);
    // Sends GETTIME; the local time just before it went out in `sentMs`.
    bool SendGetTime(int64_t& sentMs);
    // Local milliseconds (LocalMilliseconds) from the precise real-time
    // clock, the zone taken once per measurement.
    int64_t LocalNowMs() const;
    // Answers the commands that this thread will never serve.
    void RefuseLeftRequests();

    CLog& m_log;
    const CSettings& m_settings;
    CBoxProtocol& m_protocol;
    CDetectionSink& m_sink;
    CBoxConnectionReports& m_reports;
    CIpicoBox& m_box;
    // "Box %d %s", taken when the thread starts.
    std::string m_label;
    // Set while the reading loop runs: what reading a line needs.
    CReadState* m_read = nullptr;
    int64_t m_zoneMs = 0;
};
