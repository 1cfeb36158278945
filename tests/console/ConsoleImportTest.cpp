// The console's import commands, as a script runs them.
#include "support/CChildProcess.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

// One script runs through a single console, and only tagged lines are kept, so errors, the search
// report, the save and the later refusals are checked in order. The box holds two reads of chip
// 1001 that are 30 ms apart, an invalid line "abc", and chips 1002 and 1003 just on and just past
// the end of the range. Chip 1003 at 09:00:00.010 falls outside the range, which leaves 3 of the 4
// valid reads. The purge then folds the two 1001 reads into one, which leaves 2.
TEST(ConsoleImportTest, SearchSaveAndMergeReportAsTheDialogWould) {
    CTempDir dir;
    const std::string box = dir.File("box.csv");
    WriteWholeFile(box,
                   "TQark-20261213083000 Half way\n"
                   "1;AB;1001;2026-12-13;08:00:00.000;0;0;0\n"
                   "1;AB;1001;2026-12-13;08:00:00.030;0;0;0\n"
                   "abc\n"
                   "1;AB;1002;2026-12-13;09:00:00.000;0;0;0\n"
                   "1;AB;1003;2026-12-13;09:00:00.010;0;0;0\n");
    // Both the data folder and the runtime directory lie inside the temporary folder, which keeps
    // each test's files apart. The C locale is forced so the environment is the same on every run.
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    // No search has run yet, so this merge must fail with the "search a box file first" error, the
    // first expected event.
    tarvex.Write("import merge 31\n");
    // The verbose flag makes the search report the marker line, the first detection and each
    // invalid line, which is why those appear among the expected events.
    tarvex.Write("import " + box + " 2026-12-13 08:00:00 09:00:00 verbose\n");
    // The name is given without an extension; the file read back below is result.kep.
    tarvex.Write("import save 31 " + dir.File("result") + "\n");
    // There are three refusals in a row. A correction of 7 lies outside 0-3. A second merge finds
    // the detections already saved. Month 13 makes the date invalid. None of them starts a search.
    tarvex.Write("import merge 31 7\nimport merge 31\nimport " + box +
                 " 2026-13-13 08:00:00 09:00:00\n");
    // `quit` would cut a search or a save still running short.
    ASSERT_TRUE(tarvex.WaitForLine("[Error] Usage: import FILE YYYY-MM-DD FROM TO [verbose]"));
    // Quit is sent only after the last expected answer, and the exit code must be zero before the
    // output is inspected.
    tarvex.Write("quit\n");
    ASSERT_EQ(tarvex.Wait(), 0);

    std::vector<std::string> events;
    for (const std::string& line : tarvex.Lines()) {
        // The "[Count] 2" prefix and the "done" marker are kept although the expected list holds
        // neither. They would appear only if a merge had recorded the two detections, so their
        // absence shows that saving did not merge.
        const bool tagged = line.rfind("[Import] ", 0) == 0 || line.rfind("[Progress] ", 0) == 0 ||
                            line.rfind("[Error] ", 0) == 0 || line.rfind("[Question] ", 0) == 0 ||
                            line.rfind("[Sound] ", 0) == 0 || line.rfind("[Count] 2", 0) == 0 ||
                            line.rfind("[Message] ", 0) == 0;
        // Untagged lines still count when they carry the import-done or file-saved marker, reduced
        // to "done" and "saved" so the expected list needs no log prefix.
        if (tagged)
            events.push_back(line);
        else if (line.find("+++ Import done") != std::string::npos)
            events.push_back("done");
        else if (line.find("+++ File saved") != std::string::npos)
            events.push_back("saved");
    }
    // The counts follow the trace above: 4 valid reads, 3 inside the range, and 2 after the purge
    // of the 30 ms duplicate.
    const std::vector<std::string> expected = {
        "[Error] No detections to import: search a box file first (import FILE DATE FROM TO)",
        "[Import] Import Macsha detections from file " + box,
        "[Import] Import detections on Dim 13 Décembre 2026 between 08:00:00 and 09:00:00",
        "[Import] +++ Importing Macsha detections file " + box,
        "[Progress] Importing Macsha file detections: " + box,
        "[Import] + Marlow Marker: Half way",
        "[Import] * Dim 13 Décembre 2026 - First detection at 08:00:00",
        "[Import] + Box fileBox invalid input: abc",
        "[Import] * Dim 13 Décembre 2026 - First detection at 08:00:00, last detection at "
        "09:00:00. Total 4 detections",
        "[Import] * 3 suitable detections found in selected time range",
        "[Import] * 3 detections before purge",
        "[Import] * 2 detections after purge (50 ms)",
        "[Import] +++ Parsing Macsha detections file done",
        "[Import] 2 consistent detections(s)",
        "[Progress] Saving Macsha detections: " + dir.File("result.kep"),
        "saved",
        "[Sound] 134",
        "[Error] Usage: import merge DETECTOR [CORRECTION 0-3]",
        "[Message] Nothing left to import: the detections of this search were merged or saved "
        "already",
        "[Error] Usage: import FILE YYYY-MM-DD FROM TO [verbose]",
    };
    EXPECT_EQ(events, expected);
    // Rows are tab separated, numbered from 1 and end in CRLF. They carry detector 31 from the
    // save command and the time cut to hundredths. Only chips 1001 and 1002 remain.
    EXPECT_EQ(ReadWholeFile(dir.File("result.kep")),
              "1\t31\t1001\t1\t08:00:00.00\t1\r\n2\t31\t1002\t1\t09:00:00.00\t1\r\n");
}

