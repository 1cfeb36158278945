/*
 * Runs a reader thread that turns standard input into lines and the stop signals into a callback,
 * waiting in poll() on a wake-up pipe, a signalfd and the input. Loop() gathers bytes into lines.
 * Deliver() hands each finished line to the line handler or, when it is too long, only its length
 * to the overlong handler. BlockStopSignals() must run before Start(), since a signalfd only
 * receives signals that are blocked. Stop() wakes the loop through the pipe, joins it and closes
 * the descriptors that Start() opened.
 */
#include "console/ConsoleInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // A lost SSH session or a closed terminal: the data still needs the
    // orderly shutdown that writes every file and banner.
    sigaddset(&set, SIGHUP);
    return set;
}

// Closes only a valid descriptor and then marks it -1, so a repeated call does nothing.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

void CConsoleInput::BlockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool CConsoleInput::Start(int inputFd, LineHandler onLine, SignalHandler onStopSignal,
                          OverlongHandler onOverlong) {
    const sigset_t set = StopSignals();
    m_signalFd = signalfd(-1, &set, SFD_CLOEXEC);
    int pipeFds[2];
    // On failure no thread starts, so a later Stop() returns at once.
    if (m_signalFd < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        CloseFd(m_signalFd);
        return false;
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    m_inputFd = inputFd;
    m_onLine = std::move(onLine);
    m_onStopSignal = std::move(onStopSignal);
    m_onOverlong = std::move(onOverlong);
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void CConsoleInput::Stop() {
    if (!m_thread.joinable()) return;
    const char wake = 1;
    // Retried on EINTR. Any byte makes the wake-up pipe readable, which ends Loop() before the
    // join.
    while (write(m_wakeWrite, &wake, 1) < 0 && errno == EINTR) {
    }
    m_thread.join();
    CloseFd(m_signalFd);
    CloseFd(m_wakeRead);
    CloseFd(m_wakeWrite);
}

void CConsoleInput::Deliver(std::string& pending, size_t& overlong) {
    // Example with kMaxLineLength 4096: 4096 bytes then CR LF leave 4097 pending; the CR is
    // removed and the line is delivered. A 5000-byte line was split into 4098 bytes let go of and
    // 902 pending, so the overlong handler is told 5000.
    if (!pending.empty() && pending.back() == '\r') pending.pop_back();
    if (overlong > 0 || pending.size() > kMaxLineLength)
        m_onOverlong(overlong + pending.size());
    else
        m_onLine(pending);
    pending.clear();
    overlong = 0;
}

void CConsoleInput::Loop() {
    std::string pending;
    // Bytes of an over-long line already let go of; its end is still awaited.
    size_t overlong = 0;
    bool inputOpen = true;
    for (;;) {
        pollfd fds[3] = {{m_wakeRead, POLLIN, 0},
                         {m_signalFd, POLLIN, 0},
                         {inputOpen ? m_inputFd : -1, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake-up is checked first, so a stop ends the thread without reading more input or
        // signals.
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            if (read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                m_onStopSignal();
        }
        if (!(fds[2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[1024];
        const ssize_t count = read(m_inputFd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // An unterminated last line is still delivered at end of input or on a read error.
            if (!pending.empty() || overlong > 0) Deliver(pending, overlong);
            inputOpen = false;
            continue;
        }
        for (ssize_t i = 0; i < count; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                Deliver(pending, overlong);
                continue;
            }
            pending += c;
            // One byte of room for the CR of a CR LF; the memory held stays
            // bounded however long the line goes on.
            if (pending.size() > kMaxLineLength + 1) {
                overlong += pending.size();
                pending.clear();
            }
        }
    }
}
