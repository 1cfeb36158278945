/*
 * Tests a threaded race simulator that serves a line-based TCP protocol: it answers info requests,
 * replies to passage commands with result lines in one of four layouts, counts commands and
 * malformed ones, and records received lines to a file. The fixture starts a simulator on the
 * three-runner field, connects a line client and asks one command at a time. A raw socket client
 * with small buffers and non-blocking sends drives the flow-control cases byte by byte. Further
 * tests cover silence, raw sends, dropped connections, pauses, the record file and the loading or
 * making of runner lists.
 */
#include "CLineClient.h"
#include "CRaceSimulator.h"
#include "support/CTempDir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A bound, not a target: waits end as soon as their condition holds, and a
// sanitizer build under load needs the room.
constexpr auto kWait = 30s;
using ELayout = CRaceSimulator::ELayout;

// Three runners, all in Veteran 1 / V1: bib 7 is a woman with no team, bib 8 the only man, bib 9 a
// second woman. The expected sex and category ranks in the layout test follow from this mix.
std::vector<CRaceSimulator::CRunner> Field() {
    return {{7, "Durand", "Anne", "F", "Veteran 1", "V1", ""},
            {8, "Petit", "Luc", "M", "Veteran 1", "V1", "AC Lyon"},
            {9, "Roux", "Emma", "F", "Veteran 1", "V1", "EA Mont-Blanc"}};
}

std::string Passage(const std::string& detector, const std::string& bib, const std::string& time) {
    // Builds the five tab-separated arguments 1, detector, bib, 1, time. The malformed cases of
    // the first test vary exactly these fields: one missing or extra, a wrong first or fourth
    // value, an empty one, or spaces instead of tabs.
    return "AddKepClock(1\t" + detector + "\t" + bib + "\t1\t" + time + ")";
}

