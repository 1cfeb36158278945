// End-to-end latency of one detection, against the real console program:
// `tarvex --console --connect --link` in a fresh data folder with four boxes
// and the race software declared on loopback, its standard output read
// through a pipe.
//
// 1. Steady stream: four boxes at 1,500 detections a second each, every
//    detection of a chip of its own, for SECONDS. Each line is stamped on the
//    steady clock as it is written to the box's socket; its AddKepClock
//    command is stamped as the race software reads it, and its [Detections]
//    row as the program's standard output delivers it. Count, median, p99
//    and worst of both delays; every line sent must have its command and its
//    row.
// 2. Burst: one box writes 200,000 lines it held at once, as fast as the link
//    takes them (a box that comes back after holding its buffer), and the
//    time from its first byte until every command reached the race software,
//    and every row the output.
//
// The boxes and the race software are small servers of this benchmark, so
// that the stamps sit right at the sockets: the boxes answer the commands as
// a Macsha box does, the race software answers every AddKepClock with a
// result as the simulator does (the answers flow back into the program as
// they would in a race).
//
// An idle process beside (CMachineStallProbe) notes when the whole machine
// stood still; the delays are judged with those stalls set aside.
//
// Usage: latency_bench [SECONDS]   (default 60)
// Exits 1 when a target is missed or a detection is missing, naming it.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchFiles.h"
#include "BenchJudge.h"
#include "CMachineStallProbe.h"
#include "CRaceBook.h"
#include "CRaceSimulator.h"
#include "base/CFileDescriptor.h"
#include "base/Ipv4Socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kBoxes = 4;
constexpr double kRatePerBox = 1500;
constexpr int kDefaultSeconds = 60;
constexpr int64_t kBurstLines = 200'000;
// Streams: 1 to 4 the boxes' steady lines, 5 the burst. A chip's number is
// its stream times kChipSpan plus its place in the stream, so that every
// command and row names the line it comes from.
constexpr int kStreams = kBoxes + 1;
constexpr int kBurstStream = kBoxes + 1;
constexpr int64_t kChipSpan = 100'000'000;

constexpr double kTargetRaceP99Ms = 2;
constexpr double kTargetRaceWorstMs = 20;
constexpr double kTargetRowP99Ms = 60;
constexpr double kTargetBurstSeconds = 2;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The three stamps of every line of one stream (0: not yet). Each column has
// one writer thread; they are read once every writer is joined.
struct CStamps {
    std::vector<int64_t> sent;
    std::vector<int64_t> atRace;
    std::vector<int64_t> atRow;
    std::atomic<int64_t> raceCount{0};
    std::atomic<int64_t> rowCount{0};
    std::atomic<int64_t> duplicates{0};

    void Resize(int64_t lines) {
        sent.assign(static_cast<size_t>(lines), 0);
        atRace.assign(static_cast<size_t>(lines), 0);
        atRow.assign(static_cast<size_t>(lines), 0);
    }
};

class CAllStamps final {
public:
    CStamps& Stream(int stream) { return m_streams[static_cast<size_t>(stream - 1)]; }

    // Stamps the arrival of the chip in `text` in `column`; false for a text
    // that names no line sent.
    bool Arrived(std::string_view text, std::vector<int64_t> CStamps::*column,
                 std::atomic<int64_t> CStamps::*count, int64_t when) {
        int64_t chip = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), chip);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
        const int64_t stream = chip / kChipSpan;
        const int64_t index = chip % kChipSpan;
        if (stream < 1 || stream > kStreams) return false;
        CStamps& stamps = Stream(static_cast<int>(stream));
        std::vector<int64_t>& stamp = stamps.*column;
        if (index >= static_cast<int64_t>(stamp.size())) return false;
        int64_t& slot = stamp[static_cast<size_t>(index)];
        if (slot != 0) {
            stamps.duplicates.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        slot = when;
        (stamps.*count).fetch_add(1, std::memory_order_release);
        return true;
    }

