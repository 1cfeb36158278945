// The console mode as scripts see it: the real program, its command line,
// standard input and output, exit status and files.
#include "support/CChildProcess.h"
#include "support/CTempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>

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
    // A last line without its line feed is run at the end of input: its
    // answer shows that the program has seen the end.
    tarvex->Write("status");
    tarvex->CloseInput();
    ASSERT_TRUE(tarvex->WaitForLine("[Link] "));
    // A service has no input: the program must still be there afterwards.
    EXPECT_FALSE(WaitUntil([&] { return !tarvex->IsRunning(); }, std::chrono::milliseconds(300)));
    tarvex->Signal(SIGTERM);
    EXPECT_EQ(tarvex->Wait(), 0);
    EXPECT_TRUE(LogText().ends_with(" : ------------------------ Sortie Tarvex\r\n"));
}

TEST_F(ConsoleTest, AnOverlongInputLineIsRefusedWithoutHarm) {
    auto tarvex = Launch();
    tarvex->Write(std::string(100000, 'x') + "\nstatus\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    EXPECT_TRUE(HasLine(tarvex->Lines(), "[Link] not connected"));
}

TEST(ConsoleCommandLine, ABadCommandLineEndsWithStatusTwo) {
    for (const char* arg : {"--bogus", "--data-dir"}) {
        CChildProcess tarvex({BuiltProgram("tarvex"), "--console", arg});
        EXPECT_EQ(tarvex.Wait(), 2) << arg;
    }
}

}  // namespace
