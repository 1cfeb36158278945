#include "CBoxSimulator.h"
#include "CLineClient.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 5s;

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t begin = 0;
    for (size_t end; (end = line.find(';', begin)) != std::string::npos; begin = end + 1)
        fields.push_back(line.substr(begin, end - begin));
    fields.push_back(line.substr(begin));
    return fields;
}

std::string Chip(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", number);
    return text;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string joined;
    for (const auto& line : lines) joined += line + "\r\n";
    return joined;
}

// Whole lines of a byte stream (CR LF ends); `rest` gets a cut last line.
std::vector<std::string> WholeLines(const std::string& bytes, std::string& rest) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = bytes.find("\r\n", begin)) != std::string::npos; begin = end + 2)
        lines.push_back(bytes.substr(begin, end - begin));
    rest = bytes.substr(begin);
    return lines;
}

// The same behaviour over both links the acquisition uses: TCP and a serial
// line (here a pseudo-terminal).
class BoxSimulatorThreaded : public ::testing::TestWithParam<bool> {
protected:
    void StartBox(CBoxSimulator::COptions options = {}) {
        options.serial = GetParam();
        m_box = std::make_unique<CBoxSimulator>(options);
        std::string error;
        ASSERT_TRUE(m_box->Start(error)) << error;
        ASSERT_TRUE(GetParam() ? m_client.OpenSerial(m_box->DevicePath())
                               : m_client.ConnectTcp(m_box->Port()));
        ASSERT_TRUE(m_box->WaitFor([&] { return m_box->IsConnected(); }, kWait));
    }
    // Sends a command and returns the next line read.
    std::string Ask(const std::string& command) {
        EXPECT_TRUE(m_client.Send(command + "\r\n"));
        return m_client.ReadLine(kWait).value_or("<nothing>");
    }

    CTempDir m_dir;
    std::unique_ptr<CBoxSimulator> m_box;
    CLineClient m_client;
};

TEST_P(BoxSimulatorThreaded, AnswersEachCommandAndRecordsIt) {
    StartBox();
    struct CCase {
        std::string sent;
        std::string recorded;
        std::string answer;
    };
    const std::vector<CCase> cases = {
        {"START\r\n", "START", "START"},
        {"STOP\n", "STOP", "STOP"},  // a bare line feed ends a command too
        {"  PUSHTAGS;false \r\n", "PUSHTAGS;false", "PUSHTAGS;false"},
        {"PUSHTAGS;maybe\r\n", "PUSHTAGS;maybe", "ERROR;UNKNOWN"},
        {"SETBOUNCE;15\r\n", "SETBOUNCE;15", "SETBOUNCE;15"},
        {"SETBOUNCE;soon\r\n", "SETBOUNCE;soon", "SETBOUNCE;ERROR"},
        {"SETTIME;2030-13-01;00:00:00\r\n", "SETTIME;2030-13-01;00:00:00", "ERROR;SETTIME"},
        {"HELLO\r\n", "HELLO", "ERROR;UNKNOWN"},
    };
    std::vector<std::string> recorded;
    for (const CCase& c : cases) {
        ASSERT_TRUE(m_client.Send(c.sent));
        EXPECT_EQ(m_client.ReadLine(kWait).value_or("<nothing>"), c.answer) << c.sent;
        recorded.push_back(c.recorded);
    }
    EXPECT_EQ(m_box->ReceivedCommands(), recorded);
    EXPECT_FALSE(m_box->IsPushing());
    // A bad SETTIME leaves the clock alone.
    EXPECT_EQ(m_box->ClockOffset(), 0ms);
}