private:
    CStamps m_streams[kStreams];
};

// One thread serving one socket-bound peer of the program; woken by an
// eventfd for new work and to stop.
class CServer {
public:
    CServer() : m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        std::string error;
        m_listener = ListenOnLoopback(0, m_port, error);
        if (!m_listener.IsOpen()) throw std::runtime_error("listen: " + error);
    }
    virtual ~CServer() { Stop(); }
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    int Port() const { return m_port; }
    bool IsConnected() const { return m_connected.load(); }

    void Start() {
        m_thread = std::thread([this] { Run(); });
    }
    void Stop() {
        m_stop = true;
        Wake();
        if (m_thread.joinable()) m_thread.join();
    }

protected:
    void Wake() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wake.Get(), &one, sizeof one);
    }
    // Bytes for the peer; written as the socket takes them.
    void Queue(std::string_view bytes) { m_out.append(bytes); }
    bool Flush() {
        while (m_outSent < m_out.size()) {
            const ssize_t n = ::send(m_link.Get(), m_out.data() + m_outSent,
                                     m_out.size() - m_outSent, MSG_NOSIGNAL);
            if (n > 0) {
                m_outSent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return false;
        }
        if (m_outSent == m_out.size()) {
            m_out.clear();
            m_outSent = 0;
        } else if (m_outSent > (1u << 20)) {
            m_out.erase(0, m_outSent);
            m_outSent = 0;
        }
        return true;
    }
    size_t Unsent() const { return m_out.size() - m_outSent; }

    // Server thread: new work from the main thread, then what is due, with
    // when to look again (Clock::time_point::max(): only on an event).
    virtual Clock::time_point Turn() = 0;
    // Server thread: one line received, without its line end; `when` the
    // stamp of the read that completed it.
    virtual void HandleLine(std::string_view line, int64_t when) = 0;

private:
    void Run() {
        char buffer[64 * 1024];
        while (!m_stop) {
            Clock::time_point next = Clock::time_point::max();
            if (m_link.IsOpen()) {
                next = Turn();
                if (!Flush()) CloseLink();
            }
            pollfd fds[2] = {{m_wake.Get(), POLLIN, 0}, {-1, 0, 0}};
            if (m_link.IsOpen())
                fds[1] = {m_link.Get(),
                          static_cast<short>(Unsent() > 0 ? POLLIN | POLLOUT : POLLIN), 0};
            else
                fds[1] = {m_listener.Get(), POLLIN, 0};
            timespec wait{0, 100'000'000};
            if (next != Clock::time_point::max()) {
                const int64_t ns = std::max<int64_t>(
                    0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now())
                           .count());
                if (ns < 100'000'000) wait = {0, static_cast<long>(ns)};
            }
            if (::ppoll(fds, 2, &wait, nullptr) < 0) continue;
            if (fds[0].revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t ignored = ::read(m_wake.Get(), &count, sizeof count);
            }
            if (!m_link.IsOpen()) {
                if (fds[1].revents & POLLIN) {
                    m_link = CFileDescriptor(::accept4(m_listener.Get(), nullptr, nullptr,
                                                       SOCK_NONBLOCK | SOCK_CLOEXEC));
                    // As the simulators do: a line goes out as it is written.
                    const int on = 1;
                    if (m_link.IsOpen())
                        ::setsockopt(m_link.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    m_connected = m_link.IsOpen();
                }
                continue;
            }
            if (!(fds[1].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            const ssize_t n = ::recv(m_link.Get(), buffer, sizeof buffer, 0);
            const int64_t when = NowNs();
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                CloseLink();
                continue;
            }
            if (n < 0) continue;
            m_input.append(buffer, static_cast<size_t>(n));
            size_t begin = 0;
            for (size_t end; (end = m_input.find('\n', begin)) != std::string::npos;
                 begin = end + 1) {
                std::string_view line(m_input.data() + begin, end - begin);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                HandleLine(line, when);
            }
            m_input.erase(0, begin);
        }
    }
    void CloseLink() {
        m_link.Close();
        m_connected = false;
        m_out.clear();
        m_outSent = 0;
        m_input.clear();
    }

    CFileDescriptor m_wake;
    CFileDescriptor m_listener;
    CFileDescriptor m_link;
    int m_port = 0;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::string m_out;
    size_t m_outSent = 0;
    std::string m_input;
};

// A Macsha box: answers the program's commands, and once pushing writes the
// lines it is given, each stamped as it goes to the socket.
class CLatencyBox final : public CServer {
public:
    explicit CLatencyBox(int number) : m_number(number) { Start(); }
    ~CLatencyBox() override { Stop(); }

    bool IsPushing() const { return m_pushing.load(); }
    int64_t LinesWritten() const { return m_written.load(); }

    // Writes `count` lines of `stream`, line i at `first` + i / `rate`.
    void Pace(CStamps& stamps, int stream, int64_t count, double rate, Clock::time_point first) {
        {
            std::lock_guard lock(m_mutex);
            m_job = CJob{&stamps, stream, count, rate, first, false};
            m_jobPending = true;
        }
        Wake();
    }
    // Writes `count` lines of `stream` at once, as fast as the link takes them.
    void Burst(CStamps& stamps, int stream, int64_t count) {
        {
            std::lock_guard lock(m_mutex);
            m_job = CJob{&stamps, stream, count, 0, Clock::now(), true};
            m_jobPending = true;
        }
        Wake();
    }

private:
    struct CJob {
        CStamps* stamps = nullptr;
        int stream = 0;
        int64_t count = 0;
        double rate = 0;
        Clock::time_point first;
        bool burst = false;
    };

    Clock::time_point Turn() override {
        {
            std::lock_guard lock(m_mutex);
            if (m_jobPending) {
                m_current = m_job;
                m_next = 0;
                m_written = 0;
                m_jobPending = false;
            }
        }
        if (!m_pushing || !m_current.stamps || m_next >= m_current.count)
            return Clock::time_point::max();
        if (m_current.burst) {
            // Everything the box held goes to the link in one go; each line
            // counts from the moment the first byte leaves.
            const int64_t now = NowNs();
            for (; m_next < m_current.count; ++m_next) {
                AppendLine(m_next);
                m_current.stamps->sent[static_cast<size_t>(m_next)] = now;
            }
            m_written = m_next;
            return Clock::time_point::max();
        }
        const auto now = Clock::now();
        for (; m_next < m_current.count; ++m_next) {
            const auto due = DueTime(m_next);
            if (due > now) break;
            AppendLine(m_next);
            // Written right after this turn; a socket that takes less is the
            // program not reading, which the delay should show.
            m_current.stamps->sent[static_cast<size_t>(m_next)] = NowNs();
        }
        m_written = m_next;
        return m_next < m_current.count ? DueTime(m_next) : Clock::time_point::max();
    }

    Clock::time_point DueTime(int64_t index) const {
        return m_current.first + std::chrono::nanoseconds(static_cast<int64_t>(
                                     static_cast<double>(index) * 1e9 / m_current.rate));
    }

    void AppendLine(int64_t index) {
        const auto wall = std::chrono::system_clock::now();
        const time_t seconds = std::chrono::system_clock::to_time_t(wall);
        const int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() %
            1000);
        if (seconds != m_cachedSecond) {
            tm local{};
            localtime_r(&seconds, &local);
            std::snprintf(m_dateTime, sizeof m_dateTime, "%04d-%02d-%02d;%02d:%02d:%02d",
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec);
            m_cachedSecond = seconds;
        }
        char line[128];
        const int length = std::snprintf(
            line, sizeof line, "%d;LT;%lld;%s.%03d;1;0;0\r\n", m_number,
            static_cast<long long>(m_current.stream * kChipSpan + index), m_dateTime, ms);
        Queue(std::string_view(line, static_cast<size_t>(length)));
    }

    void HandleLine(std::string_view line, int64_t) override {
        const std::string text(line);
        if (text == "START" || text == "STOP" || text == "PUSHTAGS;false" ||
            text.rfind("SETBOUNCE;", 0) == 0) {
            Queue(text + "\r\n");
            if (text == "PUSHTAGS;false") m_pushing = false;
        } else if (text == "PUSHTAGS;true") {
            Queue(text + "\r\n");
            m_pushing = true;
        } else if (text == "GETTIME") {
            const time_t now = std::time(nullptr);
            tm local{};
            localtime_r(&now, &local);
            char answer[64];
            std::snprintf(answer, sizeof answer, "GETTIME;%04d-%02d-%02d;%02d:%02d:%02d\r\n",
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec);
            Queue(answer);
        } else if (text.rfind("SETTIME;", 0) == 0) {
            // The box keeps the computer's clock: the lines carry its time.
            Queue("SETTIME\r\n");
        } else if (!text.empty()) {
            Queue("ERROR;UNKNOWN\r\n");
        }
    }

    const int m_number;
    std::mutex m_mutex;
    CJob m_job;
    bool m_jobPending = false;
    // Server thread only.
    CJob m_current;
    int64_t m_next = 0;
    time_t m_cachedSecond = -1;
    char m_dateTime[48] = {};
    std::atomic<bool> m_pushing{false};
    std::atomic<int64_t> m_written{0};
};

