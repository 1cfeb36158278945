// The simulator programs as a soak drives them: commands on the standard
// input, files that must hold what went over the link even after SIGKILL.

#include "CLineClient.h"
#include "support/CChildProcess.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 10s;

// The port of the "listening on 127.0.0.1:PORT..." line; 0 without one.
int ListeningPort(CChildProcess& program) {
    if (!program.WaitForLine("listening on 127.0.0.1:", kWait)) return 0;
    for (const std::string& line : program.Lines()) {
        const auto colon = line.find("127.0.0.1:");
        if (colon != std::string::npos) return std::stoi(line.substr(colon + 10));
    }
    return 0;
}

TEST(RaceSimProgramThreaded, KeepsEveryAnsweredLineThroughAKillAndStallsOnCommand) {
    CTempDir dir;
    const std::string record = dir.File("received.txt");
    CChildProcess racesim({BuiltProgram("racesim"), "--port", "0", "--record", record});
    const int port = ListeningPort(racesim);
    ASSERT_NE(port, 0);
    CLineClient client;
    ASSERT_TRUE(client.ConnectTcp(port));

    racesim.Write("stall\nstall -1\nhurry up\nstall 0.4\n");
    ASSERT_TRUE(racesim.WaitForLine("ok stall 0.4", kWait));
    const auto stalled = std::chrono::steady_clock::now();
    EXPECT_TRUE(racesim.WaitForLine("error unknown command: hurry up", 0ms));
    EXPECT_TRUE(racesim.WaitForLine("error stall needs a number of seconds", 0ms));
    ASSERT_TRUE(client.Send("Ping()\r\n"));
    EXPECT_FALSE(client.ReadLine(150ms));
    EXPECT_EQ(client.ReadLine(kWait).value_or("<nothing>"), "NFO:20");
    EXPECT_GE(std::chrono::steady_clock::now() - stalled, 400ms);

    std::string expected = "Ping()\n";
    for (int i = 0; i < 300; ++i) {
        const std::string passage = "AddKepClock(1\tFIN\t" + std::to_string(i + 1) +
                                    "\t1\t10:00:" + std::to_string(10 + i % 50) + ".00)";
        ASSERT_TRUE(client.Send(passage + "\r\n"));
        expected += passage + "\n";
    }
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(client.ReadLine(kWait)) << i;
    // Killed the moment the last answer is in: each answered line is kept.
    racesim.Signal(SIGKILL);
    racesim.Wait();
    EXPECT_TRUE(ReadWholeFile(record) == expected);
}

TEST(RaceSimProgramThreaded, QuitsOnCommandAndGoesOnWhenItsInputEnds) {
    CChildProcess quitting({BuiltProgram("racesim"), "--port", "0"});
    ASSERT_NE(ListeningPort(quitting), 0);
    quitting.Write("quit\n");
    EXPECT_EQ(quitting.Wait(kWait), 0);
    EXPECT_TRUE(quitting.WaitForLine("ok quit", 0ms));
    EXPECT_TRUE(quitting.WaitForLine("stopped: 0 command(s)", 0ms));

    CChildProcess unattended({BuiltProgram("racesim"), "--port", "0"});
    const int port = ListeningPort(unattended);
    ASSERT_NE(port, 0);
    unattended.CloseInput();
    CLineClient client;
    ASSERT_TRUE(client.ConnectTcp(port));
    ASSERT_TRUE(client.Send("Ping()\r\n"));
    EXPECT_EQ(client.ReadLine(kWait).value_or("<nothing>"), "NFO:20");
    EXPECT_TRUE(unattended.IsRunning());
    unattended.Signal(SIGTERM);
    EXPECT_EQ(unattended.Wait(kWait), 0);
}

// Whole lines of a byte stream (CR LF ends); `rest` gets a cut last line.
std::vector<std::string> WholeLines(const std::string& bytes, std::string* rest = nullptr) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = bytes.find("\r\n", begin)) != std::string::npos; begin = end + 2)
        lines.push_back(bytes.substr(begin, end - begin));
    if (rest) *rest = bytes.substr(begin);
    return lines;
}

int ChipOf(const std::string& line) { return std::stoi(SplitText(line, ';').at(2)); }

// Seconds of the day of a detection line's time field.
int SecondOfDay(const std::string& line) {
    const std::string time = SplitText(line, ';').at(4);
    return std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
           std::stoi(time.substr(6, 2));
}