TEST_P(BoxSimulatorThreaded, SetTimeSetsTheClockThatGetTimeAndDetectionsRead) {
    CBoxSimulator::CStream stream;
    stream.count = 1;
    StartBox();
    m_box->SetStream(stream);
    EXPECT_EQ(Ask("SETTIME;2030-01-02;03:04:05"), "SETTIME");
    // Several seconds of slack: a slow sanitizer run still reads the same
    // minute, and a clock that was not set would be years away.
    const std::regex setClock(R"(GETTIME;2030-01-02;03:04:(0[5-9]|1[0-5]))");
    const std::string answer = Ask("GETTIME");
    EXPECT_TRUE(std::regex_match(answer, setClock)) << answer;
    EXPECT_EQ(Ask("PUSHTAGS;true"), "PUSHTAGS;true");
    const auto fields = SplitFields(m_client.ReadLine(kWait).value_or(""));
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[3], "2030-01-02");
    EXPECT_TRUE(std::regex_match(fields[4], std::regex(R"(03:04:(0[5-9]|1[0-5])\.\d{3})")))
        << fields[4];
}

// The clock's truth, which the tests of the acquisition's measurements hold
// them to: an offset that drifts, and SETTIME taking its second from the
// moment it is received (milliseconds to zero).
TEST_P(BoxSimulatorThreaded, TheClockDriftsAndSetTimeStartsTheSecondItNames) {
    StartBox();
    m_box->SetClockOffset(-250ms);
    m_box->SetClockDrift(50);
    const auto before = m_box->ClockOffset();
    EXPECT_LE(std::chrono::abs(before + 250ms), 2ms) << before.count();
    // 50 ppm of an hour is 180 ms.
    m_box->AdvanceClockDrift(1h);
    EXPECT_LE(std::chrono::abs(m_box->ClockOffset() - before - 180ms), 2ms)
        << m_box->ClockOffset().count();

    // The second that starts 2 s from now, named exactly when it is sent:
    // the box is then that second's start ahead of now, not a second off.
    using namespace std::chrono;
    const auto nowMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const time_t target = static_cast<time_t>(nowMs / 1000 + 2);
    std::tm local{};
    localtime_r(&target, &local);
    char text[64];
    std::strftime(text, sizeof text, "SETTIME;%Y-%m-%d;%H:%M:%S", &local);
    const auto sentMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_EQ(Ask(text), "SETTIME");
    const auto expected = milliseconds(target * 1000 - sentMs);
    // The link's delay and a loaded machine stand between the two moments.
    EXPECT_LE(std::chrono::abs(m_box->ClockOffset() - expected), 100ms)
        << m_box->ClockOffset().count() << " against " << expected.count();
}

TEST_P(BoxSimulatorThreaded, StreamsGeneratedDetectionsOnceAndKeepsThemInTheBoxFile) {
    CBoxSimulator::COptions options;
    options.boxId = "12";
    options.chipPrefix = "ZZ";
    options.boxFilePath = m_dir.File("box.csv");
    // More than one output batch, so lines cross the seams between sends.
    CBoxSimulator::CStream stream;
    stream.count = 2500;
    stream.chips = 7;
    stream.firstChip = 5;
    StartBox(options);
    m_box->SetStream(stream);
    // No line before pushing is asked for.
    EXPECT_EQ(Ask("START"), "START");
    EXPECT_EQ(Ask("PUSHTAGS;true"), "PUSHTAGS;true");

    const std::regex date(R"(\d{4}-\d{2}-\d{2})");
    const std::regex time(R"(\d{2}:\d{2}:\d{2}\.\d{3})");
    std::vector<std::string> received;
    for (int i = 0; i < 2500; ++i) {
        const auto line = m_client.ReadLine(kWait);
        ASSERT_TRUE(line) << "line " << i;
        const auto fields = SplitFields(*line);
        ASSERT_EQ(fields.size(), 8u) << *line;
        EXPECT_EQ(fields[0], "12");
        EXPECT_EQ(fields[1], "ZZ");
        EXPECT_EQ(fields[2], Chip(5 + i % 7)) << "line " << i;
        EXPECT_TRUE(std::regex_match(fields[3], date)) << *line;
        EXPECT_TRUE(std::regex_match(fields[4], time)) << *line;
        EXPECT_EQ(fields[5] + fields[6] + fields[7], "100");
        received.push_back(*line);
    }
    // The count ends the stream: the next line is the answer to a command.
    EXPECT_EQ(Ask("PUSHTAGS;false"), "PUSHTAGS;false");
    ASSERT_TRUE(m_box->WaitFor([&] { return m_box->LinesSent() == 2500; }, kWait));
    EXPECT_EQ(m_box->SentDetections(), received);
    m_box->Stop();
    EXPECT_EQ(ReadWholeFile(options.boxFilePath), JoinCrLf(received));
}