// The race software: stamps each AddKepClock as read, and answers it with a
// result as the race software simulator does.
class CLatencyRace final : public CServer {
public:
    explicit CLatencyRace(CAllStamps& stamps) : m_stamps(stamps), m_book({}, -5) { Start(); }
    ~CLatencyRace() override { Stop(); }

    int64_t Strangers() const { return m_strangers.load(); }

private:
    Clock::time_point Turn() override { return Clock::time_point::max(); }

    void HandleLine(std::string_view line, int64_t when) override {
        constexpr std::string_view kAdd = "AddKepClock(";
        if (line.substr(0, kAdd.size()) == kAdd && line.back() == ')') {
            std::string_view fields[5];
            size_t count = 0;
            std::string_view rest = line.substr(kAdd.size(), line.size() - kAdd.size() - 1);
            while (count < 5) {
                const size_t tab = rest.find('\t');
                fields[count++] = rest.substr(0, tab);
                if (tab == std::string_view::npos) break;
                rest.remove_prefix(tab + 1);
            }
            if (count != 5 ||
                !m_stamps.Arrived(fields[2], &CStamps::atRace, &CStamps::raceCount, when))
                m_strangers.fetch_add(1, std::memory_order_relaxed);
            std::string answer;
            m_book.AppendResult(CRaceSimulator::ELayout::Tq04, fields[1], fields[2], fields[4], 0,
                                answer);
            Queue(answer);
            return;
        }
        static constexpr std::pair<std::string_view, std::string_view> kAnswers[] = {
            {"GetMode()", "NFO:24 Pelorus-Pro"},
            {"GetUserName()", "NFO:25 Timekeeper"},
            {"GetCompetitionName()", "NFO:5 Latency Marathon"},
            {"GetFilename()", "NFO:6 latency-marathon.pel"},
            {"GetVersion()", "NFO:27 4,5,2,1"},
            {"GetPrintableVersion()", "NFO:28 Pelorus-Pro 4.52a"},
            {"GetDetectorList()", "NFO:7 31,32,33,34"},
            {"Ping()", "NFO:20"},
        };
        for (const auto& [command, answer] : kAnswers) {
            if (line != command) continue;
            Queue(answer);
            Queue("\n");
            return;
        }
        Queue("ERR:103\n");
    }