// `import merge` twice recorded every detection twice; odd output names
// wrote hidden or quoted files.
TEST(ConsoleImportTest, ASearchIsMergedOnceAndOutputNamesMustNameAFile) {
    // Two reads of different chips, both inside the range, so one merge records exactly 2
    // detections.
    CTempDir dir;
    const std::string box = dir.File("box.csv");
    WriteWholeFile(box,
                   "1;AB;1001;2026-12-13;08:00:00.000;0;0;0\n"
                   "1;AB;1002;2026-12-13;08:30:00.000;0;0;0\n");
    // An existing folder named out lets "out/" be tried as an output name that names a folder
    // rather than a file.
    std::filesystem::create_directories(dir.File("out"));
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    tarvex.Write("import " + box + " 2026-12-13 08:00:00 09:00:00\n");
    // The second merge must be refused rather than record the same two detections again.
    tarvex.Write("import merge 31\nimport merge 31\n");
    // An empty quoted name and a name ending in a slash both leave no file name, and each must be
    // answered with the "No output file" message.
    tarvex.Write("import save 31 \"\"\nimport save 31 " + dir.File("out/") + "\nhelp\n");
    // The last line of help follows the answers to every earlier command, so waiting for it
    // ensures that they were all printed before quit.
    ASSERT_TRUE(tarvex.WaitForLine("[Help] quit"));
    tarvex.Write("quit\n");
    ASSERT_EQ(tarvex.Wait(), 0);

    std::vector<std::string> events;
    // Every Count line is kept here, including "No recorded detection", printed before the merge.
    for (const std::string& line : tarvex.Lines()) {
        if (line.rfind("[Message] ", 0) == 0 || line.rfind("[Count] ", 0) == 0 ||
            line.rfind("[Error] ", 0) == 0)
            events.push_back(line);
        else if (line.find("+++ Import done") != std::string::npos)
            events.push_back("done");
        else if (line.find("+++ File saved") != std::string::npos)
            events.push_back("saved");
    }
    const std::vector<std::string> expected = {
        "[Count] No recorded detection",
        "done",
        "[Count] 2 detections recorded",
        "[Message] Nothing left to import: the detections of this search were merged or saved "
        "already",
        "[Message] No output file is specified...",
        "[Message] No output file is specified...",
    };
    EXPECT_EQ(events, expected);
    // Appending ".kep" to "out/" would have made a hidden file in that folder. The quoted empty
    // name would have made a file named with its quotes in the working directory. Neither may
    // exist.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/.kep")));
    EXPECT_FALSE(std::filesystem::exists("\"\".kep"));
}