// A client socket the test drives byte by byte: non-blocking sends that may
// fill up, reads that show how the bytes arrived.
class CRawClient final {
public:
    // Buffer sizes are set before connect so they apply to this connection; 0 keeps the system
    // default. The connect itself blocks, and only each send is made non-blocking.
    bool Connect(int port, int sendBuffer = 0, int receiveBuffer = 0) {
        m_fd = CFileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (sendBuffer > 0)
            ::setsockopt(m_fd.Get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        return ::connect(m_fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
               0;
    }
    // Bytes taken by one non-blocking send; -1 with errno set when none.
    ssize_t SendNow(const std::string& bytes, size_t from) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
        return ::send(m_fd.Get(), bytes.data() + from, bytes.size() - from,
                      MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    bool SendAll(const std::string& bytes) {
        // Advances by what each send took. When send takes nothing it waits up to 5 s for room,
        // and gives up on any other error or on that timeout.
        for (size_t taken = 0; taken < bytes.size();) {
            const ssize_t n = SendNow(bytes, taken);
            if (n > 0) {
                taken += static_cast<size_t>(n);
                continue;
            }
            pollfd ready{m_fd.Get(), POLLOUT, 0};
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || ::poll(&ready, 1, 5000) <= 0)
                return false;
        }
        return true;
    }
    // One read of what has arrived, waiting at most `timeout`; empty at the
    // end, on error or when nothing came.
    std::string ReadSome(std::chrono::milliseconds timeout) {
        pollfd ready{m_fd.Get(), POLLIN, 0};
        // A timeout (0) or a poll error (-1) both give an empty string, the same as end of stream.
        if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return {};
        // One recv may return less than what is pending, so callers loop until they have what they
        // need.
        char chunk[65536];
        const ssize_t n = ::recv(m_fd.Get(), chunk, sizeof chunk, 0);
        return n > 0 ? std::string(chunk, static_cast<size_t>(n)) : std::string();
    }

private:
    CFileDescriptor m_fd;
};

class RaceSimulatorThreaded : public ::testing::Test {
protected:
    // The runner list is filled only when empty, so a test can set other options and still get the
    // three-runner field. Start reports its reason in `error`.
    void StartSimulator(CRaceSimulator::COptions options = {}) {
        if (options.runners.empty()) options.runners = Field();
        m_simulator = std::make_unique<CRaceSimulator>(options);
        std::string error;
        ASSERT_TRUE(m_simulator->Start(error)) << error;
        ASSERT_NE(m_simulator->Port(), 0);
    }
    void Connect() {
        ASSERT_TRUE(m_client.ConnectTcp(m_simulator->Port()));
        // The TCP connect can complete before the simulator has taken the connection, so this
        // waits for the simulator's side; later counts then belong to this connection.
        ASSERT_TRUE(m_simulator->WaitFor([&] { return m_simulator->IsConnected(); }, kWait));
    }
    // One command, one answer line. "<nothing>" stands in when no line came within kWait, so a
    // failed comparison shows a readable value.
    std::string Ask(const std::string& command, const std::string& end = "\r\n") {
        EXPECT_TRUE(m_client.Send(command + end));
        return m_client.ReadLine(kWait).value_or("<nothing>");
    }

    std::unique_ptr<CRaceSimulator> m_simulator;
    CLineClient m_client;
};

// An unknown name (ERR:103) and a syntax error (ERR:104) both count as malformed. Every line, the
// empty one included, is counted and recorded as received.
TEST_F(RaceSimulatorThreaded, AnswersRequestsAndCountsWhatIsNotWellFormed) {
    CRaceSimulator::COptions options;
    options.version = "4,4,0,0";
    StartSimulator(options);
    Connect();
    struct CCase {
        std::string command;
        std::string answer;
        bool wellFormed;
    };
    const CCase cases[] = {
        {"GetMode()", "NFO:24 Pelorus-Pro", true},
        {"GetUserName()", "NFO:25 Timekeeper", true},
        {"GetCompetitionName()", "NFO:5 Simulated Marathon", true},
        {"GetFilename()", "NFO:6 simulated-marathon.pel", true},
        {"GetVersion()", "NFO:27 4,4,0,0", true},
        {"GetPrintableVersion()", "NFO:28 Pelorus-Pro 4.40_", true},
        // No passage yet: no detector to list.
        {"GetDetectorList()", "NFO:7", true},
        {"Ping()", "NFO:20", true},
        {"Hello()", "ERR:103", false},
        {"Ping", "ERR:104", false},
        {"Ping(", "ERR:104", false},
        {"Ping(now)", "ERR:104", false},
        {"Ping()Ping()", "ERR:104", false},
        {"", "ERR:104", false},
        {"AddKepClock(1\tFIN\t7\t1)", "ERR:104", false},
        {"AddKepClock(1\tFIN\t7\t1\t10:00:00.00\t1)", "ERR:104", false},
        {"AddKepClock(2\tFIN\t7\t1\t10:00:00.00)", "ERR:104", false},
        {"AddKepClock(1\tFIN\t7\t0\t10:00:00.00)", "ERR:104", false},
        {"AddKepClock(1\tFIN\t\t1\t10:00:00.00)", "ERR:104", false},
        {"AddKepClock(1\t\t7\t1\t10:00:00.00)", "ERR:104", false},
        {"AddKepClock(1\tFIN\t7\t1\t)", "ERR:104", false},
        {"AddKepClock(1\tFIN\t(7\t1\t10:00:00.00)", "ERR:104", false},
        {"AddKepClock(1 FIN 7 1 10:00:00.00)", "ERR:104", false},
    };
    // 15 of the 23 cases are not well formed: six bad shapes of Ping or Hello, and nine broken
    // AddKepClock lines.
    int64_t malformed = 0;
    std::vector<std::string> sent;
    for (const CCase& test : cases) {
        EXPECT_EQ(Ask(test.command), test.answer) << test.command;
        malformed += test.wellFormed ? 0 : 1;
        sent.push_back(test.command);
    }
    // A line feed alone ends a command too; the detector then is listed.
    EXPECT_EQ(SplitText(Ask(Passage("FIN", "7", "10:00:00.00"), "\n"), '\\').size(), 15u);
    EXPECT_EQ(Ask("GetDetectorList()", "\n"), "NFO:7 FIN");
    sent.push_back(Passage("FIN", "7", "10:00:00.00"));
    sent.push_back("GetDetectorList()");

    // 23 cases plus the passage and the list request: 25 commands. ReceivedCommands keeps them in
    // order, the empty line as "".
    EXPECT_EQ(m_simulator->CommandCount(), static_cast<int64_t>(sent.size()));
    EXPECT_EQ(m_simulator->MalformedCount(), malformed);
    EXPECT_EQ(m_simulator->ReceivedCommands(), sent);
}

// One passage, its expected result and where each layout puts the fields.
struct CPassageCase {
    std::string detector;
    std::string bib;
    std::string time;
    int forcedStatus;
    int pass;
    int status;
    int overallRank;
    int categoryRank;
    int sexRank;
    int number;
    std::string lastName;
    std::string team;  // as a tagged layout carries it
    std::string resultTime;
};

class RaceSimulatorLayoutThreaded : public RaceSimulatorThreaded,
                                    public ::testing::WithParamInterface<ELayout> {};

TEST_P(RaceSimulatorLayoutThreaded, ResultsCarryTheLayoutsFieldsPassesStatusesAndRanks) {
    const ELayout layout = GetParam();
    CRaceSimulator::COptions options;
    options.layout = layout;
    StartSimulator(options);
    Connect();
    // Field offsets after splitting the whole line at '\': the tag (or
    // "RES:1"), then the fields each layout puts before the overall rank.
    struct CShape {
        std::string tag;
        size_t passIndex;
        size_t overallIndex;
    };
    // For tq04 the tag is followed at once by pass (1) and overall rank (2). Res1 puts two more
    // fields before the pass and three between pass and rank, so they sit at 3 and 7.
    const CShape shape = layout == ELayout::Tq04   ? CShape{"tq04", 1, 2}
                         : layout == ELayout::Tq05 ? CShape{"tq05", 1, 4}
                         : layout == ELayout::Tq06 ? CShape{"tq06", 1, 5}
                                                   : CShape{"RES:1", 3, 7};
    // tq04 15 fields, tq05 17, tq06 18; "RES:1" and 19 fields after it.
    const size_t fieldCount = shape.overallIndex + 13;
    // Res1 leaves an empty team field where the tagged layouts write "-".
    const bool res1 = layout == ELayout::Res1;
    const std::string noTeam = res1 ? "" : "-";
    // Bib 9's time "36183.20" is in seconds: 36183 = 10·3600 + 3·60 + 3, hence "10:03:03". Bibs
    // 555 and "E2-0041" are not in the field: ranks 0, name "-", status -5; a bib that is not a
    // number gives number 0. The 10K detector ranks bib 8 first on its own.
    const CPassageCase cases[] = {
        {"FIN", "7", "10:02:03.45", 0, 1, 4, 1, 1, 1, 7, "Durand", noTeam, "10:02:03"},
        {"FIN", "7", "10:02:05.00", 0, 2, 3, 1, 1, 1, 7, "Durand", noTeam, "10:02:05"},
        // A man: second overall, first of his sex and of his category.
        {"FIN", "8", "10:03:00.10", 0, 1, 4, 2, 1, 1, 8, "Petit", "AC Lyon", "10:03:00"},
        {"FIN", "9", "36183.20", 0, 1, 4, 3, 2, 2, 9, "Roux", "EA Mont-Blanc", "10:03:03"},
        // Ranks belong to the detector; a forced status wins over the count.
        {"10K", "8", "09:00:00.00", 0, 1, 4, 1, 1, 1, 8, "Petit", "AC Lyon", "09:00:00"},
        {"FIN", "9", "10:04:00.00", -9, 2, -9, 3, 2, 2, 9, "Roux", "EA Mont-Blanc", "10:04:00"},
        {"FIN", "555", "10:05:00.00", 0, 1, -5, 0, 0, 0, 555, "-", noTeam, "10:05:00"},
        {"FIN", "555", "10:05:01.00", 0, 2, -5, 0, 0, 0, 555, "-", noTeam, "10:05:01"},
        {"FIN", "E2-0041", "10:06:00.00", 0, 1, -5, 0, 0, 0, 0, "-", noTeam, "10:06:00"},
    };
    for (const CPassageCase& test : cases) {
        SCOPED_TRACE(test.bib + " at " + test.detector);
        // Set on every case, so the -9 of one case is back to 0 for the next.
        m_simulator->ForceStatus(test.forcedStatus);
        const std::string answer = Ask(Passage(test.detector, test.bib, test.time));
        const std::vector<std::string> fields = SplitText(answer, '\\');
        // ASSERT, not EXPECT: the indexes below are only in range with the full field count.
        ASSERT_EQ(fields.size(), fieldCount) << answer;
        const size_t o = shape.overallIndex;
        EXPECT_EQ(fields[0], shape.tag);
        EXPECT_EQ(fields[shape.passIndex], std::to_string(test.pass));
        EXPECT_EQ(fields[o], std::to_string(test.overallRank));
        EXPECT_EQ(fields[o + 1], std::to_string(test.categoryRank));
        EXPECT_EQ(fields[o + 2], std::to_string(test.sexRank));
        EXPECT_EQ(fields[o + 3], std::to_string(test.number));
        EXPECT_EQ(fields[o + 4], test.lastName);
        // From o: +9 team, +10 result time, +11 detector, +12 status. In tq04 (o = 2) these are
        // fields 11 to 14 of a 15-field line.
        EXPECT_EQ(fields[o + 9], test.team);
        EXPECT_EQ(fields[o + 10], test.resultTime);
        EXPECT_EQ(fields[o + 12], std::to_string(test.status));
        if (res1) continue;
        // The reading side scans the tagged layouts with these formats; an
        // empty text field would stop the scan short.
        char texts[10][256];
        // numbers[5] takes the status, the last field in every tagged format.
        int numbers[6];
        float distance = 0;
        int converted = 0;
        // tq05 and tq06 read a float distance and text fields before the ranks. In tq06, texts[9]
        // takes both of its text fields, which are not checked.
        if (layout == ELayout::Tq04)
            converted = std::sscanf(
                answer.c_str(),
                "%255[^\\]\\%d\\%d\\%d\\%d\\%d\\%255[^\\]\\%255[^\\]\\%255[^\\]\\%255[^\\]\\%255["
                "^\\]\\%255[^\\]\\%255[^\\]\\%255[^\\]\\%d",
                texts[0], &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4], texts[1],
                texts[2], texts[3], texts[4], texts[5], texts[6], texts[7], texts[8], &numbers[5]);
        else if (layout == ELayout::Tq05)
            converted = std::sscanf(
                answer.c_str(),
                "%255[^\\]\\%d\\%f\\%255[^\\]\\%d\\%d\\%d\\%d\\%255[^\\]\\%255[^\\]\\%255[^\\]\\%"
                "255[^\\]\\%255[^\\]\\%255[^\\]\\%255[^\\]\\%255[^\\]\\%d",
                texts[0], &numbers[0], &distance, texts[9], &numbers[1], &numbers[2], &numbers[3],
                &numbers[4], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6], texts[7],
                texts[8], &numbers[5]);
        else
            converted = std::sscanf(
                answer.c_str(),
                "%255[^\\]\\%d\\%f\\%255[^\\]\\%255[^\\]\\%d\\%d\\%d\\%d\\%255[^\\]\\%255[^\\]\\%"
                "255[^\\]\\%255[^\\]\\%255[^\\]\\%255[^\\]\\%255[^\\]\\%255[^\\]\\%d",
                texts[0], &numbers[0], &distance, texts[9], texts[9], &numbers[1], &numbers[2],
                &numbers[3], &numbers[4], texts[1], texts[2], texts[3], texts[4], texts[5],
                texts[6], texts[7], texts[8], &numbers[5]);
        // The count reaches fieldCount only if every text field was non-empty and every number
        // parsed.
        EXPECT_EQ(converted, static_cast<int>(fieldCount)) << answer;
        EXPECT_EQ(numbers[5], test.status);
    }
}

