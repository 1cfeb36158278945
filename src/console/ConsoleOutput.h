#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

// Standard output of the console, written by a thread of its own so that a
// reader that stops reading (a terminal paused with Ctrl-S, a stalled SSH
// session) never blocks the window thread nor makes memory grow.
//
// Lines wait in one buffer of at most kMaxBufferedBytes. When it is full,
// droppable lines (the detection and summary rows, which the files and the
// status keep anyway) are left out until the buffer has drained, then
// "[Dropped] N rows" says how many; every other line (log, messages, errors)
// is always kept.
//
// Shape: the writer blocks in write() on the output, or waits for lines.
// Finish() waits at most its limit for the reader; past it the writer is let
// go, still blocked, with the state it shares, and the process may end.
class CConsoleOutput final {
public:
    static constexpr size_t kMaxBufferedBytes = 1 << 20;
    static constexpr std::chrono::milliseconds kFinishLimit{2000};

    explicit CConsoleOutput(std::FILE* out);
    ~CConsoleOutput();
    CConsoleOutput(const CConsoleOutput&) = delete;
    CConsoleOutput& operator=(const CConsoleOutput&) = delete;

    // One whole line, its line end included. Never blocks on the reader.
    void Write(std::string line, bool droppable);
    // Bytes waiting to be written, or being written.
    size_t BufferedBytes() const;
    // Writes what waits, waiting at most `limit` for the reader; idempotent.
    void Finish(std::chrono::milliseconds limit = kFinishLimit);

private:
    struct CShared;
    static void WriterLoop(std::shared_ptr<CShared> shared);

    std::shared_ptr<CShared> m_shared;
    std::thread m_writer;
};