// A search of a large file printed a progress line every hundred lines.
TEST(ConsoleImportTest, ProgressIsPrintedAboutOnceASecond) {
    // The 300000 reads cycle through 500 chips at one time. The search is therefore long enough to
    // need several progress steps, and the purge leaves one read per chip.
    CTempDir dir;
    const std::string box = dir.File("box.csv");
    std::string content;
    for (int i = 0; i < 300000; ++i)
        content += "1;AB;C" + std::to_string(i % 500) + ";2026-12-13;08:00:00.000;0;0;0\n";
    WriteWholeFile(box, content);
    // The clock starts before the program is launched, so the allowed count covers the whole run,
    // startup included.
    const auto start = std::chrono::steady_clock::now();
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    tarvex.Write("import " + box + " 2026-12-13 08:00:00 09:00:00\nimport merge 31\n");
    // The long timeout suits the large file. "Import done" comes from the merge, so both the
    // search and the merge have ended.
    ASSERT_TRUE(tarvex.WaitForLine("+++ Import done", std::chrono::seconds(60)));
    tarvex.Write("quit\n");
    ASSERT_EQ(tarvex.Wait(std::chrono::seconds(60)), 0);
    // duration_cast truncates, so a run of 2.9 s counts as 2. The +2 in the check absorbs that and
    // the first step.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    const std::vector<std::string>& lines = tarvex.Lines();
    const auto steps = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        // The header line carries ": " before the path, so only the periodic step lines are
        // counted.
        return line.starts_with("[Progress] ") && line.find(": ") == std::string::npos;
    });
    // One at most per second of the whole run, the search's and the merge's.
    EXPECT_LE(steps, seconds + 2);
    // Only a search that read all 300000 lines can purge them down to these 500.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Import] 500 consistent detections(s)"),
              lines.end());
}

// The index of the first line starting with `start`, or -1.
long FindLine(const std::vector<std::string>& lines, const std::string& start) {
    const auto found = std::find_if(lines.begin(), lines.end(), [&start](const std::string& line) {
        return line.starts_with(start);
    });
    // A return of -1 lets callers tell an absent line from index 0 with EXPECT_EQ and EXPECT_GE.
    return found == lines.end() ? -1 : found - lines.begin();
}

// A box file of `count` reads of 500 chips, all at 08:00:00 on 2026-12-13.
std::string BoxFile(int count) {
    std::string content;
    // A line is at most 40 bytes: 6 before the chip number, up to 3 digits, and 31 after.
    // Reserving 44 per line keeps the loop from reallocating.
    content.reserve(static_cast<size_t>(count) * 44);
    for (int i = 0; i < count; ++i)
        content += "1;AB;C" + std::to_string(i % 500) + ";2026-12-13;08:00:00.000;0;0;0\n";
    return content;
}

// The console read the whole box file before it took the next line: `status`
// waited for the search, and `quit` too, however large the file.
TEST(ConsoleImportTest, StatusAnswersAndQuitEndsPromptlyWhileALargeFileIsSearched) {
    CTempDir dir;
    const std::string box = dir.File("box.csv");
    // Enough lines that the search outlasts the two commands by far.
    WriteWholeFile(box, BoxFile(1500000));
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    // With no box connected, disconnect answers an error. Since it follows status, its answer
    // shows that status was handled while the search still ran.
    tarvex.Write("import " + box + " 2026-12-13 08:00:00 09:00:00\nstatus\ndisconnect\n");
    // This waits up to 20 s for that error. The search of 1.5 million lines is meant to outlast
    // it.
    ASSERT_TRUE(tarvex.WaitForLine("[Error] Boxes not connected", std::chrono::seconds(20)));
    tarvex.Write("quit\n");
    // Quit must end the process within 3 s although the search has not finished.
    EXPECT_EQ(tarvex.Wait(std::chrono::seconds(3)), 0) << "not ended within 3 s";

    const std::vector<std::string>& lines = tarvex.Lines();
    const long header = FindLine(lines, "[Import] Import Macsha detections from file");
    ASSERT_GE(header, 0);
    // Only lines after the search header count, so the status answers found were given after the
    // search began.
    const std::vector<std::string> after(lines.begin() + header, lines.end());
    EXPECT_GE(FindLine(after, "[Count] No recorded detection"), 0) << "status answered";
    EXPECT_GE(FindLine(after, "[Link] not connected"), 0) << "status answered";
    // Cut short: the search never reached its end.
    EXPECT_EQ(FindLine(lines, "[Import] +++ Parsing Macsha detections file done"), -1);
    // The count of 500 is printed only once the search completes, so it must be missing too.
    EXPECT_EQ(FindLine(lines, "[Import] 500 consistent detections(s)"), -1);
}

