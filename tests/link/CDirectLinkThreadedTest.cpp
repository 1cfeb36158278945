#include "link/CDirectLink.h"

#include "CRaceSimulator.h"

#include "base/CFileDescriptor.h"
#include "base/CLog.h"
#include "detections/CDetectionList.h"
#include "detections/CKepResult.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"
#include "support/WaitUntil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using EState = CDirectLink::EState;
using SteadyClock = std::chrono::steady_clock;

const std::string kCutLog = "## Answer longer than 2047 bytes cut";

// The race software's end of the link, on loopback, driven by the test
// thread: every wait is bounded, nothing runs behind the test's back.
class CLoopbackPeer final {
public:
    // `backlog` 0 with one connection left waiting makes later connects hang,
    // as a race software too busy to accept would.
    bool Listen(int port = 0, int receiveBuffer = 0, int backlog = 8) {
        m_listener = CFileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        setsockopt(m_listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Set before listen() so that accepted connections inherit it.
        if (receiveBuffer > 0)
            setsockopt(m_listener.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer,
                       sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t size = sizeof address;
        if (::bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listener.Get(), backlog) != 0 ||
            getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        return true;
    }
    int Port() const { return m_port; }
    void CloseListener() { m_listener.Close(); }

    bool Accept(std::chrono::milliseconds timeout = 5s) {
        pollfd fd{m_listener.Get(), POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(timeout.count())) != 1) return false;
        m_client = CFileDescriptor(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        return m_client.IsOpen();
    }
    // Whether a connection waits to be accepted.
    bool HasPending() const {
        pollfd fd{m_listener.Get(), POLLIN, 0};
        return ::poll(&fd, 1, 0) == 1;
    }
    void Write(const std::string& bytes) {
        int error = 0;
        ASSERT_TRUE(WriteAll(m_client.Get(), bytes, error)) << error;
    }
    // Reads until `received` holds at least `size` bytes, or the peer closed,
    // or `timeout` passed.
    bool ReadAtLeast(size_t size, std::chrono::milliseconds timeout = 20s) {
        const auto deadline = SteadyClock::now() + timeout;
        char buffer[65536];
        while (received.size() < size) {
            if (!ReadOnce(buffer, sizeof buffer, deadline)) return false;
        }
        return true;
    }
    // True once the link closed its end (after reading what it sent).
    bool SeesEnd(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = SteadyClock::now() + timeout;
        char buffer[65536];
        while (ReadOnce(buffer, sizeof buffer, deadline)) {
        }
        return m_ended;
    }
    void CloseClient() { m_client.Close(); }

    std::string received;

private:
    bool ReadOnce(char* buffer, size_t size, SteadyClock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        pollfd fd{m_client.Get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) != 1) return false;
        const ssize_t n = ::recv(m_client.Get(), buffer, size, 0);
        if (n <= 0) {
            m_ended = true;
            return false;
        }
        received.append(buffer, static_cast<size_t>(n));
        return true;
    }

    CFileDescriptor m_listener;
    CFileDescriptor m_client;
    int m_port = 0;
    bool m_ended = false;
};

// A port on which nothing listens (for a moment at least).
int FreePort() {
    CLoopbackPeer probe;
    EXPECT_TRUE(probe.Listen());
    return probe.Port();
}

// Aborts the run when the guarded code blocks: a sender must never wait for
// the network, and a hung test would otherwise say nothing.
class CWatchdog final {
public:
    explicit CWatchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_disarmed; })) {
                  std::fprintf(stderr, "Watchdog: the test thread was blocked\n");
                  std::abort();
              }
          }) {}
    ~CWatchdog() {
        {
            const std::lock_guard lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    std::thread m_thread;
};

class CDirectLinkThreadedTest : public ::testing::Test {
protected:
    CDirectLinkThreadedTest() {
        link.SetStateHandler([this](EState state) { states.push_back(state); });
    }

    // Polls `predicate`, running the posted tasks first, for at most `timeout`.
    template <class TPredicate>
    bool Eventually(TPredicate predicate, std::chrono::milliseconds timeout = 10s) {
        return WaitUntil(predicate, timeout, [this] { host.RunPending(); });
    }
    // Collects answers until `count` have come.
    bool CollectAnswers(size_t count, std::chrono::milliseconds timeout = 10s) {
        return Eventually(
            [&] {
                for (const CAnswerBatch& batch : link.TakeAnswers())
                    for (std::string_view answer : batch) answers.emplace_back(answer);
                return answers.size() >= count;
            },
            timeout);
    }
    void StartOn(int port, int reconnectSeconds = 15) {
        link.Start("127.0.0.1", port, reconnectSeconds);
    }
    // Starts the link on `peer` and accepts it.
    void Connect(CLoopbackPeer& peer) {
        StartOn(peer.Port());
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(Eventually([&] { return link.IsConnected(); }));
        host.RunPending();
    }
    int CountLog(const std::string& start) const {
        std::istringstream in(ReadWholeFile(log.FilePath()));
        int count = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find(" : " + start) != std::string::npos) ++count;
        return count;
    }

    CTempDir dir;
    CLog log{dir.File("Tarvex.log"), [] { return std::chrono::system_clock::now(); }};
    CScriptedHost host;
    CDirectLink link{host, log};
    std::vector<EState> states;
    std::vector<std::string> answers;
};

