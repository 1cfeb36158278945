// The console mode as scripts see it: the real program, its command line,
// standard input and output, exit status and files.
#include "support/CChildProcess.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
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
        "[Error] Unknown command: frobnicate  now (type help)",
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

TEST_F(ConsoleTest, AnOverlongInputLineIsRefusedWithoutHarm) {
    auto tarvex = Launch();
    tarvex->Write(std::string(100000, 'x') + "\nstatus\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    EXPECT_TRUE(HasLine(tarvex->Lines(), "[Link] not connected"));
}

// Every command of the console's contract, by its first word.
TEST_F(ConsoleTest, HelpPrintsEveryCommandOnOneLineEach) {
    auto tarvex = Launch();
    tarvex->Write("help\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    std::set<std::string> commands;
    int helpLines = 0;
    for (const auto& line : tarvex->Lines()) {
        if (line.rfind("[Help] ", 0) != 0) continue;
        ++helpLines;
        const std::string text = line.substr(7);
        // The command, a tab, what it does.
        const size_t tab = text.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_LT(tab + 1, text.size()) << line;
        commands.insert(text.substr(0, text.find_first_of(" \t")));
    }
    const std::set<std::string> expected = {
        "connect", "disconnect", "box",    "sync",   "clocks",        "link",   "export",
        "forget",  "insert",     "reload", "loglevel", "logdetections", "scroll", "clear",
        "status",  "help",       "quit",   "set",    "get",           "lines",  "ftp",
        "import",  "page"};
    EXPECT_EQ(commands, expected);
    EXPECT_GE(helpLines, static_cast<int>(expected.size()));
}

TEST(ConsoleCommandLine, ABadCommandLineEndsWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},        {"--data-dir"},          {"--data-dir="},
        {"--console=yes"},  {"--bogus=1"},           {"--keep"},
        {"--demo", "--data-dir=/tmp"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {BuiltProgram("tarvex"), "--console"};
        argv.insert(argv.end(), args.begin(), args.end());
        CChildProcess tarvex(argv);
        EXPECT_EQ(tarvex.Wait(), 2) << args.front();
    }
}

TEST_F(ConsoleTest, AnOptionsValueMayFollowAnEqualsSign) {
    std::vector<std::string> argv = {BuiltProgram("tarvex"), "--console",
                                     "--data-dir=" + dir.File("given"), "--status-port=0"};
    CChildProcess tarvex(argv, {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    tarvex.Write("page\n");
    EXPECT_TRUE(tarvex.WaitForLine("[Page] http://127.0.0.1:"));
    tarvex.Write("quit\n");
    ASSERT_EQ(tarvex.Wait(), 0);
    EXPECT_NE(ReadWholeFile(dir.File("given/Tarvex.ini")).find("GDaysToAdd=0\r\n"),
              std::string::npos);
}

// A data folder that cannot be made or written ends the start with status 1
// before anything is written, the default folder as well as a given one.
TEST_F(ConsoleTest, AnUnusableDataFolderEndsWithStatusOneAndWritesNothing) {
    WriteWholeFile(dir.File("plain"), "");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    const std::vector<Case> cases = {
        {{"--data-dir", dir.File("plain")}, {}},
        {{"--data-dir=" + dir.File("plain/sub")}, {}},
        {{}, {"XDG_DATA_HOME=" + dir.File("plain")}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {BuiltProgram("tarvex"), "--console"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.File("run"), "LC_ALL=C"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("run")));
        CChildProcess tarvex(argv, env);
        // It ends by itself, without waiting for input.
        EXPECT_EQ(tarvex.Wait(), 1) << argv.back();
        EXPECT_EQ(ReadWholeFile(dir.File("plain")), "");
        EXPECT_TRUE(std::filesystem::is_empty(dir.File("run"))) << "the lock is not taken";
        std::filesystem::remove(dir.File("run"));
    }
}

}  // namespace
