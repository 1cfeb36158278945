// The status page in the real console program: where it says the page is,
// and how long slow clients can keep it from stopping.
#include "CTricklingClients.h"
#include "PromtoolCheck.h"
#include "support/CChildProcess.h"
#include "support/CTempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

// Each test gets a fresh temporary folder through `dir`, so the program's ini file, data and logs
// never outlive the test.
class StatusPageProgramTest : public ::testing::Test {
protected:
    // Whatever `ini` holds becomes the whole data/Tarvex.ini before the program starts. The status
    // page is asked for port 0 and PagePort reads the port back from the output. XDG_RUNTIME_DIR
    // is pointed at the temporary folder and LC_ALL=C fixes the locale.
    std::unique_ptr<CChildProcess> Launch(const std::string& ini = "") {
        std::filesystem::create_directories(dir.File("data"));
        std::ofstream(dir.File("data/Tarvex.ini")) << ini;
        return std::make_unique<CChildProcess>(
            std::vector<std::string>{BuiltProgram("tarvex"), "--console", "--data-dir",
                                     dir.File("data"), "--status-port", "0"},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    }

    // The port of the first "[Page] " line, 0 when none came.
    static int PagePort(CChildProcess& tarvex, const std::string& prefix) {
        // WaitForLine only says that such a line arrived (within its default ten seconds), so the
        // loop below searches the lines again for the first match.
        if (!tarvex.WaitForLine("[Page] " + prefix)) return 0;
        for (const std::string& line : tarvex.Lines())
            if (line.rfind("[Page] " + prefix, 0) == 0)
                return std::atoi(line.c_str() + line.rfind(':') + 1);
        return 0;
    }

    CTempDir dir;
};

}  // namespace

// The test waits until the slow clients report at least five sends, so that "quit" arrives while
// they still hold connections to the page.
TEST_F(StatusPageProgramTest, QuitEndsTheProgramWithinThreeSecondsWhileClientsTrickle) {
    auto tarvex = Launch();
    const int port = PagePort(*tarvex, "http://127.0.0.1:");
    ASSERT_GT(port, 0);
    CTricklingClients slow(port, 16);
    ASSERT_TRUE(WaitUntil([&] { return slow.Sent() >= 5; }));

    tarvex->Write("quit\n");
    // Wait kills the program and returns -1 when it has not ended within 3 s, so a hang shows up
    // as -1 here.
    EXPECT_EQ(tarvex->Wait(3s), 0) << "still running 3 s after quit";
}

TEST_F(StatusPageProgramTest, AnIpv6AddressIsPrintedAndLoggedInBrackets) {
    auto tarvex = Launch("[StatusPage]\r\nAddress=::1\r\n");
    const int port = PagePort(*tarvex, "http://");
    // Wait reads the output until it closes, so after it Lines() holds both "[Page]" lines.
    tarvex->Write("page\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    const std::string log = ReadWholeFile(dir.File("data/logfiles/Tarvex.log"));
    // This check comes before the port assertion: without IPv6 loopback no "[Page]" line appears
    // and the port is 0.
    if (log.find("## Status page not served") != std::string::npos)
        GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_GT(port, 0);
    const std::string url = "http://[::1]:" + std::to_string(port) + "/";
    int printed = 0;
    for (const std::string& line : tarvex->Lines()) printed += line == "[Page] " + url;
    EXPECT_EQ(printed, 2);  // at start and for `page`
    EXPECT_NE(log.find("+ Status page served at " + url), std::string::npos) << log;
}

TEST_F(StatusPageProgramTest, TheHostsSettingAddsNamesAndOtherNamesAreRefused) {
    auto tarvex = Launch("[StatusPage]\r\nHosts=race.example, checkpoint.local\r\n");
    const int port = PagePort(*tarvex, "http://127.0.0.1:");
    ASSERT_GT(port, 0);
    // The helper sends a raw request with the given Host header. Its first 12 characters are
    // "HTTP/1.1 " followed by the three-digit status code.
    const auto status = [port](const std::string& host) {
        CRawHttpClient client(port);
        client.Send("GET /status.json HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        return client.ReadHead().substr(0, 12);
    };
    // A name from the list is still accepted when it carries a ":port" suffix.
    EXPECT_EQ(status("checkpoint.local:" + std::to_string(port)), "HTTP/1.1 200");
    EXPECT_EQ(status("race.example"), "HTTP/1.1 200");
    EXPECT_EQ(status("attacker.example"), "HTTP/1.1 421");
    tarvex->Write("quit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    // After quitting, the ini file must still hold the Hosts line exactly as it was written, with
    // its spacing and CRLF.
    EXPECT_NE(
        ReadWholeFile(dir.File("data/Tarvex.ini")).find("Hosts=race.example, checkpoint.local\r\n"),
        std::string::npos);
}

TEST_F(StatusPageProgramTest, TheRunningProgramsMetricsPassPromtool) {
    auto tarvex =
        Launch("[IpicoBoxes]\r\nBoxHost0=127.0.0.1\r\nBoxPort0=1\r\nBoxIdDetector0=31\r\n");
    const int port = PagePort(*tarvex, "http://127.0.0.1:");
    ASSERT_GT(port, 0);
    tarvex->Write("insert 12 10:00:00 31\n");
    ASSERT_TRUE(tarvex->WaitForLine("[Count] 1 detection recorded"));

    httplib::Client client("127.0.0.1", port);
    std::string body, type;
    // The page publishes twice a second.
    ASSERT_TRUE(WaitUntil([&] {
        // Each attempt keeps the last body, so a timeout prints what the page actually served.
        const httplib::Result answer = client.Get("/metrics");
        if (!answer || answer->status != 200) return false;
        body = answer->body;
        type = answer->get_header_value("Content-Type");
        return body.find("\ntarvex_detections_total 1\n") != std::string::npos;
    })) << body;
    EXPECT_EQ(type, "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_NE(body.find("\ntarvex_box_up{slot=\"1\",label=\"[1:1 31]\"} 0\n"), std::string::npos)
        << body;
    EXPECT_NE(body.find("\nprocess_start_time_seconds "), std::string::npos);
    std::string output;
    // Both the exit code and an empty output are required, so promtool must report no warnings
    // either.
    EXPECT_EQ(PromtoolCheck(body, output), 0) << output << body;
    EXPECT_EQ(output, "");

    tarvex->Write("quit\n");
    EXPECT_EQ(tarvex->Wait(), 0);
}