// Casts the layout to an int and uses it as an index into kNames, so the array's order has to
// follow ELayout's values.
std::string LayoutName(const ::testing::TestParamInfo<ELayout>& info) {
    static const char* const kNames[] = {"Tq04", "Tq05", "Tq06", "Res1"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Layouts, RaceSimulatorLayoutThreaded,
                         ::testing::Values(ELayout::Tq04, ELayout::Tq05, ELayout::Tq06,
                                           ELayout::Res1),
                         LayoutName);

// Commands cut anywhere between reads must still be read whole: a burst much
// larger than one read, with bad commands in between.
TEST_F(RaceSimulatorThreaded, ABurstIsAnsweredInOrderAndOnlyItsBadCommandsCounted) {
    // MakeRunners(1000, 1) gives bibs 1 to 1000, so each good passage below names a known runner.
    CRaceSimulator::COptions options;
    options.runners = CRaceSimulator::MakeRunners(1000, 1);
    StartSimulator(options);
    // With recording off, ReceivedCommands stays empty (checked below), and 40 000 lines are not
    // held.
    m_simulator->SetRecordCommands(false);
    Connect();
    constexpr int kCommands = 40000;
    std::string burst;
    int bad = 0;
    for (int i = 0; i < kCommands; ++i) {
        // i = 0, 997, …, 39880: 41 passages without a time, each answered ERR:104 and not counted
        // as a pass.
        if (i % 997 == 0) {
            burst += "AddKepClock(1\tFIN\t" + std::to_string(i) + "\t1)\r\n";
            ++bad;
        } else {
            // Bib i % 1000 + 1, so passes[i % 1000] mirrors that bib's pass count.
            burst += Passage("FIN", std::to_string(i % 1000 + 1), "10:00:00.00") + "\r\n";
        }
    }
    ASSERT_TRUE(m_client.Send(burst));
    int errors = 0;
    std::vector<int> passes(1000);
    for (int i = 0; i < kCommands; ++i) {
        const auto line = m_client.ReadLine(kWait);
        ASSERT_TRUE(line.has_value()) << "answer " << i;
        if (i % 997 == 0) {
            EXPECT_EQ(*line, "ERR:104");
            ++errors;
        } else {
            // Field 1 is the pass. Answers out of order or a bad command counted as a pass would
            // break the rising count for that bib.
            ASSERT_EQ(SplitText(*line, '\\')[1], std::to_string(++passes[i % 1000])) << *line;
        }
    }
    EXPECT_EQ(errors, bad);
    EXPECT_EQ(m_simulator->CommandCount(), kCommands);
    EXPECT_EQ(m_simulator->MalformedCount(), bad);
    EXPECT_TRUE(m_simulator->ReceivedCommands().empty());
    // Nothing was dropped, since the client kept reading every answer.
    EXPECT_EQ(m_simulator->DroppedAnswers(), 0);
}

// A client that does not read must not stop the simulator reading: answers
// wait in a bounded buffer, and beyond it the oldest go whole.
TEST_F(RaceSimulatorThreaded, AnswersNobodyReadsAreKeptUpToABoundThenDroppedWhole) {
    StartSimulator();
    m_simulator->SetRecordCommands(false);
    CRawClient client;
    // A 4096-byte receive buffer lets little wait in the client's socket, so the simulator's own
    // buffer fills.
    ASSERT_TRUE(client.Connect(m_simulator->Port(), 0, 4096));
    // About 80 bytes an answer: well over the 16 MB kept and what the sockets hold.
    constexpr int kCommands = 320000;
    const std::string command = Passage("FIN", "8", "10:03:00.10") + "\r\n";
    std::string burst;
    burst.reserve(command.size() * kCommands);
    for (int i = 0; i < kCommands; ++i) burst += command;
    // SendAll keeps going as the simulator reads. It only stalls if the simulator stops reading,
    // which this test rules out.
    ASSERT_TRUE(client.SendAll(burst));
    // The drop count is taken once all commands are counted. After that it must not change
    // (checked below).
    ASSERT_TRUE(
        m_simulator->WaitFor([&] { return m_simulator->CommandCount() == kCommands; }, kWait));
    const int64_t dropped = m_simulator->DroppedAnswers();
    EXPECT_GT(dropped, 0);

    int64_t received = 0;
    std::string bytes;
    size_t begin = 0;
    std::string last;
    // Every answer is either read or counted as dropped; a missing one ends the loop only through
    // the empty read.
    while (received + dropped < kCommands) {
        const std::string piece = client.ReadSome(kWait);
        ASSERT_FALSE(piece.empty()) << received << " answers read";
        // Drops the lines already handled, so the buffer holds only a cut tail plus the new piece.
        bytes.erase(0, begin);
        begin = 0;
        bytes += piece;
        for (size_t end; (end = bytes.find('\n', begin)) != std::string::npos; begin = end + 1) {
            // 15 fields: no answer was cut.
            const auto separators = std::count(bytes.begin() + static_cast<ptrdiff_t>(begin),
                                               bytes.begin() + static_cast<ptrdiff_t>(end), '\\');
            // 14 separators make 15 fields: whole answers only, even where older ones were
            // dropped.
            ASSERT_EQ(separators, 14) << bytes.substr(begin, end - begin);
            last = bytes.substr(begin, end - begin);
            ++received;
        }
    }
    // The newest answer is among those kept, and nothing more comes.
    EXPECT_EQ(SplitText(last, '\\')[1], std::to_string(kCommands));
    EXPECT_EQ(m_simulator->DroppedAnswers(), dropped);
    // No cut tail is left, and no late bytes arrive.
    EXPECT_EQ(bytes.substr(begin) + client.ReadSome(50ms), "");
}

TEST_F(RaceSimulatorThreaded, SplitAnswersArriveInPiecesAndReassembleWhole) {
    StartSimulator();
    CRawClient client;
    ASSERT_TRUE(client.Connect(m_simulator->Port()));
    // Turned on after connect and before the command, so this one answer is the one split.
    m_simulator->SetSplitAnswers(true);
    const std::string command = Passage("FIN", "8", "10:03:00.10") + "\r\n";
    // One non-blocking send takes the whole short command; the check fails if it did not.
    ASSERT_EQ(client.SendNow(command, 0), static_cast<ssize_t>(command.size()));
    std::string answer;
    int reads = 0;
    while (answer.find('\n') == std::string::npos) {
        const std::string piece = client.ReadSome(kWait);
        ASSERT_FALSE(piece.empty()) << "after " << answer;
        answer += piece;
        ++reads;
    }
    // More than one read shows the answer arrived in pieces.
    EXPECT_GT(reads, 1);
    EXPECT_EQ(answer,
              "tq04\\1\\1\\1\\1\\8\\Petit\\Luc\\M\\V1\\Veteran 1\\AC Lyon\\10:03:00\\FIN\\4\n");
}

TEST_F(RaceSimulatorThreaded, NotReadingBacksUpTheClientAndReadingAgainDrainsIt) {
    StartSimulator();
    m_simulator->SetRecordCommands(false);
    // Reading is off before the client connects, so not a byte is consumed.
    m_simulator->SetReading(false);
    CRawClient client;
    // A 4096-byte send buffer makes the client's side fill up soon.
    ASSERT_TRUE(client.Connect(m_simulator->Port(), 4096));
    ASSERT_TRUE(m_simulator->WaitFor([&] { return m_simulator->IsConnected(); }, kWait));
    const std::string ping = "Ping()\r\n";
    // Whole commands, so that the count at the end is exact; bounded, so that
    // a simulator that reads anyway fails instead of filling memory.
    std::string sent;
    size_t taken = 0;
    bool full = false;
    while (!full && sent.size() < 64u * 1024 * 1024) {
        // More is added only when all sent so far was taken, and in four whole pings of 8 bytes.
        // The total is then a whole number of commands.
        if (taken == sent.size()) sent += std::string(ping).append(ping).append(ping).append(ping);
        const ssize_t n = client.SendNow(sent, taken);
        if (n > 0) {
            taken += static_cast<size_t>(n);
        } else {
            // Any error other than would-block fails the test.
            ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
            full = true;
        }
    }
    ASSERT_TRUE(full);
    EXPECT_EQ(m_simulator->CommandCount(), 0);

    m_simulator->SetReading(true);
    // Every byte in `sent` is a whole Ping(), so 8 bytes each gives the exact count, the part not
    // yet taken included.
    const int64_t commands = static_cast<int64_t>(sent.size() / ping.size());
    std::string answers;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // Each answer "NFO:20\n" is 7 bytes. The loop sends the rest and reads until commands × 7
    // bytes have come, or until kWait passes.
    while (answers.size() < static_cast<size_t>(commands) * 7 &&
           std::chrono::steady_clock::now() < deadline) {
        if (taken < sent.size()) {
            const ssize_t n = client.SendNow(sent, taken);
            if (n > 0) taken += static_cast<size_t>(n);
        }
        answers += client.ReadSome(10ms);
    }
    EXPECT_EQ(taken, sent.size());
    EXPECT_EQ(m_simulator->CommandCount(), commands);
    EXPECT_EQ(m_simulator->MalformedCount(), 0);
    ASSERT_EQ(answers.size(), static_cast<size_t>(commands) * 7);
    EXPECT_EQ(answers.substr(answers.size() - 14), "NFO:20\nNFO:20\n");
}

TEST_F(RaceSimulatorThreaded, DropsSilencesAndSendsRawBytesOnRequest) {
    StartSimulator();
    Connect();
    // Silent: the command is read and counted but not answered; the next
    // line read is the answer to what followed.
    m_simulator->SetSilent(true);
    ASSERT_TRUE(m_client.Send("Ping()\r\n" + Passage("FIN", "7", "10:00:00.00") + "\r\n"));
    // Silence stays on until both commands are counted; turning it off sooner could let the
    // passage be answered.
    ASSERT_TRUE(m_simulator->WaitFor([&] { return m_simulator->CommandCount() == 2; }, kWait));
    m_simulator->SetSilent(false);
    // The silent passage still counted as the first.
    EXPECT_EQ(SplitText(Ask(Passage("FIN", "7", "10:00:01.00")), '\\')[1], "2");

    // The two raw sends cut "NFO:5 Raw" between them; the client joins them into one line.
    m_simulator->SendRaw("ERR:999\nNFO:");
    m_simulator->SendRaw("5 Raw\n");
    EXPECT_EQ(m_client.ReadLine(kWait).value_or("<nothing>"), "ERR:999");
    EXPECT_EQ(m_client.ReadLine(kWait).value_or("<nothing>"), "NFO:5 Raw");

    m_simulator->DropConnection();
    // Checked right after the call: the drop is done by the time it returns.
    EXPECT_FALSE(m_simulator->IsConnected());
    std::string rest;
    // The client sees the close with no bytes left.
    EXPECT_TRUE(m_client.ReadUntilClosed(rest, kWait));
    EXPECT_EQ(rest, "");

    // The next connection is served, and the race remembers its passes.
    Connect();
    EXPECT_EQ(m_simulator->ConnectionCount(), 2);
    // Pass 3: the passes from the first connection are still there.
    EXPECT_EQ(SplitText(Ask(Passage("FIN", "7", "10:00:02.00")), '\\')[1], "3");
    m_simulator->Stop();
    EXPECT_TRUE(m_client.ReadUntilClosed(rest, kWait));
}

TEST_F(RaceSimulatorThreaded, RecordsEachWholeLineBeforeAnsweringItAndAppendsAcrossRuns) {
    CTempDir dir;
    CRaceSimulator::COptions options;
    options.recordPath = dir.File("received.txt");
    // A run killed in the middle of a write left a line without its end.
    WriteWholeFile(options.recordPath, "Ping()\nAddKepClo");
    StartSimulator(options);
    // Start keeps the whole lines and cuts the broken tail before appending.
    EXPECT_EQ(ReadWholeFile(options.recordPath), "Ping()\n");

    Connect();
    const std::string passage = Passage("FIN", "7", "10:00:00.00");
    // Garbage is a line too; a line may come in pieces; "\r\n" and "\n" end
    // lines alike, and a "\r" inside a line stays.
    ASSERT_TRUE(m_client.Send("Hello\rthere\n" + passage.substr(0, 9)));
    ASSERT_TRUE(m_client.Send(passage.substr(9) + "\r\n"));
    EXPECT_EQ(m_client.ReadLine(kWait).value_or("<nothing>"), "ERR:104");
    // The answer to the passage is read, and only then the file. The passage line must already be
    // there.
    ASSERT_TRUE(m_client.ReadLine(kWait));
    // Answered, hence already in the file, long before any stop.
    const std::string first = "Ping()\nHello\rthere\n" + passage + "\n";
    EXPECT_EQ(ReadWholeFile(options.recordPath), first);

    // A line cut by the close is no line.
    ASSERT_TRUE(m_client.Send("Ping()\r\nPing("));
    ASSERT_TRUE(m_client.ReadLine(kWait));
    m_client.Close();
    ASSERT_TRUE(m_simulator->WaitFor([&] { return !m_simulator->IsConnected(); }, kWait));
    // Destroying the simulator ends this run before the file is read.
    m_simulator.reset();
    EXPECT_EQ(ReadWholeFile(options.recordPath), first + "Ping()\n");

    // The next run appends.
    StartSimulator(options);
    Connect();
    EXPECT_EQ(Ask("GetMode()"), "NFO:24 Pelorus-Pro");
    EXPECT_EQ(ReadWholeFile(options.recordPath), first + "Ping()\nGetMode()\n");
}

TEST_F(RaceSimulatorThreaded, APauseOfTheReadingEndsByItself) {
    StartSimulator();
    Connect();
    // The pause runs from here, before the command is sent.
    m_simulator->PauseReading(400ms);
    const auto paused = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_client.Send("Ping()\r\n"));
    // No answer in 200 ms, and the command is not even counted, since the pause stops the reading
    // itself.
    EXPECT_FALSE(m_client.ReadLine(200ms));
    EXPECT_EQ(m_simulator->CommandCount(), 0);
    EXPECT_EQ(m_client.ReadLine(kWait).value_or("<nothing>"), "NFO:20");
    // The answer came only after the full 400 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - paused, 400ms);

    // Reading on request ends a pause at once.
    m_simulator->PauseReading(1h);
    ASSERT_TRUE(m_client.Send("Ping()\r\n"));
    EXPECT_FALSE(m_client.ReadLine(100ms));
    m_simulator->SetReading(true);
    EXPECT_EQ(m_client.ReadLine(kWait).value_or("<nothing>"), "NFO:20");
}

