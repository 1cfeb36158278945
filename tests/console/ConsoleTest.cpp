// The console mode as scripts see it: the real program, its command line,
// standard input and output, exit status and files.
#include "support/CChildProcess.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    // A console instance on the test's data folder; instances of one test
    // share a lock folder, so they see each other.
    std::unique_ptr<CChildProcess> Launch(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {BuiltProgram("tarvex"), "--console", "--data-dir",
                                         dir.File("data")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<CChildProcess>(
            argv, std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    }

    std::string LogText() { return ReadWholeFile(dir.File("data/logfiles/Tarvex.log")); }

    CTempDir dir;
};

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(ConsoleTest, AFreshDataFolderGetsConfigurationLogAndBanners) {
    auto tarvex = Launch();
    tarvex->Write("status\n");
    ASSERT_TRUE(tarvex->WaitForLine("[Link] "));
    tarvex->Write("quit\n");
    ASSERT_EQ(tarvex->Wait(), 0);

    const auto& lines = tarvex->Lines();
    EXPECT_TRUE(HasLine(lines, "[Count] No recorded detection"));
    EXPECT_TRUE(HasLine(lines, "[Box 1] [:0 31] Box undefined"));
    EXPECT_TRUE(HasLine(lines, "[Box 4] [:0 31] Box undefined"));
    EXPECT_TRUE(HasLine(lines, "[Link] not connected"));

    const std::string ini = ReadWholeFile(dir.File("data/Tarvex.ini"));
    EXPECT_NE(ini.find("GMacshaIgnoreInputMsDelta=50\r\n"), std::string::npos);
    EXPECT_NE(ini.find("GDaysToAdd=0\r\n"), std::string::npos);
    EXPECT_EQ(ini.find("GMacshaConnectionTimeout"), std::string::npos);
    const std::string log = LogText();
    EXPECT_NE(log.find(" : ------------------------ Starting Tarvex version "), std::string::npos);
    EXPECT_TRUE(log.ends_with(" : ------------------------ Sortie Tarvex\r\n"));
}

TEST_F(ConsoleTest, LogLinesCommandsAndErrorsComeOutOneEventPerLineInOrder) {
    auto tarvex = Launch();
    tarvex->Write("loglevel 75\n  loglevel   30 \nclear log\nfrobnicate  now\nclear\n");
    tarvex->Write("quit\n");
    ASSERT_EQ(tarvex->Wait(), 0);

    std::vector<std::string> events;
    for (const auto& line : tarvex->Lines()) {
        if (line.find("+ Log level set to") != std::string::npos)
            events.push_back("level");
        else if (line.rfind("[Error] ", 0) == 0 || line.rfind("[Sound] ", 0) == 0)
            events.push_back(line);
        else if (line.find("+ Sortie du module") != std::string::npos)
            events.push_back("exit");
    }
    const std::vector<std::string> expected = {
        "level",
        "[Error] Usage: loglevel 0|25|50|75|100",
        "[Sound] 134",
        "[Error] Unknown command: frobnicate  now",
        "[Error] Usage: clear log|detections|summary",
        "exit",
    };
    EXPECT_EQ(events, expected);
    // The console exits as with Ctrl held: no exit sound, no question.
    for (const auto& line : tarvex->Lines()) EXPECT_EQ(line.rfind("[Question]", 0), std::string::npos);
}

TEST_F(ConsoleTest, ASecondInstanceEndsWithStatusOneUnlessForced) {
    auto first = Launch();
    first->Write("status\n");
    ASSERT_TRUE(first->WaitForLine("[Link] "));

    auto second = Launch();
    EXPECT_EQ(second->Wait(), 1);
    EXPECT_TRUE(HasLine(second->Lines(),
                        "[Message] Sorry...<LF>Tarvex is already started and cannot be started "
                        "twice..."));

    auto forced = Launch({"--force"});
    forced->Write("quit\n");
    EXPECT_EQ(forced->Wait(), 0);

    first->Write("quit\n");
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(ConsoleTest, EndOfInputKeepsRunningAndSigtermShutsDownInOrder) {
    auto tarvex = Launch();
    tarvex->Write("status\n");
    ASSERT_TRUE(tarvex->WaitForLine("[Link] "));
    tarvex->CloseInput();
    // A service has no input: the program must still be there a while later.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(tarvex->IsRunning());
    tarvex->Signal(SIGTERM);
    EXPECT_EQ(tarvex->Wait(), 0);
    EXPECT_TRUE(LogText().ends_with(" : ------------------------ Sortie Tarvex\r\n"));
}

// A line cut at the limit once ran its first part: "quit" followed by blanks
// and one more letter quit.
TEST_F(ConsoleTest, AnOverlongInputLineIsRefusedWhole) {
    const std::string padded = "status" + std::string(4096 - 6, ' ');
    // Should the program wrongly quit, the rest of the input must fail this
    // test, not kill the test program.
    std::signal(SIGPIPE, SIG_IGN);
    auto tarvex = Launch();
    tarvex->Write("quit" + std::string(4092, ' ') + "x\n" + std::string(100000, 'x') + "\n" +
                  padded + "\r\n");
    ASSERT_TRUE(tarvex->WaitForLine("[Link] "));  // the longest line allowed still runs
    tarvex->Write("quit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    std::vector<std::string> errors;
    for (const auto& line : tarvex->Lines())
        if (line.rfind("[Error] ", 0) == 0) errors.push_back(line);
    const std::vector<std::string> expected = {
        "[Error] Line of 4097 bytes refused (at most 4096)",
        "[Error] Line of 100000 bytes refused (at most 4096)",
    };
    EXPECT_EQ(errors, expected);
}

// An SSH session lost sends SIGHUP: the shutdown must still write its banner.
TEST_F(ConsoleTest, EveryStopSignalRunsTheOrderlyShutdown) {
    for (const int signal : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        auto tarvex = Launch();
        tarvex->Write("status\n");
        ASSERT_TRUE(tarvex->WaitForLine("[Link] "));
        tarvex->Signal(signal);
        EXPECT_EQ(tarvex->Wait(), 0);
        EXPECT_TRUE(LogText().ends_with(" : ------------------------ Sortie Tarvex\r\n"));
    }
}

// An ESC sequence typed or sent from outside must not drive the terminal.
TEST_F(ConsoleTest, ControlBytesAreShownEscaped) {
    auto tarvex = Launch();
    tarvex->Write("frob\x1B[2J\x07\x7F\tnow\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    const auto& lines = tarvex->Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("[Error] Unknown command: frob<0x1B>[2J<0x07><0x7F>\tnow");
    }));
    for (const auto& line : lines)
        for (const char c : line)
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\t') << line;
}

// An unreadable configuration once read as defaults, told the operator that
// no box was declared, and had ASCII keys appended to a UTF-16 file.
TEST_F(ConsoleTest, AConfigurationFileThatCannotBeReadIsSaidSoAndLeftAlone) {
    static constexpr char kUtf16[] = "\xFF\xFE[\0I\0]\0\r\0\n\0";
    const std::string utf16(kUtf16, sizeof kUtf16 - 1);
    const std::pair<std::string, std::string> cases[] = {
        {"", "Is a directory"},
        {utf16, "it is encoded in UTF-16; save it as UTF-8 or ANSI text"},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        const std::string ini = dir.File("data/Tarvex.ini");
        std::filesystem::remove_all(dir.File("data"));
        std::filesystem::create_directories(bytes.empty() ? ini : dir.File("data"));
        if (!bytes.empty()) WriteWholeFile(ini, bytes);
        auto tarvex = Launch();
        tarvex->Write("connect\nquit\n");
        ASSERT_EQ(tarvex->Wait(), 0);
        const std::string message = "[Message] The configuration file " + ini +
                                    " cannot be read: " + reason +
                                    ".<LF>Default settings are used, and nothing is saved into it.";
        const auto& lines = tarvex->Lines();
        // Once at start, once more for the connection that finds no box.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), message), 2);
        EXPECT_FALSE(HasLine(lines,
                             "[Message] No Macsha box has been declared in your "
                             "configuration !!!"));
        if (!bytes.empty()) {
            EXPECT_EQ(ReadWholeFile(ini), bytes);
        }
    }
}

TEST(ConsoleCommandLine, ABadCommandLineEndsWithStatusTwo) {
    for (const char* arg : {"--bogus", "--data-dir"}) {
        CChildProcess tarvex({BuiltProgram("tarvex"), "--console", arg});
        EXPECT_EQ(tarvex.Wait(), 2) << arg;
    }
}

}  // namespace