TEST_F(CDirectLinkThreadedTest, ConnectsReportsItAndCarriesCommands) {
    CLoopbackPeer peer;
    ASSERT_TRUE(peer.Listen());
    EXPECT_FALSE(link.Send("Ping()"));  // not started

    StartOn(peer.Port());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(Eventually([&] { return states.size() >= 2; }));
    EXPECT_EQ(states, (std::vector{EState::AttemptBegins, EState::Connected}));
    EXPECT_TRUE(link.IsConnected());
    EXPECT_FALSE(link.IsTrying());

    // A second start while the thread runs changes nothing, not even the port.
    CLoopbackPeer other;
    ASSERT_TRUE(other.Listen());
    link.Start("127.0.0.1", other.Port(), 1);
    EXPECT_TRUE(link.Send("GetMode()"));
    EXPECT_TRUE(link.Send("Ping()"));
    ASSERT_TRUE(peer.ReadAtLeast(16));
    EXPECT_EQ(peer.received, "GetMode()\r\nPing()\r\n");
    host.RunPending();
    EXPECT_EQ(states.size(), 2u);
    EXPECT_FALSE(other.HasPending());
}

// Answers are written in segments; a segment is written only once the link
// has delivered every whole line of the segments before it, so that a line
// split here is split across reads of the link too.
TEST_F(CDirectLinkThreadedTest, AnswerFraming) {
    struct CCase {
        const char* name;
        std::vector<std::string> segments;
        std::vector<std::string> expected;
        int cutLogs;
    };
    const std::string longest(CDirectLink::kMaxAnswerLength, 'a');
    const std::vector<CCase> cases = {
        {"two answers in one segment", {"NFO:20\nERR:104\n"}, {"NFO:20", "ERR:104"}, 0},
        {"answer split across segments",
         {"ERR:1\nNFO:5 Mara", "thon", " 2026\r\n"},
         {"ERR:1", "NFO:5 Marathon 2026\r"},
         0},
        {"empty lines dropped, a carriage return kept",
         {"\n\nERR:1\n\n", "\r\n"},
         {"ERR:1", "\r"},
         0},
        {"longest answer whole", {longest + "\n"}, {longest}, 0},
        {"one byte too long cut", {longest + "bc\nERR:2\n"}, {longest, "ERR:2"}, 1},
        {"long answer across segments cut once",
         {"ERR:3\n" + longest.substr(0, 1000), longest, std::string(9000, 'z'), "y\nERR:4\n"},
         {"ERR:3", longest, "ERR:4"},
         1},
    };
    int cutLogs = 0;
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.name);
        CDirectLink caseLink(host, log);
        CLoopbackPeer peer;
        ASSERT_TRUE(peer.Listen());
        caseLink.Start("127.0.0.1", peer.Port(), 15);
        ASSERT_TRUE(peer.Accept());
        std::vector<std::string> got;
        std::string written;
        for (const std::string& segment : test.segments) {
            peer.Write(segment);
            written += segment;
            // Lines that must be out before the next segment goes.
            size_t ready = 0;
            for (const std::string& line :
                 SplitText(written.substr(0, written.rfind('\n') + 1), '\n'))
                if (!line.empty()) ++ready;
            ASSERT_TRUE(Eventually([&] {
                for (const CAnswerBatch& batch : caseLink.TakeAnswers())
                    for (std::string_view answer : batch) got.emplace_back(answer);
                return got.size() >= std::min(ready, test.expected.size());
            }));
        }
        EXPECT_EQ(got, test.expected);
        cutLogs += test.cutLogs;
        EXPECT_EQ(CountLog(kCutLog), cutLogs);
    }
}

