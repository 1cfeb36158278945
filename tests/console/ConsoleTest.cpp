// The console mode as scripts see it: the real program, its command line,
// standard input and output, exit status and files.
#include "support/CChildProcess.h"
#include "support/CTempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    for (const auto& line : tarvex->Lines())
        EXPECT_EQ(line.rfind("[Question]", 0), std::string::npos);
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

// One set with a NUL byte once printed a success and left a configuration that
// no later read or write could use: every setting lost at the next start. A
// CR came back as a blank and a long value came back cut.
TEST_F(ConsoleTest, SetStoresExactlyWhatGetReturnsOrRefusesTheValue) {
    auto tarvex = Launch();
    const std::string tooLong(4000, 'v');
    tarvex->Write(std::string("set FtpSettings SiteLabel a\0b\n", 30) +
                  "set FtpSettings Site a\rb\nset FtpSettings User " + tooLong +
                  "\nset FtpSettings Directory x\ty z\nset FtpSettings Password \"q\"\n" +
                  "get FtpSettings SiteLabel\nget FtpSettings Site\nget FtpSettings User\n"
                  "get FtpSettings Directory\nget FtpSettings Password\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    std::vector<std::string> answers;
    for (const std::string& line : tarvex->Lines())
        if (line.starts_with("[Set] ") || line.starts_with("[Get] ") ||
            line.starts_with("[Error] "))
            answers.push_back(line);
    EXPECT_EQ(answers,
              (std::vector<std::string>{
                  "[Error] Cannot store FtpSettings SiteLabel: a value cannot hold a control "
                  "character but the tab",
                  "[Error] Cannot store FtpSettings Site: a value cannot hold a control character "
                  "but the tab",
                  "[Error] Cannot store FtpSettings User: the value has 4000 bytes, at most 2047",
                  "[Set] FtpSettings Directory=x\ty z",
                  "[Set] FtpSettings Directory applies now",
                  "[Set] FtpSettings Password=q",
                  "[Set] FtpSettings Password applies now",
                  "[Get] FtpSettings SiteLabel",
                  "[Get] FtpSettings Site",
                  "[Get] FtpSettings User",
                  "[Get] FtpSettings Directory=x\ty z",
                  "[Get] FtpSettings Password=q",
              }));
    const std::string ini = ReadWholeFile(dir.File("data/Tarvex.ini"));
    EXPECT_EQ(ini.find('\0'), std::string::npos);
    EXPECT_NE(ini.find("GDaysToAdd=0\r\n"), std::string::npos);
}

// get and set speak to the settings table: a name it does not hold is said to
// be unknown, a value of the wrong type or out of range is refused with the
// key's own words and stores nothing, and a stored change says when it takes
// effect.
TEST_F(ConsoleTest, GetAndSetKnowEachKeysTypeRangeAndWhenItApplies) {
    auto tarvex = Launch();
    tarvex->Write(
        "get Nowhere Port\nset Nowhere Port 1\nget Settings Nothing\nset Settings Nothing 1\n"
        "get IpicoBoxes BoxPort4\n"
        "set DirectConnection Port 99999\nset DirectConnection Port 80x\n"
        "set Settings GDaysToAdd -1\nset ExportDetectionLines BZip yes\n"
        "set ExportDetectionLines Handicap-31 soon\nset TarvexDlg Window.rect [1,2,3]\n"
        "get DirectConnection Port\nget ExportDetectionLines BZip\n"
        "set ExportDetectionLines BZip 1\nset directconnection port  8300 \n"
        "set IpicoBoxes BoxPort3 10001\nset ExportDetectionLines Handicap-C31 -00:00:01.50\n"
        "get IpicoBoxes BoxPort3\nget ExportDetectionLines Handicap-C31\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    std::vector<std::string> answers;
    for (const std::string& line : tarvex->Lines())
        if (line.starts_with("[Set] ") || line.starts_with("[Get] ") ||
            line.starts_with("[Error] "))
            answers.push_back(line);
    EXPECT_EQ(
        answers,
        (std::vector<std::string>{
            "[Error] Unknown section: Nowhere",
            "[Error] Unknown section: Nowhere",
            "[Error] Unknown setting: Settings Nothing",
            "[Error] Unknown setting: Settings Nothing",
            "[Error] Unknown setting: IpicoBoxes BoxPort4",
            "[Error] Cannot store DirectConnection Port: the port is a whole number from 0 to "
            "65535",
            "[Error] Cannot store DirectConnection Port: the port is a whole number from 0 to "
            "65535",
            "[Error] Cannot store Settings GDaysToAdd: the event day is 0, 1, 2 or 3",
            "[Error] Cannot store ExportDetectionLines BZip: 1 zips the exported files, 0 does "
            "not",
            "[Error] Cannot store ExportDetectionLines Handicap-31: a handicap is a time "
            "hh:mm:ss.cc",
            "[Error] Cannot store TarvexDlg Window.rect: a window's place is "
            "[left,top,right,bottom] in whole pixels",
            "[Get] DirectConnection Port=8283",
            "[Get] ExportDetectionLines BZip",
            "[Set] ExportDetectionLines BZip=1",
            "[Set] ExportDetectionLines BZip applies now",
            "[Set] directconnection port=8300",
            "[Set] directconnection port applies at the next start",
            "[Set] IpicoBoxes BoxPort3=10001",
            "[Set] IpicoBoxes BoxPort3 applies at the next start",
            "[Set] ExportDetectionLines Handicap-C31=-00:00:01.50",
            "[Set] ExportDetectionLines Handicap-C31 applies now",
            "[Get] IpicoBoxes BoxPort3=10001",
            "[Get] ExportDetectionLines Handicap-C31=-00:00:01.50",
        }));
    // Nothing refused reached the file; the names were stored as the file
    // spells them.
    const std::string ini = ReadWholeFile(dir.File("data/Tarvex.ini"));
    for (const char* absent : {"Nowhere", "Nothing", "BoxPort4", "99999", "80x", "GDaysToAdd=-1",
                               "BZip=yes", "soon", "[1,2,3]"})
        EXPECT_EQ(ini.find(absent), std::string::npos) << absent;
    EXPECT_NE(ini.find("\r\nPort=8300\r\n"), std::string::npos);
}

// Tarvex often runs as root: a link planted in its data folder once had a
// plain start rewrite the file it named (CR LF, sections appended, mode 0600),
// and "ftp add" replace it by one server line.
TEST_F(ConsoleTest, FilesOfTheDataFolderThatAreLinksAreNeverWrittenThrough) {
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/:/bin/sh\n";
    std::filesystem::create_directories(dir.File("data/logfiles"));
    const std::vector<std::string> links = {"Tarvex.ini", "FtpServers.dat", "logfiles/Tarvex.log"};
    for (size_t i = 0; i < links.size(); ++i) {
        const std::string target = dir.File("passwd" + std::to_string(i));
        WriteWholeFile(target, passwd);
        ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
        ASSERT_EQ(::symlink(target.c_str(), dir.File("data/" + links[i]).c_str()), 0);
    }
    auto tarvex = Launch();
    tarvex->Write("ftp add new h u p\nset ExportDetectionLines Delta c\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);

    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(links[i]);
        const std::string target = dir.File("passwd" + std::to_string(i));
        EXPECT_EQ(ReadWholeFile(target), passwd);
        EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0644));
        EXPECT_FALSE(std::filesystem::is_symlink(dir.File("data/" + links[i])));
        const std::string note =
            " : ### " + dir.File("data/" + links[i]) + " is a symbolic link to " + target + ": ";
        EXPECT_NE(LogText().find(note), std::string::npos) << note;
    }
    EXPECT_NE(ReadWholeFile(dir.File("data/FtpServers.dat")).find("new\th\tu\tp\t\r\n"),
              std::string::npos);
}