TEST_P(BoxSimulatorThreaded, SendsScriptAndInjectedLinesAsGiven) {
    const std::vector<std::string> script = {
        "1;AA;000042;2024-05-01;08:30:00.000;1;0;0", "not a detection",
        "7;BB;9;2024-05-01;08:30:01.5;1;0;0;extra",
        "1;AA;000043;2024-05-01;08:30:02.000;1;0;",  // 7 fields: not a detection
    };
    CBoxSimulator::CStream stream;
    stream.scriptLines = script;
    StartBox();
    m_box->SetStream(stream);
    EXPECT_EQ(Ask("PUSHTAGS;true"), "PUSHTAGS;true");
    for (const std::string& expected : script) EXPECT_EQ(m_client.ReadLine(kWait), expected);

    m_box->SendLines({"3;CC;000001;2024-05-01;09:00:00.000;1;0;0", "12;34"});
    m_box->SendRaw("\x01garbage\rhalf");
    EXPECT_EQ(m_client.ReadLine(kWait), "3;CC;000001;2024-05-01;09:00:00.000;1;0;0");
    EXPECT_EQ(m_client.ReadLine(kWait), "12;34");
    // The raw bytes come as they are: the CR without LF stays inside the line.
    EXPECT_EQ(Ask("STOP"), "\x01garbage\rhalfSTOP");
    EXPECT_EQ(m_box->SentDetections(), (std::vector<std::string>{script[0], script[2],
                                                                 "3;CC;000001;2024-05-01;09:00:"
                                                                 "00.000;1;0;0"}));
}

TEST_P(BoxSimulatorThreaded, ANewLinkStartsWithPushingOffAndTheStreamGoesOn) {
    CBoxSimulator::CStream stream;
    stream.chips = 999999;
    stream.rate = 200;
    StartBox();
    m_box->SetStream(stream);
    EXPECT_EQ(Ask("PUSHTAGS;true"), "PUSHTAGS;true");
    std::string last;
    for (int i = 0; i < 3; ++i) last = m_client.ReadLine(kWait).value_or("");
    ASSERT_EQ(SplitFields(last).size(), 8u);

    // The acquisition closes its end (socket, or serial device) and comes back.
    m_client.Close();
    ASSERT_TRUE(m_box->WaitFor([&] { return !m_box->IsConnected(); }, kWait));
    EXPECT_FALSE(m_box->IsPushing());
    ASSERT_TRUE(GetParam() ? m_client.OpenSerial(m_box->DevicePath())
                           : m_client.ConnectTcp(m_box->Port()));
    ASSERT_TRUE(m_box->WaitFor([&] { return m_box->ConnectionCount() == 2; }, kWait));
    EXPECT_EQ(Ask("START"), "START");
    EXPECT_EQ(Ask("PUSHTAGS;true"), "PUSHTAGS;true");
    const auto next = SplitFields(m_client.ReadLine(kWait).value_or(""));
    ASSERT_EQ(next.size(), 8u);
    // Not from the start again: lines sent before the close are not repeated.
    EXPECT_GT(std::stoi(next[2]), std::stoi(SplitFields(last)[2]));
}