// Refused attempts are failed attempts, retried after the pause; the log
// says why once, not at every attempt; once the race software listens the
// link connects.
TEST_F(CDirectLinkThreadedTest, RetriesUntilTheRaceSoftwareListens) {
    const int port = FreePort();
    StartOn(port, 1);
    ASSERT_TRUE(Eventually([&] { return states.size() >= 4; }));
    EXPECT_EQ(
        std::vector(states.begin(), states.begin() + 4),
        (std::vector{EState::AttemptBegins, EState::Ended, EState::AttemptBegins, EState::Ended}));
    EXPECT_TRUE(link.IsTrying());
    EXPECT_FALSE(link.Send("Ping()"));
    const std::string reason =
        "## Direct connection to Pelorus-Pro at 127.0.0.1:" + std::to_string(port) +
        " failed: Connection refused; retrying every 1 s\r\n";
    const std::string logged = ReadWholeFile(log.FilePath());
    EXPECT_TRUE(logged.ends_with(reason)) << logged;
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;

    CLoopbackPeer peer;
    ASSERT_TRUE(peer.Listen(port));
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(Eventually([&] { return !states.empty() && states.back() == EState::Connected; }));
    EXPECT_EQ(states[states.size() - 2], EState::AttemptBegins);
    EXPECT_EQ(std::count(states.begin(), states.end(), EState::Connected), 1);
    EXPECT_TRUE(link.IsConnected());
}

// A pause of 0 s would retry a refused connection in a tight loop.
TEST_F(CDirectLinkThreadedTest, PausesAtLeastOneSecondBetweenAttempts) {
    const auto start = SteadyClock::now();
    StartOn(FreePort(), 0);
    ASSERT_TRUE(Eventually(
        [&] { return std::count(states.begin(), states.end(), EState::AttemptBegins) >= 2; }));
    EXPECT_GE(SteadyClock::now() - start, 1s);
    EXPECT_LE(states.size(), 4u);
}

TEST_F(CDirectLinkThreadedTest, StopWhileTryingEndsPromptlyWithoutReport) {
    // In the pause between attempts.
    StartOn(FreePort(), 60);
    ASSERT_TRUE(Eventually([&] { return states.size() >= 2; }));
    auto before = SteadyClock::now();
    link.Stop();
    EXPECT_LT(SteadyClock::now() - before, 1s);
    host.RunPending();
    EXPECT_EQ(states, (std::vector{EState::AttemptBegins, EState::Ended}));
    EXPECT_FALSE(link.IsRunning());
    EXPECT_FALSE(link.IsTrying());

    // In a connect that the race software does not accept: the one waiting
    // connection fills the queue of a listener with no backlog.
    CLoopbackPeer busy;
    ASSERT_TRUE(busy.Listen(0, 0, 0));
    {
        CFileDescriptor waiting(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(busy.Port()));
        ASSERT_EQ(::connect(waiting.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address),
                  0);
        states.clear();
        StartOn(busy.Port(), 60);
        ASSERT_TRUE(Eventually([&] { return states.size() == 1; }));
        // Well inside the two seconds a connect may take.
        std::this_thread::sleep_for(100ms);
        before = SteadyClock::now();
        link.Stop();
        EXPECT_LT(SteadyClock::now() - before, 1s);
    }
    host.RunPending();
    EXPECT_EQ(states, (std::vector{EState::AttemptBegins}));

    // The link starts again after a stop.
    CLoopbackPeer peer;
    ASSERT_TRUE(peer.Listen());
    states.clear();
    Connect(peer);
    EXPECT_EQ(states, (std::vector{EState::AttemptBegins, EState::Connected}));
}

TEST_F(CDirectLinkThreadedTest, EndOfConnectionIsReported) {
    CLoopbackPeer peer;
    ASSERT_TRUE(peer.Listen());

    // The operator stops a connected link.
    Connect(peer);
    link.Stop();
    host.RunPending();
    EXPECT_EQ(states, (std::vector{EState::AttemptBegins, EState::Connected, EState::Ended}));
    EXPECT_TRUE(peer.SeesEnd());
    EXPECT_FALSE(link.Send("Ping()"));

    // The race software closes: the thread ends by itself, and no longer
    // counts as trying when its report is handled.
    states.clear();
    Connect(peer);
    peer.CloseClient();
    bool tryingAtReport = true;
    link.SetStateHandler([&](EState state) {
        states.push_back(state);
        if (state == EState::Ended) tryingAtReport = link.IsTrying();
    });
    ASSERT_TRUE(Eventually([&] { return states.size() == 3; }));
    EXPECT_EQ(states.back(), EState::Ended);
    EXPECT_FALSE(tryingAtReport);
    EXPECT_FALSE(link.IsRunning());
    EXPECT_FALSE(link.Send("Ping()"));

    // The operator connects again.
    states.clear();
    Connect(peer);
    EXPECT_EQ(states, (std::vector{EState::AttemptBegins, EState::Connected}));
}

