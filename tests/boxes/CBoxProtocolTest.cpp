/*
 * Tests the text protocol spoken with the timing boxes, partly offline and partly against a
 * loopback simulator. The offline fixture checks how a received line is classified and trimmed,
 * how each kind of response is logged, and how rate limiting keeps a noisy box to its own share of
 * invalid-line entries. It also covers bounce times and box clocks as text, and sending to a box
 * that has no link. The threaded fixture connects the transport directly, then checks command
 * output and WaitForResponse outcomes: a match, a mismatch, silence, a stop request, and
 * InitializeBox's three results.
 */
#include "CBoxTestBench.h"

#include <ctime>
#include <regex>

namespace {

using namespace std::chrono_literals;

// Builds a local wall-clock instant with mktime: tm_year counts from 1900 and tm_mon from 0, and
// tm_isdst -1 lets mktime decide daylight saving, so FormatBoxClock can be checked on any
// machine's time zone.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

using BoxProtocolTest = CBoxTestBench;

// Each case says whether ParseBoxLine accepts the line, which kind it gets, and the trimmed text
// it returns. Leading blanks, tabs, CR and LF are stripped, so " \r" leaves an empty response.
TEST_F(BoxProtocolTest, ParseBoxLineClassifiesByFirstWordThenByFieldCount) {
    struct SCase {
        const char* line;
        bool recognised;
        BoxLineKind kind;
        const char* response;
    };
    const SCase cases[] = {
        {"  START\r", true, BoxLineKind::Start, "START"},
        {"STARTED", true, BoxLineKind::Start, "STARTED"},
        {"\tSTOP \r\n", true, BoxLineKind::Stop, "STOP"},
        {"PUSHTAGS;true", true, BoxLineKind::PushTags, "PUSHTAGS;true"},
        {"GETTIME;2024-05-01;08:30:00", true, BoxLineKind::GetTime, "GETTIME;2024-05-01;08:30:00"},
        {"SETTIME;2024-05-01;08:30:00", true, BoxLineKind::SetTime, "SETTIME;2024-05-01;08:30:00"},
        {"SETBOUNCE;90", true, BoxLineKind::SetBounce, "SETBOUNCE;90"},
        // A command word wins over the field count.
        {"START;a;b;c;d;e;f;g", true, BoxLineKind::Start, "START;a;b;c;d;e;f;g"},
        {"1;AA;000001;2024-05-01;08:30:00.123;1;0;0\r", true, BoxLineKind::Detection,
         "1;AA;000001;2024-05-01;08:30:00.123;1;0;0"},
        // Empty fields between separators count.
        {"1;;;;;;;0", true, BoxLineKind::Detection, "1;;;;;;;0"},
        {"1;AA;000001;2024-05-01;08:30:00.123;1;0", false, BoxLineKind::Rejected,
         "1;AA;000001;2024-05-01;08:30:00.123;1;0"},
        // Eight fields on paper, but an empty last one does not count.
        {"1;AA;000001;2024-05-01;08:30:00.123;1;0;", false, BoxLineKind::Rejected,
         "1;AA;000001;2024-05-01;08:30:00.123;1;0;"},
        {"12;34", false, BoxLineKind::Rejected, "12;34"},
        {"start", false, BoxLineKind::Rejected, "start"},
        {" \r", false, BoxLineKind::Rejected, ""},
    };
    for (const SCase& c : cases) {
        // The preset values show that ParseBoxLine overwrites both outputs on every line,
        // including rejected ones: kind starts at Detection so a Rejected result proves it was
        // written.
        std::string response = "stale";
        BoxLineKind kind = BoxLineKind::Detection;
        EXPECT_EQ(protocol.ParseBoxLine(c.line, response, kind), c.recognised) << c.line;
        EXPECT_EQ(kind, c.kind) << c.line;
        EXPECT_EQ(response, c.response) << c.line;
    }
    // STARTED and "START;a;b;..." are logged as distinct entries, so only the plain START line
    // matches this whole entry.
    EXPECT_EQ(CountLog("<<-<< START"), 1);
    // Rejected lines are reported by their reader, who knows the box.
    EXPECT_EQ(CountLogContaining(".. Unknown command"), 0);
}

TEST_F(BoxProtocolTest, RawProtocolLinesAreLoggedOnlyAtLevel100) {
    // At 99, neither a recognised line nor a rejected one writes its raw "<<-<<" entry; the
    // previous test shows they do at the default level.
    log.SetLevel(99);
    std::string response;
    BoxLineKind kind;
    protocol.ParseBoxLine("START", response, kind);
    protocol.ParseBoxLine("12;34", response, kind);
    EXPECT_EQ(CountLogContaining("<<-<<"), 0);
}

// 100,000 two-byte junk lines once wrote 12 MB of log.
TEST_F(BoxProtocolTest, ANoisyBoxLogsItsShareOfInvalidLinesASecond) {
    const std::string noisy = "Box 1 [1:10000 31]";
    const std::string quiet = "Box 2 [1:10001 31]";
    // The 1000 lines go out in one quick burst from the same label, so they fall in a single
    // second and only the limiter's share of each of the two entries is written.
    for (int i = 0; i < 1000; ++i)
        protocol.HandleResponse(noisy, BoxLineKind::Rejected, "x" + std::to_string(i), false);
    protocol.HandleResponse(quiet, BoxLineKind::Rejected, "12;34", false);
    // The share applies per box label: the quiet box's single line is still logged in full
    // although the noisy box has used up its own.
    const int share = CInvalidLineLimiter::kLinesPerSecond;
    EXPECT_EQ(CountLogContaining(".. Unknown command: x"), share);
    EXPECT_EQ(CountLogContaining("+ " + noisy + " : Invalid input: x"), share);
    EXPECT_EQ(CountLog(".. Unknown command: 12;34"), 1);  // another box has its own share
    EXPECT_EQ(CountLog("+ " + quiet + " : Invalid input: 12;34"), 1);
}

TEST_F(BoxProtocolTest, FormatBounceUsesSecondsMinutesOrHours) {
    // Units are cut by whole-number division, never rounded: 90 s gives 1mn, 3599 gives 59mn, and
    // 7199 gives 1h. There is no unit above hours, so 86400 shows as 24h.
    const std::pair<int, const char*> cases[] = {
        {0, "0s"},    {5, "5s"},      {59, "59s"},  {60, "1mn"},  {90, "1mn"},
        {300, "5mn"}, {3599, "59mn"}, {3600, "1h"}, {7199, "1h"}, {86400, "24h"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatBounce(seconds), text) << seconds;
}

TEST_F(BoxProtocolTest, FormatBoxClockIsTheLocalDateAndTimeWithLeadingZeros) {
    // Year-month-day, a semicolon, then hours-minutes-seconds, each padded with zeros; this is the
    // argument form SETTIME carries.
    EXPECT_EQ(FormatBoxClock(LocalTime(2024, 5, 1, 8, 3, 9)), "2024-05-01;08:03:09");
    EXPECT_EQ(FormatBoxClock(LocalTime(2023, 12, 31, 23, 59, 59)), "2023-12-31;23:59:59");
}

TEST_F(BoxProtocolTest, SendingToABoxThatIsNotConnectedFails) {
    CIpicoBox& box = slots->Box(0);
    // Both send paths fail the same way and overwrite the preset error. The zero count of ">>->>"
    // shows that no outgoing line is logged when nothing goes out.
    std::string error = "stale";
    EXPECT_FALSE(protocol.SendCommand(box, static_cast<int>(BoxCommand::Start), "", error));
    EXPECT_EQ(error, "Connexion non ouverte");
    error = "stale";
    EXPECT_FALSE(protocol.SendRawCommand(box, "SETBOUNCE;60", error));
    EXPECT_EQ(error, "Connexion non ouverte");
    EXPECT_EQ(CountLogContaining(">>->>"), 0);
}

TEST_F(BoxProtocolTest, ResponsesReadByTheBoxThreadAreReported) {
    const std::string label = "Box 2 [1:10000 31]";
    protocol.HandleResponse(label, BoxLineKind::GetTime, "GETTIME;2024-05-01;08:03:09", true);
    protocol.HandleResponse(label, BoxLineKind::GetTime, "GETTIME;2024-05-01", true);
    protocol.HandleResponse(label, BoxLineKind::GetTime, "GETTIME;2024-05-01;08:03:09;x", true);
    protocol.HandleResponse(label, BoxLineKind::SetTime, "SETTIME;2024-05-01;08:03:09", true);
    protocol.HandleResponse(label, BoxLineKind::SetBounce, "SETBOUNCE;90", true);
    protocol.HandleResponse(label, BoxLineKind::SetBounce, "SETBOUNCE;3600", true);
    protocol.HandleResponse(label, BoxLineKind::SetBounce, "SETBOUNCE;59", true);
    protocol.HandleResponse(label, BoxLineKind::SetBounce, "SETBOUNCE;soon", true);
    protocol.HandleResponse(label, BoxLineKind::Start, "START", true);
    protocol.HandleResponse(label, BoxLineKind::Rejected, "12;34", false);
    // Past an int, the value once wrapped into "337708h" or "-2147483648s".
    protocol.HandleResponse(label, BoxLineKind::SetBounce, "SETBOUNCE;99999999999", true);
    protocol.HandleResponse(label, BoxLineKind::SetBounce, "SETBOUNCE;2147483648", true);
    protocol.HandleResponse(label, BoxLineKind::SetBounce, "SETBOUNCE;-5", true);
    protocol.HandleResponse(label, BoxLineKind::SetBounce, "SETBOUNCE;2147483647", true);

    // Twelve entries from fourteen calls: the two malformed GETTIME responses and the START
    // response add nothing, and the rejected line adds two entries.
    std::vector<std::string> entries = LogEntries();
    ASSERT_EQ(entries.size(), 12u);
    // The box date is shown day/month/year followed by the local moment of receipt to hundredths
    // of a second.
    EXPECT_TRUE(std::regex_match(
        entries[0], std::regex(R"(\+ Box 2 \[1:10000 31\] : Date 01/05/2024  08:03:09 )"
                               R"(\(time got at \d\d:\d\d:\d\d\.\d\d\))")))
        << entries[0];
    // The two unusable GETTIME responses log nothing.
    EXPECT_EQ(entries[1], "+ " + label + " : Box synchronized");
    EXPECT_EQ(entries[2], "+ " + label + " : Bounce time between 2 detections set to 1mn");
    EXPECT_EQ(entries[3], "+ " + label + " : Bounce time between 2 detections set to 1h");
    EXPECT_EQ(entries[4], "+ " + label + " : Bounce time between 2 detections set to 59s");
    EXPECT_EQ(entries[5], "+ " + label + " : Error setting bounce time");
    EXPECT_EQ(entries[6], ".. Unknown command: 12;34");
    EXPECT_EQ(entries[7], "+ " + label + " : Invalid input: 12;34");
    const std::string outOfRange = " is out of range (0 to 2147483647 seconds)";
    EXPECT_EQ(entries[8], "+ " + label + " : Error setting bounce time: 99999999999" + outOfRange);
    EXPECT_EQ(entries[9], "+ " + label + " : Error setting bounce time: 2147483648" + outOfRange);
    EXPECT_EQ(entries[10], "+ " + label + " : Error setting bounce time: -5" + outOfRange);
    // The largest int is accepted and shown in whole hours: 2147483647 / 3600 = 596523.2, so
    // 596523h.
    EXPECT_EQ(entries[11], "+ " + label + " : Bounce time between 2 detections set to 596523h");
}

// Against a simulated box on loopback.
class BoxProtocolThreadedTest : public CBoxTestBench {
protected:
    // The transport is connected by hand, without InitializeBox, so the simulator receives only
    // the commands each test sends. The wait makes sure the simulator has accepted the link before
    // anything is written.
    void SetUp() override {
        StartSimulator();
        Declare(0);
        std::string error;
        ASSERT_TRUE(Box().Transport().Connect(error)) << error;
        ASSERT_TRUE(simulator->WaitFor([this] { return simulator->IsConnected(); }, 5s));
    }
    CIpicoBox& Box() { return slots->Box(0); }
    // EXPECT rather than ASSERT lets a test go on after a failed send; the caller still gets the
    // result.
    bool Send(BoxCommand code, const std::string& argument = "") {
        std::string error;
        const bool sent = protocol.SendCommand(Box(), static_cast<int>(code), argument, error);
        EXPECT_TRUE(sent) << error;
        return sent;
    }
};

TEST_F(BoxProtocolThreadedTest, CommandsGoOutWithTheirArgumentsAndABadCodeSendsNothing) {
    std::string error;
    // An out-of-range code, whether 5 or -1, fails with the code in the error and puts nothing on
    // the link; this is why the simulator later holds exactly three commands.
    EXPECT_FALSE(protocol.SendCommand(Box(), 5, "", error));
    EXPECT_EQ(error, "Unknown command code: 5");
    EXPECT_FALSE(protocol.SendCommand(Box(), -1, "", error));
    EXPECT_EQ(error, "Unknown command code: -1");
    Send(BoxCommand::PushTags, "false");
    Send(BoxCommand::GetTime);
    // A successful send clears the error left by the rejected code -1.
    ASSERT_TRUE(protocol.SendRawCommand(Box(), "SETBOUNCE;60", error)) << error;
    EXPECT_TRUE(error.empty());

    ASSERT_TRUE(
        simulator->WaitFor([this] { return simulator->ReceivedCommands().size() >= 3; }, 5s));
    // GETTIME without an argument goes out bare, with no trailing semicolon.
    EXPECT_EQ(simulator->ReceivedCommands(),
              (std::vector<std::string>{"PUSHTAGS;false", "GETTIME", "SETBOUNCE;60"}));
    EXPECT_EQ(CountLog(">>->> PUSHTAGS;false"), 1);
    EXPECT_EQ(CountLog(">>->> SETBOUNCE;60"), 1);
}

TEST_F(BoxProtocolThreadedTest, WaitEndsTrueOnTheExpectedResponse) {
    Send(BoxCommand::SetTime, FormatBoxClock(std::chrono::system_clock::now()));
    std::string text;
    // The budget is in seconds. The matching response is also handled as usual, which is why "Box
    // synchronized" appears.
    EXPECT_TRUE(protocol.WaitForResponse(Box(), "SETTIME", 5, text));
    EXPECT_TRUE(text.starts_with("SETTIME")) << text;
    EXPECT_EQ(CountLogContaining(" : Box synchronized"), 1);
}

TEST_F(BoxProtocolThreadedTest, ADetectionOrABlankLineDuringAWaitDoesNotEndIt) {
    const std::string detection =
        simulator->DetectionLine("000042", std::chrono::system_clock::now());
    // An empty line from a box that ends its lines with CR LF.
    simulator->SendRaw("\r\n");
    // Waiting until the detection has left the simulator puts it on the link before START is sent.
    // The order read is then blank line, detection, START answer.
    simulator->SendLines({detection});
    ASSERT_TRUE(simulator->WaitFor([this] { return simulator->LinesSent() >= 1; }, 5s));
    Send(BoxCommand::Start);

    std::string text;
    EXPECT_TRUE(protocol.WaitForResponse(Box(), "START", 5, text));
    EXPECT_TRUE(text.starts_with("START")) << text;
    // The detection met during the wait is still recorded in the list and the output rows, and
    // logged as unexpected. The blank line counts as no invalid input.
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(CountLogContaining(" : Unexpected detection read : " + detection + " !!!!"), 1);
    ASSERT_EQ(output.Rows().size(), 1u);
    EXPECT_NE(output.Rows()[0].find("000042"), std::string::npos);
    EXPECT_EQ(CountLogContaining("Invalid input"), 0);
}

TEST_F(BoxProtocolThreadedTest, AnotherResponseOrAnUnknownLineEndsTheWaitFalse) {
    Send(BoxCommand::Stop);
    std::string text;
    // A response of another kind ends the wait false and returns that response's text.
    EXPECT_FALSE(protocol.WaitForResponse(Box(), "START", 5, text));
    EXPECT_TRUE(text.starts_with("STOP")) << text;
    EXPECT_EQ(CountLogContaining(" : Unexpected response read : STOP"), 1);

    simulator->SendLines({"12;34"});
    // An unrecognised line also ends the wait false, this time with empty text, and is reported as
    // invalid input.
    EXPECT_FALSE(protocol.WaitForResponse(Box(), "START", 5, text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(CountLogContaining(" : Invalid input: 12;34"), 1);
}

TEST_F(BoxProtocolThreadedTest, ASilentBoxGivesUpAfterTheBudget) {
    simulator->SetSilent(true);
    Send(BoxCommand::Start);
    std::string text;
    EXPECT_FALSE(protocol.WaitForResponse(Box(), "START", 1, text));
    // The timeout entry carries the thread label built from the box number and the transport
    // label.
    const std::string label = ThreadLabel("1 " + Box().Transport().GetLabel());
    EXPECT_EQ(CountLog("+ " + label + " : No response for command START after 1s"), 1);
}

TEST_F(BoxProtocolThreadedTest, AStopRequestEndsAWaitAtOnce) {
    simulator->SetSilent(true);
    // The stop flag is set before the wait starts, so it returns false without spending its 60 s
    // budget or logging a timeout.
    Box().stopRequested = true;
    std::string text;
    EXPECT_FALSE(protocol.WaitForResponse(Box(), "START", 60, text));
    EXPECT_EQ(CountLogContaining("No response"), 0);
}

TEST_F(BoxProtocolThreadedTest, InitializeSendsStartThenPushTags) {
    // Closed first so that InitializeBox opens the link itself; the simulator then sees exactly
    // START then PUSHTAGS;true.
    Box().Transport().Close();
    ASSERT_EQ(protocol.InitializeBox(Box()), CBoxProtocol::EInitialized::Started);
    ASSERT_TRUE(simulator->WaitFor([this] { return simulator->IsPushing(); }, 5s));
    EXPECT_EQ(simulator->ReceivedCommands(), (std::vector<std::string>{"START", "PUSHTAGS;true"}));
    EXPECT_EQ(CountLog("+ Box 1 initialized on 127.0.0.1:" + std::to_string(simulator->Port()) +
                       ". Detector Id. 31"),
              1);
    EXPECT_EQ(CountLogContaining("No response"), 0);
    EXPECT_EQ(CountLogContaining("Unexpected"), 0);
}

TEST_F(BoxProtocolThreadedTest, InitializeFailsWithAnAlertWhenTheBoxRefuses) {
    Box().Transport().Close();
    simulator->SetRefuseConnections(true);
    EXPECT_EQ(protocol.InitializeBox(Box()), CBoxProtocol::EInitialized::NotConnected);
    // A refused connection gives NotConnected and a "######## ##" alert naming host, port and
    // detector id.
    EXPECT_EQ(
        CountLogContaining("######## ## " + Box().Label() + " : Cannot connect on 127.0.0.1:" +
                           std::to_string(simulator->Port()) + ". DetectorId 31 : "),
        1);

    // No port: not even tried.
    Box().Transport().SetParameters("31", "127.0.0.1", 0);
    // With port 0 no connection is attempted: the count of "Cannot connect" stays at the one from
    // the refusal.
    EXPECT_EQ(protocol.InitializeBox(Box()), CBoxProtocol::EInitialized::NotConnected);
    EXPECT_EQ(CountLogContaining("Cannot connect"), 1);
}

// A box that reboots closes the connection it has just accepted: the wait
// ends at once, not after its budget, and the box is not taken as started.
TEST_F(BoxProtocolThreadedTest, InitializeOfABoxThatClosesAtOnceReportsTheLostLink) {
    Box().Transport().Close();
    simulator->CloseNextConnections(1);
    // The simulator closes the first new connection at once; InitializeBox reports LinkLost and
    // leaves the transport closed.
    EXPECT_EQ(protocol.InitializeBox(Box()), CBoxProtocol::EInitialized::LinkLost);
    EXPECT_FALSE(Box().Transport().IsConnected());
    const std::string waitLabel = ThreadLabel("1 " + Box().Transport().GetLabel());
    const std::string label = Box().Label();
    // START may still go out (the close is not known yet) or fail to.
    EXPECT_EQ(CountLog("+ " + waitLabel +
                       " : Connection lost while waiting for response to command START") +
                  CountLogContaining(" : Error sending command START : "),
              1);
    // Initialization still tries PUSHTAGS after the START wait fails, and that send fails on the
    // closed link before the final lost-link entry.
    EXPECT_EQ(
        CountLog("## " + label + " : Error sending command PUSHTAGS;true : Connexion non ouverte"),
        1);
    EXPECT_EQ(CountLog("## " + label + " : Connection lost during initialization"), 1);
    EXPECT_EQ(CountLogContaining("No response"), 0);
}

}  // namespace
