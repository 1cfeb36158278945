#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// Reads commands from standard input and watches SIGINT, SIGTERM and SIGHUP
// (the SSH session or terminal that was lost), on a
// thread of its own. It blocks in poll() on standard input, a signal
// descriptor and a wake-up pipe; Stop() writes to the pipe, so the thread ends
// at once whatever standard input does. End of input only ends the reading:
// a service may run with no input at all.
class CConsoleInput {
public:
    static constexpr size_t kMaxLineLength = 4096;

    using LineHandler = std::function<void(const std::string&)>;
    using SignalHandler = std::function<void()>;
    // Told the length of a line that was refused for being too long.
    using OverlongHandler = std::function<void(size_t)>;

    CConsoleInput() = default;
    ~CConsoleInput() { Stop(); }
    CConsoleInput(const CConsoleInput&) = delete;
    CConsoleInput& operator=(const CConsoleInput&) = delete;

    // Blocks the stop signals in the calling thread (call it before any
    // other thread starts, so that every thread inherits the mask).
    static void BlockStopSignals();

    // Lines are handed over without their line end. A line longer than
    // kMaxLineLength is refused whole: running its first part could run
    // another command than the one typed.
    bool Start(int inputFd, LineHandler onLine, SignalHandler onStopSignal,
               OverlongHandler onOverlong);
    void Stop();

private:
    void Loop();
    void Deliver(std::string& pending, size_t& overlong);

    int m_inputFd = -1;
    int m_signalFd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    LineHandler m_onLine;
    SignalHandler m_onStopSignal;
    OverlongHandler m_onOverlong;
    std::thread m_thread;
};