// "ftp list" stopped at a line it could not read, without a word, and the next
// "ftp add" dropped every server after it; a server file readable by others
// stayed so.
TEST_F(ConsoleTest, FtpServerLinesThatCannotBeReadAreToldAndKept) {
    const std::string file = dir.File("data/FtpServers.dat");
    const std::string before =
        "s1\th\tu\tp\t\r\n" + std::string(300, '\x01') + "\r\nt1\th\tu\tp\t\r\n";
    std::filesystem::create_directories(dir.File("data"));
    WriteWholeFile(file, before);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    auto tarvex = Launch();
    tarvex->Write("ftp list\nftp add new h u p\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    const auto& lines = tarvex->Lines();
    EXPECT_TRUE(HasLine(lines, "[Ftp] s1\th\tu\t"));
    EXPECT_TRUE(HasLine(lines, "[Ftp] t1\th\tu\t"));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                                return line.ends_with(
                                    "### " + file +
                                    " line 2 is no FTP server (1 field where 5 are expected): "
                                    "it is kept as it stands, and the lines after it are read");
                            }),
              1);
    EXPECT_EQ(ReadWholeFile(file), before + "new\th\tu\tp\t\r\n");
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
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
        "connect", "disconnect", "box",    "sync",   "clocks",   "link",
        "export",  "forget",     "insert", "reload", "loglevel", "logdetections",
        "scroll",  "clear",      "status", "help",   "quit",     "set",
        "get",     "lines",      "ftp",    "import", "page"};
    EXPECT_EQ(commands, expected);
    EXPECT_GE(helpLines, static_cast<int>(expected.size()));
}

TEST(ConsoleCommandLine, ABadCommandLineEndsWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--data-dir"},
        {"--data-dir="},
        {"--console=yes"},
        {"--bogus=1"},
        {"--keep"},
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