// A line that depends on the search's result ran before the search ended and
// saw no detection.
TEST(ConsoleImportTest, LinesWaitBehindTheSearchAndTheMergeInTheirOrder) {
    CTempDir dir;
    const std::string box = dir.File("box.csv");
    // 20000 reads are enough that a following line would run before the search ends if it did not
    // wait.
    WriteWholeFile(box, BoxFile(20000));
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    // A 15 s delta is set first. The first lines command comes after the search but before the
    // merge, and the second comes after the merge.
    tarvex.Write("set ExportDetectionLines Delta 00:00:15\nimport " + box +
                 " 2026-12-13 08:00:00 09:00:00\nlines\nimport merge 31\nlines\n");
    // The summary of the second lines command is the last expected output.
    ASSERT_TRUE(tarvex.WaitForLine("[Lines] 1 fichier", std::chrono::seconds(30)));
    tarvex.Write("quit\n");
    ASSERT_EQ(tarvex.Wait(), 0);

    std::vector<std::string> events;
    for (const std::string& line : tarvex.Lines()) {
        // The consistent-count line marks the end of the search and must come before the first
        // lines answer.
        if (line.starts_with("[Lines] ") || line == "[Import] 500 consistent detections(s)")
            events.push_back(line);
        else if (line.find("+++ Import done") != std::string::npos)
            events.push_back("done");
    }
    // The first lines command answers "aucune": the search is done but nothing is merged yet.
    // After the merge, one row for detector 31 holds all 500 chips, since they share one time,
    // with C0 first.
    const std::vector<std::string> expected = {
        "[Import] 500 consistent detections(s)",
        "[Lines] aucune",
        "done",
        "[Lines] 31\t1\t500\t08:00:00.00\tC0\t00:00:00.00",
        "[Lines] 1 fichier de détection - Heures de détections",
    };
    EXPECT_EQ(events, expected);
}

// A save onto a link to the incoming file replaced it: the passages
// recorded so far were gone from disk, and every later one went into the
// removed file.
TEST(ConsoleImportTest, TheIncomingFileIsNeverSavedOntoNorLeftRemoved) {
    CTempDir dir;
    const std::string box = dir.File("box.csv");
    WriteWholeFile(box, "1;AB;1001;2026-12-13;08:00:00.000;0;0;0\n");
    CChildProcess tarvex({BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data")},
                         {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C"});
    // At start the program logs where it writes incoming detections, and the path is the rest of
    // that line.
    const std::string saved = "+++ Incoming detections saved in ";
    ASSERT_TRUE(tarvex.WaitForLine(saved));
    std::string incoming;
    // When several lines match, the last one wins.
    for (const std::string& line : tarvex.Lines())
        if (const size_t at = line.find(saved); at != std::string::npos)
            incoming = line.substr(at + saved.size());
    // A passage recorded so far, as the program writes it.
    const std::string recorded = "1\t31\t12\t1\t10:00:00.00\t1\r\n";
    // Appending a row makes the file non-empty, so that any overwrite or truncation would show.
    std::ofstream(incoming, std::ios::app) << recorded;
    // Save appends ".kep", so "inc" resolves to this link and through it to the incoming file.
    ASSERT_EQ(::symlink(incoming.c_str(), dir.File("inc.kep").c_str()), 0);

    tarvex.Write("import " + box + " 2026-12-13 08:00:00 09:00:00\n");
    tarvex.Write("import save 31 " + dir.File("inc") + "\n");
    EXPECT_TRUE(tarvex.WaitForLine("which Tarvex writes itself: choose another file."));
    // The refused save must leave the appended row untouched.
    EXPECT_EQ(ReadWholeFile(incoming), recorded);

    // Removed all the same: the log says so and the lines go on elsewhere.
    ASSERT_EQ(::unlink(incoming.c_str()), 0);
    // The program must notice that its file was removed and log it.
    EXPECT_TRUE(tarvex.WaitForLine(" was removed while Tarvex wrote to it"));
    tarvex.Write("quit\n");
    ASSERT_EQ(tarvex.Wait(), 0);
    std::string fresh;
    for (const std::string& line : tarvex.Lines())
        if (const size_t at = line.find(saved); at != std::string::npos)
            fresh = line.substr(at + saved.size());
    EXPECT_NE(fresh, incoming);
    // The fresh file must still hold the row that was recorded before the removal.
    EXPECT_EQ(ReadWholeFile(fresh), recorded);
}

}  // namespace
