#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

// A moment of CLOCK_MONOTONIC (std::chrono::steady_clock here), in ns.
struct CStallInterval {
    int64_t from = 0;
    int64_t to = 0;
};

// Another process on the same machine that does nothing but wake every
// millisecond, and notes each wake-up that came late for another reason than
// waiting for a free CPU (the kernel counts that wait for it). Such a wake-up
// means the whole machine stood still (a virtual machine whose host ran
// something else, typically), and no program on it could have answered in
// time: a benchmark can tell such a stall from its own slowness, and a busy
// machine is not mistaken for one. A process of its own, not a thread, so
// that nothing of the measured program (a lock of its address space, its
// allocator) can hold it up.
//
// Make it before any thread starts: it forks.
class CMachineStallProbe final {
public:
    static constexpr int64_t kPeriodNs = 1'000'000;
    // Stalls longer than this are noted; shorter delays are ordinary timer
    // slack.
    static constexpr int64_t kNotedNs = 5'000'000;

    CMachineStallProbe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        const pid_t parent = getpid();
        m_child = fork();
        if (m_child < 0) throw std::runtime_error("fork failed");
        if (m_child == 0) {
            close(fds[0]);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(0);
            WatchForever(fds[1]);
        }
        close(fds[1]);
        m_read = fds[0];
    }
    ~CMachineStallProbe() {
        Stop();
        if (m_read >= 0) close(m_read);
    }
    CMachineStallProbe(const CMachineStallProbe&) = delete;
    CMachineStallProbe& operator=(const CMachineStallProbe&) = delete;

    // Ends the watch and returns the stalls seen, oldest first: from the
    // moment the late wake-up was due to the moment it came.
    std::vector<CStallInterval> Stop() {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
            m_child = -1;
            CStallInterval stall;
            while (read(m_read, &stall, sizeof stall) == static_cast<ssize_t>(sizeof stall))
                m_stalls.push_back(stall);
        }
        return m_stalls;
    }

    // How much of [from, to] the machine spent in `stalls` (sorted, apart).
    static int64_t OverlapNs(const std::vector<CStallInterval>& stalls, int64_t from, int64_t to) {
        int64_t overlap = 0;
        for (const CStallInterval& stall : stalls) {
            if (stall.from >= to) break;
            overlap += std::max<int64_t>(0, std::min(to, stall.to) - std::max(from, stall.from));
        }
        return overlap;
    }

private:
    static int64_t Now() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    }

    // How long this thread has waited, runnable, for a CPU; -1 if unknown.
    static int64_t RunQueueWaitNs(int schedstat) {
        char text[128];
        const ssize_t size = pread(schedstat, text, sizeof text - 1, 0);
        if (size <= 0) return -1;
        text[size] = '\0';
        long long running = 0;
        long long waiting = 0;
        return std::sscanf(text, "%lld %lld", &running, &waiting) == 2 ? waiting : -1;
    }

    // The child's whole life.
    [[noreturn]] static void WatchForever(int out) {
        fcntl(out, F_SETFL, O_NONBLOCK);
        const int schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        const timespec period{0, kPeriodNs};
        int64_t last = Now();
        int64_t lastWait = RunQueueWaitNs(schedstat);
        for (;;) {
            nanosleep(&period, nullptr);
            const int64_t now = Now();
            const int64_t wait = RunQueueWaitNs(schedstat);
            const int64_t waitedForCpu = wait >= 0 && lastWait >= 0 ? wait - lastWait : 0;
            // The wait for a CPU comes after the wake-up: the stall is what
            // lies before it.
            const int64_t stalled = now - last - kPeriodNs - waitedForCpu;
            if (stalled > kNotedNs) {
                const CStallInterval stall{last + kPeriodNs, last + kPeriodNs + stalled};
                // The pipe holds thousands; past that, a stall goes unnoted
                // rather than holding the watch up.
                const ssize_t written = write(out, &stall, sizeof stall);
                static_cast<void>(written);
            }
            last = now;
            lastWait = wait;
        }
    }

    pid_t m_child = -1;
    int m_read = -1;
    std::vector<CStallInterval> m_stalls;
};
