#pragma once

#include "CBoxSimClock.h"
#include "CBoxSimulator.h"
#include "base/CFileDescriptor.h"
#include "common/CServingThread.h"

#include <ctime>
#include <string_view>

// A line with 8 fields or more is a detection for whoever reads the box; an
// empty last field after a final ';' does not count, as on the reading side.
inline bool HasDetectionFields(std::string_view line) {
    size_t fields = 1;
    for (char c : line) fields += c == ';' ? 1 : 0;
    if (!line.empty() && line.back() == ';') --fields;
    return fields >= 8;
}

// The simulator's insides, shared by its source files: CBoxSimulator.cpp (the
// public face and the requests that cross threads), CBoxSimulatorLink.cpp (the
// serving thread, the socket or pseudo-terminal, the commands) and
// CBoxSimulatorOutput.cpp (the output queue, the stream and the accounting of
// what was sent).
//
// The serving thread owns the link, the output buffer and the box file. It
// blocks in poll() on the link, the listening socket and an eventfd; every
// request from another thread writes the eventfd, so Stop() ends the thread
// within one loop turn. Other threads touch only the atomics and what
// m_mutex guards.
class CBoxSimulator::CImpl final {
public:
    explicit CImpl(COptions options);
    ~CImpl();

    bool Start(std::string& error);
    void Stop();

    // Public requests.
    void SetStream(CStream stream);
    void QueueSend(std::string bytes, bool isDetection);
    void DropConnection();
    void DropAfterLines(int64_t lines);
    void CutNextLine();
    void SetRate(double rate);
    void Burst(int64_t lines);
    void SetPaused(bool paused);
    void SetRefuseConnections(bool refuse);
    std::vector<std::string> SentDetections() const;
    std::vector<std::string> ReceivedCommands() const;
    std::string DetectionLine(const std::string& chip,
                              std::chrono::system_clock::time_point when) const;

    // Read-only after Start().
    const COptions m_options;
    std::atomic<int> m_port{0};
    std::string m_devicePath;

    CBoxSimClock m_clock;
    std::atomic<int64_t> m_responseDelayMs{0};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_refuse{false};
    std::atomic<bool> m_pushing{false};
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_connectionCount{0};
    std::atomic<int64_t> m_linesSent{0};
    // The link took no more bytes at the last write though some were left.
    std::atomic<bool> m_stalled{false};
    // Connections to accept and close at once (a box still starting up).
    std::atomic<int> m_closeNext{0};
    // Set m_closeNext to 1 when the drop of DropAfterLines comes (a reboot).
    std::atomic<bool> m_rebootAtDrop{false};
    // The stream produces nothing (SetPaused).
    std::atomic<bool> m_paused{false};

private:
    // A command answer waiting for its moment (SetResponseDelay). Its effect
    // on pushing or reading happens when it goes out, so that no detection
    // goes ahead of the answer that turned the stream on.
    enum class EAction { None, PushOn, PushOff, ReadOn, ReadOff, GetTime };
    struct CResponse {
        std::chrono::steady_clock::time_point due;
        std::string text;
        EAction action = EAction::None;
    };
    // One line in the output buffer that must be accounted for once written:
    // a detection, or a stream line (for rewinding the stream at a drop).
    struct CLineRecord {
        uint64_t start = 0;  // absolute byte offsets in the link's output
        uint64_t end = 0;
        uint32_t length = 0;  // without its line end
        bool isDetection = false;
        int64_t streamIndex = -1;  // -1: not from the stream
        uint64_t streamGeneration = 0;
    };

    // CBoxSimulatorLink.cpp
    void Run();
    bool OpenListener(std::string& error);
    bool OpenPseudoTerminal(std::string& error);
    void TakeRequests();
    void Accept();
    void ReadCommands();
    void HandleCommand(const std::string& line);
    void Respond(std::string text, EAction action);
    void EmitDueResponses(std::chrono::steady_clock::time_point now);
    void Apply(EAction action, std::string& text);
    // The link ends: dropped by the box, or gone on the far side (closed,
    // serial hang-up, an error).
    enum class EEnd { Dropped, Gone };
    void EndSession(EEnd end = EEnd::Gone);
    void DiscardUnreadInput();
    void BeginSession();
    std::string BoxClockText() const;

    // CBoxSimulatorOutput.cpp
    void Append(const std::string& bytes, bool isDetection, int64_t streamIndex);
    // Returns when the next line of a paced stream falls due (max(): none).
    std::chrono::steady_clock::time_point Generate(std::chrono::steady_clock::time_point now);
    void WriteSome();
    // Where in m_out the line to cut is cut: its first half goes out; npos
    // when no cut is asked for or no line to cut is there yet.
    size_t CutPoint();
    void Account(uint64_t writtenUpTo);
    void DiscardOutput();
    void FlushBoxFile();
    const char* DateTimeText(time_t seconds);
    // "YYYY-MM-DD;HH:MM:SS" in local time (TZ is honoured).
    static void FormatLocalDateTime(time_t seconds, char (&text)[32]);

    bool HasLink() const { return m_link.IsOpen() && m_sessionOpen; }

    // Serving thread.
    CFileDescriptor m_listener;  // TCP only
    CFileDescriptor m_link;      // the connection, or the pty master
    bool m_sessionOpen = false;  // serial: the far side has the device open
    CFileDescriptor m_boxFile;
    std::string m_boxFileBuffer;
    std::string m_input;
    std::deque<CResponse> m_responses;
    bool m_reading = true;  // START/STOP: the box reads tags (kept across links)

    // The link's output: bytes [m_outBase, m_outBase + m_out.size()) of the
    // session, of which those before m_outBase + m_outWritten went out.
    std::string m_out;
    size_t m_outWritten = 0;
    uint64_t m_outBase = 0;
    std::deque<CLineRecord> m_records;
    int64_t m_detectionsInFlight = 0;

    // Rate keeping: lines produced since m_rateStart.
    std::chrono::steady_clock::time_point m_rateStart;
    int64_t m_rateLines = 0;
    // Generate() stopped at a full batch with lines left to produce.
    bool m_moreToGenerate = false;
    uint64_t m_seenGeneration = 0;
    uint64_t m_seenRateEpoch = 0;

    // One cached "YYYY-MM-DD;HH:MM:SS" text per second of the box clock.
    time_t m_cachedSecond = -1;
    char m_cachedText[32] = {};

    // Shared with other threads.
    mutable std::mutex m_mutex;
    CServingThread m_serving{m_mutex};
    bool m_dropRequested = false;
    CStream m_stream;
    uint64_t m_streamGeneration = 1;
    int64_t m_streamPosition = 0;
    int64_t m_dropAfter = -1;  // detection lines left before a drop; -1: none
    bool m_cutNext = false;    // CutNextLine() asked, not yet done
    int64_t m_burstLeft = 0;   // lines of a burst still to produce
    // Counts the changes after which the rate starts over from now.
    uint64_t m_rateEpoch = 0;
    std::deque<std::pair<std::string, bool>> m_pendingSends;
    std::vector<std::string> m_sent;
    std::vector<std::string> m_commands;
};