// Commands of many threads reach the race software whole, each once, in the
// order each thread sent them.
TEST_F(CDirectLinkThreadedTest, CommandsOfManyThreadsNeverInterleave) {
    CLoopbackPeer peer;
    ASSERT_TRUE(peer.Listen());
    Connect(peer);
    constexpr int kThreads = 8;
    constexpr int kCommands = 5000;
    std::atomic<int> refused{0};
    std::atomic<size_t> bytes{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kCommands; ++i) {
                const std::string command = "AddKepClock(1\t3" + std::to_string(t) + "\t" +
                                            std::to_string(i) + "\t1\t10:00:00.00)";
                if (link.Send(command))
                    bytes += command.size() + 2;
                else
                    ++refused;
            }
        });
    }
    for (std::thread& sender : senders) sender.join();
    EXPECT_EQ(refused.load(), 0);
    ASSERT_TRUE(peer.ReadAtLeast(bytes.load()));
    EXPECT_EQ(peer.received.size(), bytes.load());

    std::vector<int> next(kThreads, 0);
    int count = 0;
    for (const std::string& line : SplitText(peer.received, '\n')) {
        if (line.empty()) continue;
        int t = -1, i = -1;
        char tail[32] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "AddKepClock(1\t3%d\t%d\t1\t%31[^\n]", &t, &i, tail), 3)
            << line;
        ASSERT_STREQ(tail, "10:00:00.00)\r");
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        ASSERT_EQ(i, next[t]) << line;
        ++next[t];
        ++count;
    }
    EXPECT_EQ(count, kThreads * kCommands);
}

// What the link sends for detection `i` of the tests below.
std::string DetectionCommand(int i) {
    return "AddKepClock(1\t31\t" + std::to_string(i) + "\t1\t10:00:00.00)\r\n";
}

// The race software's receive buffer in the tests below. Not much smaller:
// a receiver whose buffer is far below one loopback segment advertises no
// window update when it reads again, and the link's kernel then waits for
// its next zero-window probe, which backs off to a minute and more after a
// long stall: the detections arrive, but long after the test's wait.
constexpr int kRaceReceiveBuffer = 64 * 1024;

