#pragma once

#include "base/Text.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// The commands a script or an operator types to a simulator program, one a
// line on its standard input. Its thread blocks in poll() on the input for at
// most kStopCheckMs at a time, so a stop takes no longer than that. The end
// of the input (or no input at all: a service, a closed descriptor) ends the
// reading and nothing else. Blank lines are skipped; each other line goes,
// trimmed, to the handler on this thread.
class CCommandInput final {
public:
    static constexpr int kStopCheckMs = 100;

    explicit CCommandInput(std::function<void(std::string_view)> handle, int fd = STDIN_FILENO)
        : m_handle(std::move(handle)), m_fd(fd) {}
    ~CCommandInput() { Stop(); }
    CCommandInput(const CCommandInput&) = delete;
    CCommandInput& operator=(const CCommandInput&) = delete;

    void Start() {
        // Started in the background of an interactive shell ("boxsim &"), a
        // read of the terminal would stop the whole program; ignored, the
        // read fails instead and only the commands end.
        std::signal(SIGTTIN, SIG_IGN);
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

    // One line on the standard output, whole among the lines other threads
    // print there (answers, reports), and flushed: a script waits for it.
    static void Say(const std::string& line) {
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        std::cout << line << std::endl;
    }

private:
    // A command is a word and a number or two: anything longer is garbage,
    // dropped before it fills memory.
    static constexpr size_t kMaxLine = 4096;

    void Run() {
        std::string input;
        char chunk[1024];
        while (!m_stop) {
            pollfd ready{m_fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, kStopCheckMs);
            if (polled < 0 && errno == EINTR) continue;
            if (polled < 0 || (ready.revents & POLLNVAL)) return;
            if (polled == 0) continue;
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                // The last command may lack its line end ("printf quit").
                Handle(input);
                return;
            }
            input.append(chunk, static_cast<size_t>(n));
            size_t begin = 0;
            for (size_t end; (end = input.find('\n', begin)) != std::string::npos; begin = end + 1)
                Handle(std::string_view(input).substr(begin, end - begin));
            input.erase(0, begin);
            if (input.size() > kMaxLine) input.clear();
        }
    }

    void Handle(std::string_view line) {
        line = Trim(line, " \t\r");
        if (!line.empty()) m_handle(line);
    }

    const std::function<void(std::string_view)> m_handle;
    const int m_fd;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
