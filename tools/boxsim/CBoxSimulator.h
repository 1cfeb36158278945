#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A Macsha timing box on loopback, for tests, benchmarks and the demo. It
// answers the box commands (START, STOP, GETTIME, SETTIME;..., PUSHTAGS;true|
// false, SETBOUNCE;n), keeps its own clock, streams detection lines while
// pushing is on, writes every detection it sends to its own box file, and
// misbehaves on request.
//
// It serves one connection at a time over TCP (127.0.0.1, a port of its
// choosing unless given) or drives the master side of a pseudo-terminal that
// stands for a serial line. Its threads: one that accepts and serves the
// link. Every public member may be called from any thread.
//
// Pushing is per link: a new connection starts with it off. STOP makes the
// box stop reading tags (the stream pauses, answers still come) until START;
// that state outlives a link, as it does in a real box. Each detection is
// sent once: a line cut by a drop is lost, lines not yet begun go out on the
// next link.
//
// Serial mode has no connection to accept: the link counts as connected while
// the device is open on the far side (and before anyone first opened it).
// Closing the device there ends the link like a TCP close; opening it again
// is a new link. DropConnection and DropAfterLines end the link in the same
// way without closing the device: the box falls silent with pushing off, as
// if its cable had been pulled for a moment. SetRefuseConnections does nothing.
class CBoxSimulator final {
public:
    struct COptions {
        // The first field of every detection line.
        std::string boxId = "1";
        // Field 2: the first part of the chip key ("prefix-chip" in the chip
        // table).
        std::string chipPrefix = "AA";
        // Where every detection line sent is appended (CR LF ends); empty: none.
        std::string boxFilePath;
        // TCP port to listen on; 0: any free port.
        int port = 0;
        // Serve a pseudo-terminal instead of TCP.
        bool serial = false;
        // Keep every detection line sent for SentDetections(). Benchmarks that
        // stream millions of lines turn it off: SentDetections() then stays
        // empty, while LinesSent() and the box file go on as usual.
        bool recordSent = true;
    };

    // How detection lines are produced while pushing is on.
    struct CStream {
        // Lines taken as they are from a script (its lines without line ends).
        std::vector<std::string> scriptLines;
        // Else generated: lines 1 to `count` (0: endless), line n of chip
        // `firstChip + (n - 1) % chips` ("%06d"), timed by the box clock.
        int64_t count = 0;
        int chips = 100;
        int firstChip = 1;
        // The line the stream starts at: a box started again with the line
        // after its last one goes on with its stream (chips and their order)
        // instead of repeating it. Scripts start at their line `firstLine` too.
        int64_t firstLine = 1;
        // Lines per second; 0: as fast as the link takes them.
        double rate = 0;
    };

    explicit CBoxSimulator(COptions options);
    ~CBoxSimulator();
    CBoxSimulator(const CBoxSimulator&) = delete;
    CBoxSimulator& operator=(const CBoxSimulator&) = delete;

    // Starts listening (or opens the pseudo-terminal). False with a reason
    // when that fails.
    bool Start(std::string& error);
    void Stop();

    int Port() const;
    // The slave side's device path of the pseudo-terminal (serial mode).
    std::string DevicePath() const;

    // What to stream while pushing is on; replaces the previous stream and
    // starts from its beginning.
    void SetStream(CStream stream);
    // Sends these lines now (whatever the pushing state), each followed by a
    // line feed, recorded as sent detections when they have 8 fields or more.
    // Returns at once; without a link the lines wait for the next one.
    void SendLines(const std::vector<std::string>& lines);
    // Sends raw bytes now, as they are (garbage, half lines, CR without LF);
    // queued like SendLines.
    void SendRaw(const std::string& bytes);

    // Misbehaviour.
    // Closes the current connection now (the box stays ready for the next).
    // Returns once it is closed.
    void DropConnection();
    // Closes the connection after `lines` more detection lines were sent: the
    // far side gets exactly those lines whole and not a byte more. Negative:
    // no drop.
    void DropAfterLines(int64_t lines);
    // Every response waits this long before it is sent.
    void SetResponseDelay(std::chrono::milliseconds delay);
    // Responses are never sent (commands are still recorded).
    void SetSilent(bool silent);
    // Refuses connections (TCP: stops listening until false again).
    void SetRefuseConnections(bool refuse);
    // A box that reboots: after `lines` more detection lines it closes the
    // link (as DropAfterLines), and the next connection after that is
    // accepted and closed at once, as by a box still starting up; the one
    // after is served as usual. TCP only.
    void RebootAfterLines(int64_t lines);
    // The next `count` connections are accepted and closed at once. TCP only.
    void CloseNextConnections(int count);

    // The next detection line goes out only in part (its first half), then
    // the link closes as a pulled cable would. The cut line counts as never
    // sent (it is not in SentDetections() nor in the box file) and is not sent
    // again: the next link goes on with the line after it. Without a line on
    // its way the cut waits for the next one.
    void CutNextLine();
    // A reboot now: the link drops, the next connection is accepted and
    // closed at once, the one after is served (serial: the link drops).
    void Reboot();
    // The stream's lines per second from now on (0: as fast as the link takes
    // them); the stream goes on where it is.
    void SetRate(double rate);
    // The next `lines` lines of the stream go out as fast as the link takes
    // them, then the rate applies again from that moment.
    void Burst(int64_t lines);
    // Paused, the stream produces no line (a box nobody passes by); the rate
    // starts over when it resumes, with no lines to catch up.
    void SetPaused(bool paused);

    // The box clock: the computer's clock plus an offset, which SETTIME sets
    // (the second named, from the moment it is received) and which drifts.
    // GETTIME answers it in whole seconds; detections carry its milliseconds.
    void SetClockOffset(std::chrono::milliseconds offset);
    // The box clock jumps by `step` (negative: back), as set by hand.
    void StepClock(std::chrono::milliseconds step);
    // The true offset at this moment, drift included: box minus computer.
    std::chrono::milliseconds ClockOffset() const;
    // The box gains `ppm` millionths of the time that passes (negative:
    // loses).
    void SetClockDrift(double ppm);
    // Adds at once the drift of `simulated` time, so that an hour of drift
    // shows without waiting an hour.
    void AdvanceClockDrift(std::chrono::milliseconds simulated);

    bool IsPushing() const;
    bool IsConnected() const;
    int ConnectionCount() const;
    // Detection lines sent whole (as in SentDetections(), even when those
    // are not recorded).
    int64_t LinesSent() const;
    // The reader stopped taking bytes: the last write found the link's
    // buffers full with lines still to go.
    bool IsStalled() const;
    // Every detection line sent whole, in order.
    std::vector<std::string> SentDetections() const;
    // Every command line received, in order, without its line end.
    std::vector<std::string> ReceivedCommands() const;
    // Waits until `predicate` holds or `timeout` passes; true if it held.
    template <class TPredicate>
    bool WaitFor(TPredicate predicate, std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!predicate()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The detection line for `chip` read at box time `when`:
    // "boxId;prefix;chip;YYYY-MM-DD;HH:MM:SS.mmm;1;0;0" (local time).
    std::string DetectionLine(const std::string& chip,
                              std::chrono::system_clock::time_point when) const;

private:
    class CImpl;
    std::unique_ptr<CImpl> m_impl;
};