// Detections recorded into a real list and its incoming file, and forwarded
// to the link as detection processing does: one by one, or as the groups of
// one read from a box (the parameter: their size), which the queue's bound
// cuts in two.
class CDirectLinkBehindThreadedTest : public CDirectLinkThreadedTest,
                                      public ::testing::WithParamInterface<int> {
protected:
    CDirectLinkBehindThreadedTest() { list.OpenIncomingFile(dir.File("incoming.dat")); }

    // Records the next detection, or the next group.
    void Record() {
        const int size = GetParam();
        if (size == 1) {
            CIncomingLine line;
            const CKepResult record = list.Add(std::to_string(++recorded), "31", CChrono(),
                                               CChrono(36000, 0), false, true, &line);
            link.ForwardDetection(record, line);
            return;
        }
        thread_local std::vector<CKepResult> records;
        thread_local std::vector<CIncomingLine> lines;
        records.clear();
        lines.resize(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            records.push_back(CDetectionList::MakeRecord(std::to_string(++recorded), "31",
                                                         CChrono(), CChrono(36000, 0), false));
        list.AddGroup(records, lines);
        link.ForwardGroup(records, lines);
    }
    // Records until the link holds `held` detections back: with a race
    // software that does not read, that is once the socket takes no more.
    void RecordUntilBehind(int64_t held) {
        const CWatchdog watchdog(120s);
        while (link.DetectionsBehind() < held && recorded < 2000000) Record();
        ASSERT_GE(link.DetectionsBehind(), held) << "the race software never fell behind";
    }
    std::string Expected(int from, int to) const {
        std::string text;
        for (int i = from; i <= to; ++i) text += DetectionCommand(i);
        return text;
    }

    CDetectionList list{log};
    std::atomic<int> recorded{0};
};

INSTANTIATE_TEST_SUITE_P(OneByOneAndInGroups, CDirectLinkBehindThreadedTest,
                         ::testing::Values(1, 37));

// A race software that stops reading holds nobody up and loses nothing: past
// the queue's bound the detections wait in the incoming file, and all go out,
// in order, once it reads again; the log says when the link fell behind and
// when it caught up.
TEST_P(CDirectLinkBehindThreadedTest, ARaceSoftwareThatStopsReadingGetsEveryDetection) {
    CLoopbackPeer peer;
    ASSERT_TRUE(peer.Listen(0, kRaceReceiveBuffer));
    link.SetQueueBound(16 * 1024);
    Connect(peer);
    RecordUntilBehind(20000);
    EXPECT_TRUE(link.Send("Ping()")) << "the window's requests are never refused";
    // While the socket's buffers still grow, the link may fall behind and
    // catch up more than once before the race software's stall holds it.
    const int fellBehind =
        CountLog("## Direct connection to Pelorus-Pro: the race software is not keeping up");
    EXPECT_GE(fellBehind, 1);

    std::string expected = Expected(1, recorded) + "Ping()\r\n";
    ASSERT_TRUE(peer.ReadAtLeast(expected.size(), 60s));
    ASSERT_TRUE(Eventually([&] { return link.DetectionsBehind() == 0; }));
    // The ping went out with the queue in memory, ahead of the detections
    // read back from the file.
    const size_t ping = peer.received.find("Ping()\r\n");
    ASSERT_NE(ping, std::string::npos);
    peer.received.erase(ping, 8);
    EXPECT_EQ(peer.received, Expected(1, recorded));
    EXPECT_TRUE(Eventually([&] {
        return CountLog("+ Direct connection to Pelorus-Pro: caught up after ") == fellBehind;
    }));

    // Caught up, a detection goes straight out again.
    peer.received.clear();
    const int before = recorded;
    Record();
    ASSERT_TRUE(peer.ReadAtLeast(Expected(before + 1, recorded).size()));
    EXPECT_EQ(peer.received, Expected(before + 1, recorded));
    EXPECT_TRUE(link.IsConnected());
}

// Four recording threads forward in nearly, not exactly, the file's order:
// behind or not, every detection reaches the race software exactly once.
TEST_P(CDirectLinkBehindThreadedTest, FourRecordingThreadsLoseNothingAndRepeatNothing) {
    CLoopbackPeer peer;
    ASSERT_TRUE(peer.Listen(0, kRaceReceiveBuffer));
    link.SetQueueBound(16 * 1024);
    Connect(peer);
    std::atomic<bool> behind{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200000 && !behind.load(); ++i) {
                Record();
                if (link.DetectionsBehind() >= 20000) behind = true;
            }
            for (int i = 0; i < 2000 / GetParam(); ++i) Record();
        });
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(behind.load());

    const int total = recorded.load();
    ASSERT_TRUE(peer.ReadAtLeast(Expected(1, total).size(), 60s));
    ASSERT_TRUE(Eventually([&] { return link.DetectionsBehind() == 0; }));
    std::vector<int> seen(total + 1, 0);
    std::istringstream in(peer.received);
    int count = 0;
    for (std::string command; std::getline(in, command); ++count) {
        int bib = 0;
        ASSERT_EQ(std::sscanf(command.c_str(), "AddKepClock(1\t31\t%d\t", &bib), 1) << command;
        ASSERT_TRUE(bib >= 1 && bib <= total) << command;
        ++seen[bib];
    }
    EXPECT_EQ(count, total);
    for (int bib = 1; bib <= total; ++bib) ASSERT_EQ(seen[bib], 1) << bib;
}