TEST_P(BoxSimulatorThreaded, EveryLaterLinkAnswersACommandSentTheMomentItOpens) {
    StartBox();
    EXPECT_EQ(Ask("START"), "START");
    // The acquisition sends START right after opening the device, before the
    // box can have noticed the new link: a box that cleared its line when it
    // noticed lost that START on every link but the first.
    for (int link = 2; link <= 4; ++link) {
        m_client.Close();
        ASSERT_TRUE(m_box->WaitFor([&] { return !m_box->IsConnected(); }, kWait));
        ASSERT_TRUE(GetParam() ? m_client.OpenSerial(m_box->DevicePath())
                               : m_client.ConnectTcp(m_box->Port()));
        EXPECT_EQ(Ask("START"), "START") << "link " << link;
        EXPECT_EQ(m_box->ConnectionCount(), link);
    }
}

TEST_P(BoxSimulatorThreaded, ACutSendsHalfTheNextLineThenEndsTheLinkAndThatLineIsLost) {
    CBoxSimulator::COptions options;
    options.boxFilePath = m_dir.File("box.csv");
    CBoxSimulator::CStream stream;
    stream.chips = 999999;  // the chip number tells the line's place
    stream.rate = 100;
    StartBox(options);
    m_box->SetStream(stream);
    const auto chipOf = [](const std::string& line) { return std::stoi(SplitFields(line).at(2)); };
    // Up to the end of the link: TCP closes; a serial line falls silent, the
    // box starting a new link on the device still open.
    const auto readToLinkEnd = [&] {
        std::string bytes;
        if (!GetParam()) {
            EXPECT_TRUE(m_client.ReadUntilClosed(bytes, kWait));
            EXPECT_TRUE(m_client.ConnectTcp(m_box->Port()));
        } else {
            const int links = m_box->ConnectionCount();
            EXPECT_TRUE(m_box->WaitFor([&] { return m_box->ConnectionCount() > links; }, kWait));
            m_client.ReadUntilClosed(bytes, 50ms);  // all there by now
        }
        return bytes;
    };

    // Paused, there is no line to cut: the link stays until one comes.
    m_box->SetPaused(true);
    m_box->CutNextLine();
    EXPECT_EQ(Ask("PUSHTAGS;true"), "PUSHTAGS;true");
    EXPECT_FALSE(m_client.ReadLine(200ms));
    EXPECT_TRUE(m_box->IsConnected());
    m_box->SetPaused(false);
    // The very first line is cut: its first half and not a byte more.
    const std::string whole = m_box->DetectionLine(Chip(1), std::chrono::system_clock::now());
    const std::string half = readToLinkEnd();
    EXPECT_EQ(half.substr(0, 12), "1;AA;000001;");
    EXPECT_EQ(half.size(), whole.size() / 2);
    EXPECT_TRUE(m_box->SentDetections().empty());

    // The next link goes on after the cut line; a cut asked for while lines
    // stream cuts the first line not yet on its way.
    EXPECT_EQ(Ask("PUSHTAGS;true"), "PUSHTAGS;true");
    ASSERT_EQ(chipOf(m_client.ReadLine(kWait).value_or("0;0;0")), 2);
    m_box->CutNextLine();
    std::string rest;
    const auto before = WholeLines(readToLinkEnd(), rest);
    const int cutChip = before.empty() ? 3 : chipOf(before.back()) + 1;
    EXPECT_EQ(rest.substr(0, 12), "1;AA;" + Chip(cutChip) + ";");
    EXPECT_EQ(rest.size(), whole.size() / 2);
    EXPECT_EQ(Ask("PUSHTAGS;true"), "PUSHTAGS;true");
    ASSERT_EQ(chipOf(m_client.ReadLine(kWait).value_or("0;0;0")), cutChip + 1);
    m_box->Stop();

    // Only whole lines count as sent, and the box file holds exactly those.
    const auto sent = m_box->SentDetections();
    ASSERT_GE(sent.size(), 2u + before.size());
    EXPECT_EQ(chipOf(sent[0]), 2);
    EXPECT_EQ(chipOf(sent[1 + before.size()]), cutChip + 1);
    EXPECT_EQ(ReadWholeFile(options.boxFilePath), JoinCrLf(sent));
}