TEST(RaceSimulatorRunners, LoadsRunnerFilesAndMakesPlausibleFields) {
    CTempDir dir;
    // From the top: a comment, a blank line, a full line, a padded line with an empty team, a bib
    // that is not a number, and a short line. The file mixes CRLF and LF.
    WriteWholeFile(dir.File("runners.txt"),
                   "# bib;last;first;sex;category;sub-category;team\r\n"
                   "\r\n"
                   "12;Durand;Anne;F;Veteran 1;V1;AC Lyon\r\n"
                   "  13 ; Petit ; Luc ; M ; Senior ; SE ;\r\n"
                   "x1;Nobody;Here;M;Senior;SE;\r\n"
                   "14;Roux\n");
    std::vector<CRaceSimulator::CRunner> runners;
    ASSERT_TRUE(CRaceSimulator::LoadRunners(dir.File("runners.txt"), runners));
    // Three runners: the comment, the blank line and "x1" are skipped, and "14;Roux" is kept with
    // its missing fields empty.
    ASSERT_EQ(runners.size(), 3u);
    EXPECT_EQ(runners[0].bib, 12);
    EXPECT_EQ(runners[0].lastName, "Durand");
    EXPECT_EQ(runners[0].firstName, "Anne");
    EXPECT_EQ(runners[0].sex, "F");
    EXPECT_EQ(runners[0].category, "Veteran 1");
    EXPECT_EQ(runners[0].subCategory, "V1");
    EXPECT_EQ(runners[0].team, "AC Lyon");
    EXPECT_EQ(runners[1].bib, 13);
    EXPECT_EQ(runners[1].lastName, "Petit");
    EXPECT_EQ(runners[1].subCategory, "SE");
    // Fields are trimmed of spaces, and a trailing empty field gives an empty team.
    EXPECT_EQ(runners[1].team, "");
    EXPECT_EQ(runners[2].bib, 14);
    EXPECT_EQ(runners[2].firstName, "");
    EXPECT_FALSE(CRaceSimulator::LoadRunners(dir.File("missing.txt"), runners));

    // MakeRunners(200, 100) gives bibs 100 to 299, alternating M and F from the first, with no
    // empty name or category.
    const auto made = CRaceSimulator::MakeRunners(200, 100);
    ASSERT_EQ(made.size(), 200u);
    std::set<std::string> names;
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i].bib, 100 + static_cast<int>(i));
        EXPECT_EQ(made[i].sex, i % 2 == 0 ? "M" : "F");
        EXPECT_FALSE(made[i].lastName.empty() || made[i].firstName.empty() ||
                     made[i].category.empty() || made[i].subCategory.empty());
        names.insert(made[i].firstName + " " + made[i].lastName);
    }
    // More than 150 distinct full names among 200 runners.
    EXPECT_GT(names.size(), 150u);
}

}  // namespace