// A connection lost while behind resends nothing on the next one, and the
// log says how many detections the race software did not get.
TEST_P(CDirectLinkBehindThreadedTest, ALossWhileBehindSaysWhatWasNotSent) {
    CLoopbackPeer peer;
    ASSERT_TRUE(peer.Listen(0, kRaceReceiveBuffer));
    link.SetQueueBound(16 * 1024);
    Connect(peer);
    RecordUntilBehind(20000);
    const int64_t held = link.DetectionsBehind();
    peer.CloseClient();
    ASSERT_TRUE(Eventually([&] { return !link.IsRunning(); }));
    EXPECT_EQ(link.DetectionsBehind(), 0);

    const std::string start = "######## ## Direct connection to Pelorus-Pro: ";
    std::istringstream in(ReadWholeFile(log.FilePath()));
    long long notSent = -1;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(start);
        if (at != std::string::npos &&
            line.find("detections were not sent to the race software") != std::string::npos)
            notSent = std::atoll(line.c_str() + at + start.size());
    }
    // The held-back ones and those queued in memory; what the socket had
    // taken is not counted. The loopback socket's buffers may still grow and
    // take a few hundred commands between the reading of `held` and the loss;
    // a count that left out the held-back ones would fall to the memory
    // queue's few hundred.
    EXPECT_GE(notSent, held * 9 / 10);
    EXPECT_LT(notSent, recorded);

    // Recorded while the link is down: kept in the incoming file, never sent.
    Record();
    // The incoming file kept every detection, sent or not.
    const std::string file = ReadWholeFile(list.IncomingFileName());
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), recorded.load());

    CLoopbackPeer next;
    ASSERT_TRUE(next.Listen());
    Connect(next);
    const int before = recorded;
    Record();
    ASSERT_TRUE(link.Send("Ping()"));
    const std::string expected = Expected(before + 1, recorded) + "Ping()\r\n";
    ASSERT_TRUE(next.ReadAtLeast(expected.size()));
    EXPECT_EQ(next.received, expected) << "nothing resent";
}

// Answers the window thread has not collected stop the reading at their
// bound; collecting them lets it go on, without losing or reordering any.
TEST_F(CDirectLinkThreadedTest, UncollectedAnswersPauseReading) {
    CLoopbackPeer peer;
    ASSERT_TRUE(peer.Listen());
    Connect(peer);
    const size_t total = CDirectLink::kMaxPendingAnswers * 3 / 2;
    std::string bytes;
    for (size_t i = 0; i < total; ++i) bytes += "NFO:5 " + std::to_string(i) + "\n";
    // Written from another thread: once the link pauses, what it has not read
    // may not fit into the socket buffers.
    std::atomic<bool> written{false};
    std::thread writer([&] {
        peer.Write(bytes);
        written = true;
    });
    // Nothing tells from outside that the link has paused, so it is given
    // ample time to read up to its bound before anything is collected; on a
    // slower machine the test only checks less, it does not fail.
    Eventually([&] { return written.load(); }, 3s);
    std::this_thread::sleep_for(500ms);

    size_t largest = 0;
    ASSERT_TRUE(Eventually(
        [&] {
            size_t taken = 0;
            for (const CAnswerBatch& batch : link.TakeAnswers()) {
                taken += batch.size();
                for (std::string_view answer : batch) answers.emplace_back(answer);
            }
            largest = std::max(largest, taken);
            return answers.size() >= total;
        },
        30s));
    writer.join();
    // At most one read's worth of lines past the bound.
    EXPECT_LE(largest, CDirectLink::kMaxPendingAnswers + CDirectLink::kReadChunkBytes / 2);
    ASSERT_EQ(answers.size(), total);
    for (size_t i = 0; i < total; ++i) ASSERT_EQ(answers[i], "NFO:5 " + std::to_string(i));
}

// Against the race-software simulator, whose answers go out one byte per
// send; it drops the connection at the end.
TEST_F(CDirectLinkThreadedTest, TalksWithTheRaceSimulator) {
    CRaceSimulator::COptions options;
    options.runners = CRaceSimulator::MakeRunners(3, 1);
    CRaceSimulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.Start(error)) << error;
    simulator.SetSplitAnswers(true);
    simulator.SetRecordCommands(true);
    StartOn(simulator.Port());
    ASSERT_TRUE(Eventually([&] { return link.IsConnected(); }));

    const std::vector<std::string> commands = {"GetVersion()", "Ping()", "Nonsense()"};
    for (const std::string& command : commands) EXPECT_TRUE(link.Send(command));
    ASSERT_TRUE(CollectAnswers(3));
    EXPECT_EQ(answers, (std::vector<std::string>{"NFO:27 4,5,2,1", "NFO:20", "ERR:103"}));
    EXPECT_EQ(simulator.ReceivedCommands(), commands);
    EXPECT_EQ(simulator.MalformedCount(), 1);

    simulator.DropConnection();
    ASSERT_TRUE(Eventually([&] { return !states.empty() && states.back() == EState::Ended; }));
    EXPECT_EQ(states, (std::vector{EState::AttemptBegins, EState::Connected, EState::Ended}));
    EXPECT_FALSE(link.IsRunning());
}

}  // namespace