    CAllStamps& m_stamps;
    CRaceBook m_book;  // server thread only
    std::atomic<int64_t> m_strangers{0};
};

// `tarvex --console --connect --link` with its standard output read on a
// thread of its own, each [Detections] row stamped as the read that brought
// it returns.
class CTarvexProcess final {
public:
    CTarvexProcess(const std::string& dataDir, CAllStamps& stamps) : m_stamps(stamps) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        if (m_pid < 0) throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<std::string> args = {TARVEX_PROGRAM, "--console",  "--force", "--connect",
                                             "--link",       "--data-dir", dataDir};
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(TARVEX_PROGRAM, argv.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // A reader that keeps up, and may be kept off the processor for a
        // while on a busy machine without the console leaving rows out: the
        // pipe holds as much as the console's own buffer.
        ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
        m_in = CFileDescriptor(in[1]);
        m_out = CFileDescriptor(out[0]);
        m_reader = std::thread([this] { Read(); });
    }
    ~CTarvexProcess() {
        Quit();
        if (m_reader.joinable()) m_reader.join();
    }
    CTarvexProcess(const CTarvexProcess&) = delete;
    CTarvexProcess& operator=(const CTarvexProcess&) = delete;

    // Types quit and waits for the exit, at most 5 s before a kill.
    void Quit() {
        if (m_pid <= 0) return;
        int error = 0;
        WriteAll(m_in.Get(), "quit\n", error);
        const auto deadline = Clock::now() + 5s;
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                std::fprintf(stderr, "latency_bench: tarvex did not quit within 5 s\n");
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        m_pid = -1;
    }