INSTANTIATE_TEST_SUITE_P(Links, BoxSimulatorThreaded, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Serial" : "Tcp"; });

// Connection faults exist on TCP only.
class BoxSimulatorTcpThreaded : public ::testing::Test {
protected:
    void StartBox(CBoxSimulator::CStream stream) {
        CBoxSimulator::COptions options;
        options.boxFilePath = m_dir.File("box.csv");
        m_box = std::make_unique<CBoxSimulator>(options);
        std::string error;
        ASSERT_TRUE(m_box->Start(error)) << error;
        m_box->SetStream(stream);
    }
    void Connect(int receiveBuffer = 0) {
        ASSERT_TRUE(m_client.ConnectTcp(m_box->Port(), receiveBuffer));
        ASSERT_TRUE(m_client.Send("START\r\n"));
        // The answer comes first: a new connection starts with pushing off.
        ASSERT_EQ(m_client.ReadLine(kWait), "START");
        ASSERT_TRUE(m_client.Send("PUSHTAGS;true\r\n"));
        ASSERT_EQ(m_client.ReadLine(kWait), "PUSHTAGS;true");
    }
    // Reads to the drop; the whole lines received, and whether one was cut.
    std::vector<std::string> ReadToDrop(bool& cut) {
        std::string bytes;
        EXPECT_TRUE(m_client.ReadUntilClosed(bytes, 20s));
        std::string rest;
        auto lines = WholeLines(bytes, rest);
        cut = !rest.empty();
        return lines;
    }
    static int ChipOf(const std::string& line) { return std::stoi(SplitFields(line).at(2)); }

    CTempDir m_dir;
    std::unique_ptr<CBoxSimulator> m_box;
    CLineClient m_client;
};

CBoxSimulator::CStream EndlessDistinctChips() {
    CBoxSimulator::CStream stream;
    stream.chips = 999999;  // the chip number tells the line's place in the stream
    return stream;
}

TEST_F(BoxSimulatorTcpThreaded, DropAfterLinesSendsExactlyThoseAndTheStreamGoesOnAfter) {
    StartBox(EndlessDistinctChips());
    m_box->DropAfterLines(1234);
    Connect();
    bool cut = true;
    const auto lines = ReadToDrop(cut);
    EXPECT_FALSE(cut);
    ASSERT_EQ(lines.size(), 1234u);
    EXPECT_EQ(ChipOf(lines.back()), 1234);
    EXPECT_EQ(m_box->SentDetections(), lines);

    ASSERT_TRUE(m_box->WaitFor([&] { return !m_box->IsConnected(); }, kWait));
    Connect();
    EXPECT_EQ(m_box->ConnectionCount(), 2);
    const auto next = m_client.ReadLine(kWait);
    ASSERT_TRUE(next);
    EXPECT_EQ(ChipOf(*next), 1235);  // each detection once, none skipped
}

TEST_F(BoxSimulatorTcpThreaded, ARebootDropsTheLinkThenClosesOneConnectionAtOnce) {
    StartBox(EndlessDistinctChips());
    m_box->RebootAfterLines(1);
    Connect();
    bool cut = true;
    const auto lines = ReadToDrop(cut);
    EXPECT_FALSE(cut);
    ASSERT_EQ(lines.size(), 1u);

    // Still starting up: accepted, then closed before any answer.
    ASSERT_TRUE(m_box->WaitFor([&] { return !m_box->IsConnected(); }, kWait));
    ASSERT_TRUE(m_client.ConnectTcp(m_box->Port()));
    std::string bytes;
    EXPECT_TRUE(m_client.ReadUntilClosed(bytes, kWait));
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(m_box->ConnectionCount(), 2);

    // Up again: served as usual, the stream where it was.
    Connect();
    EXPECT_EQ(m_box->ConnectionCount(), 3);
    const auto next = m_client.ReadLine(kWait);
    ASSERT_TRUE(next);
    EXPECT_EQ(ChipOf(*next), 2);
}

TEST_F(BoxSimulatorTcpThreaded, DropInFullFlightCountsOnlyWholeLinesAsSent) {
    StartBox(EndlessDistinctChips());
    Connect(4096);
    // Nobody reads: once the socket buffers are full the box holds lines it
    // could not write, and the last line written is most likely cut. Then
    // pull the plug.
    ASSERT_TRUE(
        m_box->WaitFor([&] { return m_box->LinesSent() > 0 && m_box->IsStalled(); }, kWait));
    m_box->DropConnection();
    EXPECT_FALSE(m_box->IsConnected());
    bool cut = false;
    const auto lines = ReadToDrop(cut);
    ASSERT_FALSE(lines.empty());
    const auto sent = m_box->SentDetections();
    EXPECT_EQ(sent.size(), lines.size());
    EXPECT_TRUE(sent == lines);  // not EXPECT_EQ: a failure would print megabytes
    EXPECT_EQ(m_box->LinesSent(), static_cast<int64_t>(lines.size()));

    // A cut line is lost, never sent again; nothing else is skipped.
    Connect();
    const auto next = m_client.ReadLine(kWait);
    ASSERT_TRUE(next);
    EXPECT_EQ(ChipOf(*next), ChipOf(lines.back()) + (cut ? 2 : 1));
    m_box->Stop();
    std::string rest;
    const auto inFile = WholeLines(ReadWholeFile(m_dir.File("box.csv")), rest);
    EXPECT_TRUE(rest.empty());
    EXPECT_TRUE(inFile == m_box->SentDetections());
    EXPECT_GT(inFile.size(), lines.size());
}

TEST_F(BoxSimulatorTcpThreaded, ARebootNowDropsThenClosesOneConnectionAtOnce) {
    StartBox(EndlessDistinctChips());
    // Asked with no link up, the first connection is the one closed.
    m_box->Reboot();
    ASSERT_TRUE(m_client.ConnectTcp(m_box->Port()));
    std::string bytes;
    EXPECT_TRUE(m_client.ReadUntilClosed(bytes, kWait));
    EXPECT_EQ(bytes, "");

    Connect();
    ASSERT_TRUE(m_client.ReadLine(kWait));
    m_box->Reboot();
    EXPECT_FALSE(m_box->IsConnected());
    bool cut = false;
    const auto lines = ReadToDrop(cut);
    ASSERT_TRUE(m_client.ConnectTcp(m_box->Port()));
    EXPECT_TRUE(m_client.ReadUntilClosed(bytes, kWait));
    EXPECT_EQ(bytes, "");

    Connect();
    EXPECT_EQ(m_box->ConnectionCount(), 4);
    const auto next = m_client.ReadLine(kWait);
    ASSERT_TRUE(next);
    // The stream where it was; a line cut by the drop is lost.
    EXPECT_EQ(ChipOf(*next), (lines.empty() ? 1 : ChipOf(lines.back())) + (cut ? 2 : 1));
}

TEST_F(BoxSimulatorTcpThreaded, PauseRateAndBurstChangeThePaceNotThePlace) {
    CBoxSimulator::CStream stream = EndlessDistinctChips();
    stream.rate = 20;
    StartBox(stream);
    Connect();
    int chip = 0;
    // Each line the next chip: no change of pace skips or repeats one.
    const auto next = [&](std::chrono::milliseconds timeout) {
        const auto line = m_client.ReadLine(timeout);
        if (!line) return false;
        EXPECT_EQ(ChipOf(*line), ++chip);
        return true;
    };
    ASSERT_TRUE(next(kWait));

    m_box->SetPaused(true);
    while (next(100ms)) {
    }
    EXPECT_FALSE(next(300ms));
    m_box->SetPaused(false);
    ASSERT_TRUE(next(kWait));

    // 400 lines at 20 a second would take 20 s.
    const auto burst = std::chrono::steady_clock::now();
    m_box->Burst(400);
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(next(kWait)) << i;
    EXPECT_LT(std::chrono::steady_clock::now() - burst, 10s);

    // Then the rate again, as now set: 4 a second.
    m_box->SetRate(4);
    while (next(100ms)) {
    }
    const auto paced = std::chrono::steady_clock::now();
    ASSERT_TRUE(next(kWait));
    ASSERT_TRUE(next(kWait));
    EXPECT_GE(std::chrono::steady_clock::now() - paced, 240ms);
}

TEST_F(BoxSimulatorTcpThreaded, TheStreamStartsAtItsFirstLine) {
    struct CCase {
        int64_t firstLine;
        int chips;
        std::vector<std::string> script;
        std::string expected;  // the first line, or its chip
    };
    const CCase cases[] = {
        {1001, 999999, {}, Chip(1001)},
        {150, 100, {}, Chip(50)},  // the order of chips goes on from there
        {2, 100, {"1;AA;x;2024-05-01;08:30:00.000;1;0;0", "second"}, "second"},
    };
    for (const CCase& c : cases) {
        CBoxSimulator::CStream stream;
        stream.firstLine = c.firstLine;
        stream.chips = c.chips;
        stream.scriptLines = c.script;
        StartBox(stream);
        Connect();
        const std::string line = m_client.ReadLine(kWait).value_or("");
        EXPECT_EQ(c.script.empty() ? SplitFields(line).at(2) : line, c.expected) << c.firstLine;
        m_client.Close();
        m_box.reset();
    }
}

TEST(BoxSimulatorClock, StepsAddToTheOffsetAndTheDrift) {
    CBoxSimulator box({});
    box.SetClockOffset(1000ms);
    box.StepClock(90000ms);
    EXPECT_LE(std::chrono::abs(box.ClockOffset() - 91000ms), 50ms);
    box.StepClock(-120000ms);
    EXPECT_LE(std::chrono::abs(box.ClockOffset() + 29000ms), 50ms);
    // A step does not undo the drift so far.
    box.SetClockDrift(100);
    box.AdvanceClockDrift(std::chrono::hours(1));
    box.StepClock(-1000ms);
    EXPECT_LE(std::chrono::abs(box.ClockOffset() + 29640ms), 50ms);
}

TEST_F(BoxSimulatorTcpThreaded, RefusesStaysSilentAnswersLateAndPaces) {
    CBoxSimulator::CStream paced;
    paced.count = 4;
    paced.rate = 40;  // one line every 25 ms
    StartBox(paced);
    const int port = m_box->Port();

    m_box->SetRefuseConnections(true);
    EXPECT_FALSE(m_client.ConnectTcp(port));
    m_box->SetRefuseConnections(false);
    ASSERT_TRUE(m_client.ConnectTcp(port));  // the same port again

    m_box->SetSilent(true);
    ASSERT_TRUE(m_client.Send("GETTIME\r\n"));
    EXPECT_FALSE(m_client.ReadLine(200ms));
    EXPECT_EQ(m_box->ReceivedCommands(), std::vector<std::string>{"GETTIME"});
    m_box->SetSilent(false);

    m_box->SetResponseDelay(150ms);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_client.Send("PUSHTAGS;true\r\n"));
    // The answer comes late, and still before the first detection.
    EXPECT_EQ(m_client.ReadLine(kWait), "PUSHTAGS;true");
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 150ms);
    const auto first = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(m_client.ReadLine(kWait)) << i;
    EXPECT_GE(std::chrono::steady_clock::now() - first, 60ms);
}

}  // namespace
