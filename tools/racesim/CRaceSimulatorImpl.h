#pragma once

#include "CRaceBook.h"
#include "CRaceSimulator.h"
#include "base/CFileDescriptor.h"
#include "common/CServingThread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>

// The simulator's insides, shared by its source files: CRaceSimulator.cpp (the
// public face and the requests that cross threads), CRaceSimulatorLink.cpp
// (the serving thread, the socket and the output buffer) and
// CRaceSimulatorCommands.cpp (what each command line gets for an answer).
//
// The serving thread owns the socket, the input and output buffers and the
// race book. It blocks in poll() on the connection, the listening socket and
// an eventfd; every request from another thread writes the eventfd, so Stop()
// ends the thread within one loop turn. Other threads touch only the atomics
// and what m_mutex guards.
class CRaceSimulator::CImpl final {
public:
    explicit CImpl(COptions options);
    ~CImpl();

    bool Start(std::string& error);
    void Stop();

    void QueueRaw(std::string bytes);
    // A setting changed: the serving thread takes it at once.
    void Wake() { m_serving.Wake(); }
    void DropConnection();
    // Reading off until `resumeAt` (max(): until asked), or on.
    void SetReading(bool reading, std::chrono::steady_clock::time_point resumeAt);
    std::vector<std::string> ReceivedCommands() const;

    // Read-only after Start().
    const COptions m_options;
    std::atomic<int> m_port{0};

    std::atomic<bool> m_split{false};
    std::atomic<bool> m_reading{true};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_record{true};
    std::atomic<int> m_forcedStatus{0};
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_connectionCount{0};
    std::atomic<int64_t> m_commandCount{0};
    std::atomic<int64_t> m_malformedCount{0};
    std::atomic<int64_t> m_droppedAnswers{0};

private:
    // CRaceSimulatorLink.cpp
    void Run();
    bool OpenListener(std::string& error);
    void TakeRequests();
    void Accept();
    void ReadCommands();
    // Sends what the socket takes now; in split mode one byte when it is due.
    void WriteSome();
    // Keeps the unsent output within its bound by dropping the oldest answers.
    void BoundOutput();
    void EndSession();
    // Reads again once a pause is over; the poll() timeout that wakes us then.
    int ResumeReadingIfDue();
    // Appends the lines gathered for the record file.
    void WriteRecord();
    bool HasLink() const { return m_link.IsOpen(); }
    size_t Pending() const { return m_out.size() - m_outWritten; }

    // CRaceSimulatorCommands.cpp
    // Answers one command line (without its "\n") into m_out; false when it
    // was not well formed.
    bool HandleLine(std::string_view line);
    void Answer(std::string_view text);
    std::string PrintableVersion() const;

    // Serving thread.
    CFileDescriptor m_listener;
    CFileDescriptor m_link;
    std::string m_input;
    std::vector<char> m_chunk;
    // Unsent output is m_out from m_outWritten on.
    std::string m_out;
    size_t m_outWritten = 0;
    std::chrono::steady_clock::time_point m_nextByteAt;  // split mode
    CRaceBook m_book;
    CFileDescriptor m_recordFile;
    std::string m_recordBuffer;

    // Shared with other threads.
    mutable std::mutex m_mutex;
    CServingThread m_serving{m_mutex};
    bool m_dropRequested = false;
    // When a pause of the reading ends; max(): no pause.
    std::chrono::steady_clock::time_point m_resumeReadingAt =
        std::chrono::steady_clock::time_point::max();
    std::string m_pendingRaw;
    std::vector<std::string> m_commands;
};