    bool LinkConnected() const { return m_linkConnected.load(); }
    int64_t Dropped() const { return m_dropped.load(); }
    int64_t Strangers() const { return m_strangers.load(); }

private:
    void Read() {
        std::vector<char> buffer(256 * 1024);
        std::string pending;
        for (;;) {
            const ssize_t n = ::read(m_out.Get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            const int64_t when = NowNs();
            pending.append(buffer.data(), static_cast<size_t>(n));
            size_t begin = 0;
            for (size_t end; (end = pending.find('\n', begin)) != std::string::npos;
                 begin = end + 1)
                HandleLine(std::string_view(pending.data() + begin, end - begin), when);
            pending.erase(0, begin);
        }
    }

    void HandleLine(std::string_view line, int64_t when) {
        constexpr std::string_view kRow = "[Detections] ";
        if (line.substr(0, kRow.size()) == kRow) {
            // Race time, box address, "# " and the chip (no chip table: the
            // chip stands for the bib).
            const size_t tab = line.rfind('\t');
            std::string_view chip = tab == std::string_view::npos ? "" : line.substr(tab + 1);
            if (chip.substr(0, 2) == "# ") chip.remove_prefix(2);
            if (!m_stamps.Arrived(chip, &CStamps::atRow, &CStamps::rowCount, when)) {
                // The first one shows what the row looked like.
                if (m_strangers.fetch_add(1, std::memory_order_relaxed) == 0)
                    std::fprintf(stderr, "  a row naming no line: %.*s\n",
                                 static_cast<int>(line.size()), line.data());
            }
            return;
        }
        if (line == "[Link] connected") m_linkConnected = true;
        if (line.substr(0, 10) == "[Dropped] ") {
            m_dropped.fetch_add(std::atoll(std::string(line.substr(10)).c_str()));
            std::fprintf(stderr, "  %.*s\n", static_cast<int>(line.size()), line.data());
        }
    }

    CAllStamps& m_stamps;
    pid_t m_pid = -1;
    CFileDescriptor m_in;
    CFileDescriptor m_out;
    std::thread m_reader;
    std::atomic<bool> m_linkConnected{false};
    std::atomic<int64_t> m_dropped{0};
    std::atomic<int64_t> m_strangers{0};
};

template <class TPredicate>
bool WaitFor(TPredicate done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void WriteConfiguration(const std::string& dataDir, const std::vector<int>& boxPorts,
                        int racePort) {
    std::ofstream ini(dataDir + "/Tarvex.ini", std::ios::binary);
    ini << "[IpicoBoxes]\r\n";
    for (size_t i = 0; i < boxPorts.size(); ++i)
        ini << "BoxHost" << i << "=127.0.0.1\r\nBoxPort" << i << "=" << boxPorts[i]
            << "\r\nBoxIdDetector" << i << "=" << 31 + i << "\r\n";
    ini << "[DirectConnection]\r\nHost=127.0.0.1\r\nPort=" << racePort << "\r\n";
    ini << "[Settings]\r\nBLogDetections=1\r\n";
    if (!ini.flush()) throw std::runtime_error("cannot write Tarvex.ini");
}

struct CDelay {
    double ms = 0;
    int64_t sent = 0;
    int stream = 0;
};

struct CFigures {
    int64_t count = 0;
    int64_t missing = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double worstMs = 0;
    // The longest delays, longest first.
    std::vector<CDelay> worst;
};

// The delays from each line's send to its stamp in `column`; with `stalls`,
// less the time the whole machine stood still meanwhile.
CFigures Delays(const std::vector<const CStamps*>& streams, std::vector<int64_t> CStamps::*column,
                const std::vector<CStallInterval>* stalls = nullptr) {
    CFigures figures;
    std::vector<CDelay> delays;
    for (size_t s = 0; s < streams.size(); ++s) {
        const CStamps* stamps = streams[s];
        const std::vector<int64_t>& arrived = stamps->*column;
        for (size_t i = 0; i < stamps->sent.size(); ++i) {
            if (stamps->sent[i] == 0) continue;
            if (arrived[i] == 0) {
                ++figures.missing;
                continue;
            }
            int64_t ns = arrived[i] - stamps->sent[i];
            if (stalls) ns -= CMachineStallProbe::OverlapNs(*stalls, stamps->sent[i], arrived[i]);
            delays.push_back(
                {static_cast<double>(ns) / 1e6, stamps->sent[i], static_cast<int>(s) + 1});
        }
    }
    figures.count = static_cast<int64_t>(delays.size());
    if (delays.empty()) return figures;
    std::sort(delays.begin(), delays.end(),
              [](const CDelay& a, const CDelay& b) { return a.ms < b.ms; });
    const auto at = [&](double p) {
        return delays[std::min(delays.size() - 1, static_cast<size_t>(p * delays.size()))].ms;
    };
    figures.medianMs = at(0.5);
    figures.p99Ms = at(0.99);
    figures.worstMs = delays.back().ms;
    for (size_t i = 0; i < 5 && i < delays.size(); ++i)
        figures.worst.push_back(delays[delays.size() - 1 - i]);
    return figures;
}

// The time from the burst's first byte to the last arrival in `column`, in
// seconds; how many lines never arrived in `missing`.
double BurstSeconds(const CStamps& stamps, std::vector<int64_t> CStamps::*column,
                    int64_t& missing) {
    const std::vector<int64_t>& arrived = stamps.*column;
    int64_t last = 0;
    missing = 0;
    for (size_t i = 0; i < arrived.size(); ++i) {
        if (arrived[i] == 0)
            ++missing;
        else
            last = std::max(last, arrived[i]);
    }
    if (stamps.sent.empty() || last == 0) return 0;
    return static_cast<double>(last - stamps.sent.front()) / 1e9;
}

void PrintFigures(const char* what, const CFigures& figures, int64_t start) {
    std::printf("%-36s %8lld delays: median %.3f ms, p99 %.3f ms, worst %.3f ms; %lld missing\n",
                what, static_cast<long long>(figures.count), figures.medianMs, figures.p99Ms,
                figures.worstMs, static_cast<long long>(figures.missing));
    // When and where the longest came: together, or at a steady period,
    // they point at their cause.
    std::printf("%-36s", "  longest:");
    for (const CDelay& delay : figures.worst)
        std::printf(" %.1f ms (box %d at %.3f s)", delay.ms, delay.stream,
                    static_cast<double>(delay.sent - start) / 1e9);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultSeconds;
    // A reader that went away must not kill us before the summary.
    ::signal(SIGPIPE, SIG_IGN);
    const int64_t perBox = static_cast<int64_t>(seconds * kRatePerBox);
    // Before any thread: it forks.
    CMachineStallProbe machine;

    CBenchFolder folder("tarvex-latency-bench");
    CAllStamps stamps;
    for (int stream = 1; stream <= kBoxes; ++stream) stamps.Stream(stream).Resize(perBox);
    stamps.Stream(kBurstStream).Resize(kBurstLines);

    std::vector<std::unique_ptr<CLatencyBox>> boxes;
    std::vector<int> ports;
    for (int i = 0; i < kBoxes; ++i) {
        boxes.push_back(std::make_unique<CLatencyBox>(i + 1));
        ports.push_back(boxes.back()->Port());
    }
    auto race = std::make_unique<CLatencyRace>(stamps);
    WriteConfiguration(folder.Path(), ports, race->Port());

    std::printf(
        "latency_bench: %d boxes at %.0f detections/s each for %d s, then a burst of "
        "%lld lines from one box\n",
        kBoxes, kRatePerBox, seconds, static_cast<long long>(kBurstLines));
    std::fflush(stdout);

    CBenchJudge judge("latency_bench");
    auto tarvex = std::make_unique<CTarvexProcess>(folder.Path(), stamps);
    const bool ready = WaitFor(
        [&] {
            for (const auto& box : boxes)
                if (!box->IsPushing()) return false;
            return race->IsConnected() && tarvex->LinkConnected();
        },
        30s);
    if (!ready) {
        std::fprintf(stderr, "latency_bench: the boxes and the link did not come up within 30 s\n");
        return 1;
    }
    // The link's start-up requests and their answers are over before the
    // stream begins.
    std::this_thread::sleep_for(1s);

    // 1. The steady stream, the four boxes' lines interleaved evenly.
    const auto first = Clock::now() + 50ms;
    const auto step = std::chrono::nanoseconds(static_cast<int64_t>(1e9 / kRatePerBox / kBoxes));
    for (int i = 0; i < kBoxes; ++i)
        boxes[static_cast<size_t>(i)]->Pace(stamps.Stream(i + 1), i + 1, perBox, kRatePerBox,
                                            first + step * i);
    const auto allIn = [&](int stream, int64_t lines) {
        const CStamps& s = stamps.Stream(stream);
        return s.raceCount.load(std::memory_order_acquire) >= lines &&
               s.rowCount.load(std::memory_order_acquire) >= lines;
    };
    WaitFor(
        [&] {
            for (int stream = 1; stream <= kBoxes; ++stream)
                if (!allIn(stream, perBox)) return false;
            return true;
        },
        std::chrono::seconds(seconds) + 15s);

    // 2. The burst.
    boxes[0]->Burst(stamps.Stream(kBurstStream), kBurstStream, kBurstLines);
    WaitFor([&] { return allIn(kBurstStream, kBurstLines); }, 30s);
    // Late duplicates would show in this while.
    std::this_thread::sleep_for(200ms);

    tarvex->Quit();
    const int64_t dropped = tarvex->Dropped();
    const int64_t strangeRows = tarvex->Strangers();
    const int64_t strangeCommands = race->Strangers();
    tarvex.reset();
    race.reset();
    boxes.clear();

    std::vector<const CStamps*> steady;
    int64_t sent = 0;
    int64_t duplicates = 0;
    for (int stream = 1; stream <= kStreams; ++stream)
        duplicates += stamps.Stream(stream).duplicates.load();
    for (int stream = 1; stream <= kBoxes; ++stream) {
        steady.push_back(&stamps.Stream(stream));
        for (const int64_t stamp : stamps.Stream(stream).sent) sent += stamp != 0;
    }
    const std::vector<CStallInterval> stalls = machine.Stop();
    double longestStall = 0;
    for (const CStallInterval& stall : stalls)
        longestStall = std::max(longestStall, static_cast<double>(stall.to - stall.from) / 1e6);
    const int64_t start = stamps.Stream(1).sent.empty() ? 0 : stamps.Stream(1).sent.front();
    const CFigures toRaceMeasured = Delays(steady, &CStamps::atRace);
    const CFigures toRowMeasured = Delays(steady, &CStamps::atRow);
    const CFigures toRace = Delays(steady, &CStamps::atRace, &stalls);
    const CFigures toRow = Delays(steady, &CStamps::atRow, &stalls);
    // The steady clock is CLOCK_MONOTONIC: a profile recorded on it (perf
    // record -k CLOCK_MONOTONIC) lines up with the moments printed here.
    std::printf("steady stream: %lld lines sent, from monotonic %.3f s\n",
                static_cast<long long>(sent), static_cast<double>(start) / 1e9);
    PrintFigures("box to race software", toRaceMeasured, start);
    PrintFigures("box to row", toRowMeasured, start);
    std::printf(
        "machine stalls (an idle process woken over %.0f ms late, not for want of a CPU): "
        "%zu, longest %.1f ms\n",
        static_cast<double>(CMachineStallProbe::kNotedNs) / 1e6, stalls.size(), longestStall);
    PrintFigures("box to race software, stalls aside", toRace, start);
    PrintFigures("box to row, stalls aside", toRow, start);

    int64_t burstRaceMissing = 0;
    int64_t burstRowMissing = 0;
    const CStamps& burst = stamps.Stream(kBurstStream);
    const double burstRace = BurstSeconds(burst, &CStamps::atRace, burstRaceMissing);
    const double burstRows = BurstSeconds(burst, &CStamps::atRow, burstRowMissing);
    std::printf(
        "burst of %lld lines: every command at the race software after %.3f s (%lld "
        "missing), every row after %.3f s (%lld missing)\n",
        static_cast<long long>(kBurstLines), burstRace, static_cast<long long>(burstRaceMissing),
        burstRows, static_cast<long long>(burstRowMissing));
    if (dropped > 0 || duplicates > 0 || strangeRows > 0 || strangeCommands > 0)
        std::printf(
            "rows dropped %lld, duplicates %lld, rows and commands naming no line %lld and "
            "%lld\n",
            static_cast<long long>(dropped), static_cast<long long>(duplicates),
            static_cast<long long>(strangeRows), static_cast<long long>(strangeCommands));

    judge.Check("every line of the steady stream sent: " + std::to_string(sent) + " of " +
                    std::to_string(perBox * kBoxes),
                sent == perBox * kBoxes);
    judge.Check("every line sent has its command and its row: " +
                    std::to_string(toRace.missing + burstRaceMissing) + " commands and " +
                    std::to_string(toRow.missing + burstRowMissing) + " rows missing",
                toRace.missing + burstRaceMissing + toRow.missing + burstRowMissing == 0);
    judge.Check("each line once, nothing else: " + std::to_string(duplicates) + " duplicates",
                duplicates == 0 && strangeRows == 0 && strangeCommands == 0);
    judge.AtMost("box to race software p99, stalls aside", toRace.p99Ms, kTargetRaceP99Ms, "ms");
    judge.AtMost("box to race software worst, stalls aside", toRace.worstMs, kTargetRaceWorstMs,
                 "ms");
    judge.AtMost("box to row p99, stalls aside", toRow.p99Ms, kTargetRowP99Ms, "ms");
    judge.AtMost("burst: every command at the race software",
                 burstRaceMissing == 0 ? burstRace : 1e9, kTargetBurstSeconds, "s");
    return judge.ExitStatus();
}
