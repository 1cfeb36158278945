// The console's box and detection commands, and the --demo rehearsal, as
// scripts see them.
#include "support/CChildProcess.h"
#include "support/CTempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace {

// Starts the built program in console mode with the given arguments appended. XDG_RUNTIME_DIR and
// TMPDIR both point into the test's temporary directory, so anything the program leaves there goes
// away with it, and LC_ALL=C fixes the locale that the expected text is compared in.
std::unique_ptr<CChildProcess> LaunchConsole(const CTempDir& dir, std::vector<std::string> extra) {
    std::vector<std::string> argv = {BuiltProgram("tarvex"), "--console"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return std::make_unique<CChildProcess>(
        argv, std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C",
                                       "TMPDIR=" + dir.Path()});
}

// Each script line maps to one expected event, in order. disconnect gives "not connected"; box 5
// is outside 1-4 and gets the usage line; box 1 is not declared; a bare "box 1" lacks its verb;
// "maybe" is not on or off; export has nothing recorded; connect finds no declared box. "scroll
// off" is accepted silently and so has no event of its own.
TEST(ConsoleBoxesTest, BoxCommandsAreRefusedWithTheirReasons) {
    CTempDir dir;
    auto tarvex = LaunchConsole(dir, {"--data-dir", dir.File("data")});
    tarvex->Write(
        "disconnect\nbox 5 START\nbox 1 START\nbox 1\nlogdetections maybe\nscroll off\n"
        "export\nconnect\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);

    // Only [Error] and [Message] lines are kept, so other output cannot shift the ordered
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
        "[Error] Nothing to export: no detection recorded",
        "[Message] No Macsha box has been declared in your configuration !!!",
    };
    EXPECT_EQ(events, expected);
    // The accepted "scroll off" is checked through the setting it saves, a CRLF-ended line in
    // Tarvex.ini under the data directory.
    EXPECT_NE(ReadWholeFile(dir.File("data/Tarvex.ini")).find("BScrollDetections=0\r\n"),
              std::string::npos);
}

// Bounce times are the box protocol's int: a larger number was sent and then
// shown wrapped around.
TEST(ConsoleBoxesTest, BounceTimesOutsideTheirRangeAreRefused) {
    // A box is declared here, so box 1 passes the declaration check and each value reaches the
    // bounce range test. 2147483647 is the largest int and passes; 2147483648, one above it,
    // fails. "12x" is not a whole number and gets the usage line instead.
    CTempDir dir;
    std::filesystem::create_directories(dir.File("data"));
    WriteWholeFile(dir.File("data/Tarvex.ini"),
                   "[IpicoBoxes]\r\nBoxHost0=127.0.0.1\r\nBoxPort0=9\r\nBoxIdDetector0=D1\r\n");
    auto tarvex = LaunchConsole(dir, {"--data-dir", dir.File("data")});
    tarvex->Write(
        "box 1 SETBOUNCE;99999999999\nbox 1 SETBOUNCE;2147483648\n"
        "box 1 SETBOUNCE;2147483647\nbox 1 SETBOUNCE;12x\nquit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    std::vector<std::string> errors;
    for (const auto& line : tarvex->Lines())
        if (line.rfind("[Error] ", 0) == 0) errors.push_back(line);
    const std::vector<std::string> expected = {
        "[Error] Bounce time out of range (0 to 2147483647 seconds): 99999999999",
        "[Error] Bounce time out of range (0 to 2147483647 seconds): 2147483648",
        "[Error] Box 1 not connected",  // in range: refused only for want of a box
        "[Error] Usage: box 1-4 connect|disconnect|START|STOP|GETTIME|SETTIME|PUSHTAGS;true|"
        "PUSHTAGS;false|SETBOUNCE;SECONDS",
    };
    EXPECT_EQ(errors, expected);
}

// The rehearsal's folders, in TMPDIR, that are still there.
std::vector<std::string> RehearsalFolders(const CTempDir& dir) {
    // Scans only the top level of TMPDIR, which is dir.Path() for every launched program here, for
    // entries whose names start with "tarvex-demo-".
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().rfind("tarvex-demo-", 0) == 0)
            folders.push_back(entry.path().string());
    return folders;
}

// The demo's own output is awaited in stages: a detection row (given up to 15 s, since the demo
// must start first), then the link, a runner line and a summary line, before status is typed.
TEST(ConsoleBoxesTest, TheDemoRecordsDetectionsAndShowsTheRaceSoftwaresAnswers) {
    CTempDir dir;
    auto tarvex = LaunchConsole(dir, {"--demo"});
    ASSERT_TRUE(tarvex->WaitForLine("[Detections] ", std::chrono::seconds(15)));
    ASSERT_TRUE(tarvex->WaitForLine("[Link] connected"));
    ASSERT_TRUE(tarvex->WaitForLine("[Runner] "));
    ASSERT_TRUE(tarvex->WaitForLine("[Summary] "));
    tarvex->Write("status\n");
    ASSERT_TRUE(tarvex->WaitForLine("[Link] "));

    const auto& lines = tarvex->Lines();
    // True when some output line starts with the given box prefix and ends with " Box connected".
    auto connected = [&lines](const std::string& box) {
        return std::any_of(lines.begin(), lines.end(), [&box](const std::string& line) {
            return line.rfind(box, 0) == 0 && line.ends_with(" Box connected");
        });
    };
    // The first rows may come from either box: both connect, in their own time.
    // No line holds a line feed, so the wait only reads what has come.
    const auto bothConnected = [&] {
        tarvex->WaitForLine("\n", std::chrono::milliseconds(50));
        return connected("[Box 1] [1:") && connected("[Box 2] [1:");
    };
    // Polls bothConnected for up to 15 s; a failure here is recorded, and the test still goes on
    // to quit cleanly.
    EXPECT_TRUE(WaitUntil(bothConnected, std::chrono::seconds(15)));
    tarvex->Write("quit\n");
    ASSERT_EQ(tarvex->Wait(), 0);
    // The demo's chip table translates every runner: rows show bibs.
    const auto row = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("[Detections] ", 0) == 0;
    });
    ASSERT_NE(row, lines.end());
    // The first detection row must hold the "\t# 1" field; the row is searched only after quit,
    // once all output has come in.
    EXPECT_NE(row->find("\t# 1"), std::string::npos) << *row;
    // Without --keep, no tarvex-demo- folder may remain in TMPDIR once the program has ended.
    EXPECT_TRUE(RehearsalFolders(dir).empty()) << "removed at exit";
}

