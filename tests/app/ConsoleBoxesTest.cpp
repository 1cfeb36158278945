// The console's box and detection commands, and the --demo rehearsal, as
// scripts see them.
#include "support/CChildProcess.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Starts the built program in console mode, with extra arguments appended. The runtime and
// temporary directories point into the test's own directory, and the locale is fixed to C.
std::unique_ptr<CChildProcess> LaunchConsole(const CTempDir& dir, std::vector<std::string> extra) {
    std::vector<std::string> argv = {BuiltProgram("tarvex"), "--console"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return std::make_unique<CChildProcess>(
        argv, std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C",
                                       "TMPDIR=" + dir.Path()});
}

TEST(ConsoleBoxesTest, BoxCommandsAreRefusedWithTheirReasons) {
    CTempDir dir;
    auto tarvex = LaunchConsole(dir, {"--data-dir", dir.File("data")});
    // Each command is there for one outcome. The first three lines it produces are: disconnect
    // gives "Boxes not connected", box 5 gives the usage line, and an undeclared box 1 is refused.
    // Then a missing box command gives the usage line and maybe is refused as an on/off value.
    // "scroll off" is accepted silently, and connect reports that no box is declared.
    tarvex->Write(
        "disconnect\nbox 5 START\nbox 1 START\nbox 1\nlogdetections maybe\nscroll off\n"
        "connect\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);

    // Only error and message lines are kept, in their order, so other output does not disturb the
    // comparison.
    std::vector<std::string> events;
    for (const auto& line : tarvex->Lines())
        if (line.rfind("[Error] ", 0) == 0 || line.rfind("[Message] ", 0) == 0)
            events.push_back(line);
    const std::string boxUsage =
        "[Error] Usage: box 1-4 connect|disconnect|START|STOP|GETTIME|SETTIME|PUSHTAGS;true|"
        "PUSHTAGS;false|SETBOUNCE;SECONDS";
    const std::vector<std::string> expected = {
        "[Error] Boxes not connected",
        boxUsage,
        "[Error] Box 1 is not declared",
        boxUsage,
        "[Error] Usage: logdetections on|off",
        "[Message] No Macsha box has been declared in your configuration !!!",
    };
    EXPECT_EQ(events, expected);
    // The accepted "scroll off" shows only in the saved configuration file, written with CRLF line
    // ends.
    EXPECT_NE(ReadWholeFile(dir.File("data/Tarvex.ini")).find("BScrollDetections=0\r\n"),
              std::string::npos);
}

TEST(ConsoleBoxesTest, TheDemoConnectsTwoSimulatedBoxesAndRecordsDetections) {
    CTempDir dir;
    auto tarvex = LaunchConsole(dir, {"--demo"});
    // The demo gets up to 15 seconds to connect its boxes and produce a first detection row. The
    // status line for the link is then awaited before quitting, so the output is complete.
    ASSERT_TRUE(tarvex->WaitForLine("[Detections] ", std::chrono::seconds(15)));
    tarvex->Write("status\n");
    ASSERT_TRUE(tarvex->WaitForLine("[Link] "));
    tarvex->Write("quit\n");
    ASSERT_EQ(tarvex->Wait(), 0);

    const auto& lines = tarvex->Lines();
    auto connected = [&lines](const std::string& box) {
        return std::any_of(lines.begin(), lines.end(), [&box](const std::string& line) {
            // A box counts as connected when one of its lines starts with its label and the given
            // prefix and ends with the connection notice.
            return line.rfind(box, 0) == 0 && line.ends_with(" Box connected");
        });
    };
    EXPECT_TRUE(connected("[Box 1] [1:"));
    EXPECT_TRUE(connected("[Box 2] [1:"));
    // The demo's chip table translates every runner: rows show bibs.
    const auto row = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("[Detections] ", 0) == 0;
    });
    ASSERT_NE(row, lines.end());
    EXPECT_NE(row->find("\t# 1"), std::string::npos) << *row;
}

}  // namespace
