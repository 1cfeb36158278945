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
// Under a flood of rows each line woke the writer and left in a write() of
// its own, which cost more than the rest of a detection. The window thread
// holds the output while it runs a task or a tick (CBatch): what the tick
// prints leaves in one write when it ends, in the order written. A held
// buffer past kHeldWriteBytes is written anyway, so that holding never makes
// rows drop.
//
// Shape: the writer blocks in write() on the output, or waits for lines.
// Finish() waits at most its limit for the reader; past it the writer is let
// go, still blocked, with the state it shares, and the process may end.
class CConsoleOutput final {
public:
    static constexpr size_t kMaxBufferedBytes = 1 << 20;
    static constexpr std::chrono::milliseconds kFinishLimit{2000};
    static constexpr size_t kHeldWriteBytes = 64 * 1024;

    // Holds the output for its lifetime; batches may nest.
    class CBatch final {
    public:
        explicit CBatch(CConsoleOutput& output) : m_output(output) { m_output.Hold(); }
        ~CBatch() { m_output.Release(); }
        CBatch(const CBatch&) = delete;
        CBatch& operator=(const CBatch&) = delete;

    private:
        CConsoleOutput& m_output;
    };

    explicit CConsoleOutput(std::FILE* out);
    ~CConsoleOutput();
    CConsoleOutput(const CConsoleOutput&) = delete;
    CConsoleOutput& operator=(const CConsoleOutput&) = delete;

    // One whole line, its line end included. Never blocks on the reader.
    void Write(std::string line, bool droppable);
    // Bytes waiting to be written, or being written.
    size_t BufferedBytes() const;
    // Lines written from Hold() to the matching Release() leave together.
    void Hold();
    void Release();
    // Writes what waits, waiting at most `limit` for the reader; idempotent.
    void Finish(std::chrono::milliseconds limit = kFinishLimit);

private:
    struct CShared;
    static void WriterLoop(std::shared_ptr<CShared> shared);

    std::shared_ptr<CShared> m_shared;
    std::thread m_writer;
};