// A rehearsal's export goes to its own documents folder, never to the
// operator's, where a real race's detection file may be.
TEST(ConsoleBoxesTest, TheDemoKeepsEverythingItWritesInItsFolderAndKeepsThatOnRequest) {
    // HOME and the XDG documents and data folders all point under dir/home, which the test never
    // creates, so any write made there by the demo would make that folder appear.
    CTempDir dir;
    const std::string documents = dir.File("home/Documents");
    auto tarvex = std::make_unique<CChildProcess>(
        std::vector<std::string>{BuiltProgram("tarvex"), "--console", "--demo", "--keep"},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C",
                                 "TMPDIR=" + dir.Path(), "HOME=" + dir.File("home"),
                                 "XDG_DOCUMENTS_DIR=" + documents,
                                 "XDG_DATA_HOME=" + dir.File("home/data")});
    ASSERT_TRUE(tarvex->WaitForLine("[Detections] ", std::chrono::seconds(15)));
    tarvex->Write("export\n");
    // The export's confirmation is awaited before quit, so the file exists when the folder is
    // inspected.
    ASSERT_TRUE(tarvex->WaitForLine("+ Detections exported in file ["));
    tarvex->Write("quit\n");
    ASSERT_EQ(tarvex->Wait(), 0);

    const std::vector<std::string> kept = RehearsalFolders(dir);
    // --keep leaves exactly one rehearsal folder, and the program's very last output line names
    // its path.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(tarvex->Lines().back(), "Rehearsal folder kept: " + kept[0]);
    EXPECT_TRUE(std::filesystem::exists(kept[0] + "/Documents/Tarvex.kep"));
    EXPECT_TRUE(std::filesystem::exists(kept[0] + "/Tarvex.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("home"))) << "nothing outside its folder";
}

// Four inserts, five events. Bib 0 is invalid. Detector 99 is not declared, which gives a message
// and then an error that lists the declared identifier 31. A trailing "x" beyond the correction
// gets the usage line. The last insert is recorded: with correction 1, 10:00:00.50 is shown as
// "+24h 10:00:01" and stored as 34:00:00.50.
TEST(ConsoleBoxesTest, InsertRecordsATimeByHandOrSaysWhyNot) {
    CTempDir dir;
    // The data folder must exist before Tarvex.ini can be written into it; the ini declares
    // detector 31 on a port where no box is expected to answer.
    mkdir(dir.File("data").c_str(), 0700);
    WriteWholeFile(dir.File("data/Tarvex.ini"),
                   "[IpicoBoxes]\r\nBoxHost0=127.0.0.1\r\nBoxPort0=1\r\nBoxIdDetector0=31\r\n");
    auto tarvex = LaunchConsole(dir, {"--data-dir", dir.File("data")});
    tarvex->Write("insert 0 10:00:00 31\ninsert 7 10:00:00 99\ninsert 125 10:00:00 31 0 x\n");
    tarvex->Write("insert 125 10:00:00.50 31 1\n");
    // Waiting for the count line makes sure the manual time was recorded before quit is sent.
    ASSERT_TRUE(tarvex->WaitForLine("[Count] 1 detection recorded"));
    tarvex->Write("quit\n");
    ASSERT_EQ(tarvex->Wait(), 0);

    std::vector<std::string> events;
    for (const auto& line : tarvex->Lines())
        if (line.rfind("[Message] ", 0) == 0 || line.rfind("[Error] ", 0) == 0 ||
            line.rfind("[Detections] ", 0) == 0)
            events.push_back(line);
    const std::vector<std::string> expected = {
        "[Message] Empty or invalid runner bib!",
        "[Message] No Detector Id.!",
        "[Error] Detector identifiers are those of the declared boxes (BoxIdDetector0 to "
        "BoxIdDetector3 in [IpicoBoxes] of Tarvex.ini): 31",
        "[Error] Usage: insert BIB TIME DETECTOR [CORRECTION 0-3]",
        "[Detections] +24h 10:00:01\tMan.\t# 125",
    };
    EXPECT_EQ(events, expected);
    // The boxes never connected, yet the time is on disk.
    std::string incoming;
    // Takes the .dat file from the logfiles folder under the data directory; if there were
    // several, the last one iterated would win.
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("data/logfiles")))
        if (entry.path().extension() == ".dat") incoming = ReadWholeFile(entry.path().string());
    EXPECT_EQ(incoming, "1\t31\t125\t1\t34:00:00.50\t1\r\n");
}

}  // namespace