// The acquisition's side: connects and turns the stream on.
void OpenBox(CLineClient& client, int port) {
    ASSERT_TRUE(client.ConnectTcp(port));
    ASSERT_TRUE(client.Send("START\r\nPUSHTAGS;true\r\n"));
    ASSERT_EQ(client.ReadLine(kWait), "START");
    ASSERT_EQ(client.ReadLine(kWait), "PUSHTAGS;true");
}

TEST(BoxSimProgramThreaded, TakesCommandsAndItsFileHoldsWholeLinesSentThroughKillAndRestart) {
    CTempDir dir;
    const std::string boxFile = dir.File("box.csv");
    std::vector<std::string> received;
    int lastChip = 0;
    {
        CChildProcess boxsim({BuiltProgram("boxsim"), "--port", "0", "--box-file", boxFile,
                              "--rate", "200", "--chips", "999999"});
        const int port = ListeningPort(boxsim);
        ASSERT_NE(port, 0);
        CLineClient client;
        OpenBox(client, port);
        for (int i = 0; i < 5; ++i) received.push_back(client.ReadLine(kWait).value_or(""));

        boxsim.Write("pause\nclock -60000\nburst x\nwarp 9\n");
        ASSERT_TRUE(boxsim.WaitForLine("error unknown command: warp 9", kWait));
        EXPECT_TRUE(boxsim.WaitForLine("ok pause", 0ms));
        EXPECT_TRUE(boxsim.WaitForLine("ok clock -60000", 0ms));
        EXPECT_TRUE(boxsim.WaitForLine("error burst needs a whole number of lines", 0ms));
        while (const auto line = client.ReadLine(200ms)) received.push_back(*line);

        // Resumed, then a line cut in half: the link closes after it.
        boxsim.Write("resume\ndrop\n");
        ASSERT_TRUE(boxsim.WaitForLine("ok drop", kWait));
        std::string bytes;
        ASSERT_TRUE(client.ReadUntilClosed(bytes, kWait));
        std::string rest;
        for (const std::string& line : WholeLines(bytes, &rest)) received.push_back(line);
        EXPECT_FALSE(rest.empty());
        const int cutChip = ChipOf(received.back()) + 1;

        OpenBox(client, port);
        const auto next = client.ReadLine(kWait);
        ASSERT_TRUE(next);
        EXPECT_EQ(ChipOf(*next), cutChip + 1);
        // Read by the clock set back a minute: less than a minute earlier.
        EXPECT_EQ((SecondOfDay(*next) - SecondOfDay(received.front()) + 86400) % 86400 / 60, 1439);
        received.push_back(*next);
        boxsim.Write("reboot\n");
        ASSERT_TRUE(boxsim.WaitForLine("ok reboot", kWait));
        ASSERT_TRUE(client.ReadUntilClosed(bytes, kWait));
        for (const std::string& line : WholeLines(bytes)) received.push_back(line);
        boxsim.Signal(SIGKILL);
        boxsim.Wait();
    }
    // Every line in the file was sent whole, in order; a kill may only leave
    // out the last ones.
    const auto inFile = WholeLines(ReadWholeFile(boxFile));
    ASSERT_FALSE(inFile.empty());
    ASSERT_LE(inFile.size(), received.size());
    EXPECT_TRUE(std::equal(inFile.begin(), inFile.end(), received.begin()));
    lastChip = ChipOf(inFile.back());

    // Started again after its last line, the box goes on with its stream.
    CChildProcess boxsim({BuiltProgram("boxsim"), "--port", "0", "--box-file", boxFile, "--chips",
                          "999999", "--first", std::to_string(lastChip + 1)});
    const int port = ListeningPort(boxsim);
    ASSERT_NE(port, 0);
    CLineClient client;
    OpenBox(client, port);
    const auto first = client.ReadLine(kWait);
    ASSERT_TRUE(first);
    EXPECT_EQ(ChipOf(*first), lastChip + 1);
    boxsim.Signal(SIGTERM);
    EXPECT_EQ(boxsim.Wait(kWait), 0);
    const auto appended = WholeLines(ReadWholeFile(boxFile));
    ASSERT_GT(appended.size(), inFile.size());
    EXPECT_TRUE(std::equal(inFile.begin(), inFile.end(), appended.begin()));
    EXPECT_EQ(appended[inFile.size()], *first);
}

}  // namespace
