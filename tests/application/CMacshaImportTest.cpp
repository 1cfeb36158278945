// The core's side of the box-file import: the checks before a search, and the
// merge into the live detections or the save to a detection file.
#include "application/CMacshaImport.h"
#include "support/CCoreFixture.h"
#include "support/CRecordingImportSink.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

class MacshaImportTest : public CCoreFixture {
protected:
    void SetUp() override {
        host.SetNow(At("2026-12-13 10:00:00"));
        ASSERT_TRUE(Start());
        OpenCore();
    }

    // Every call in a test goes to the core's same import object. The list left by one search is
    // therefore what the next Merge, Save or Remaining sees.
    CMacshaImport& Import() { return core->Import(); }

    // Searches a box file holding one read of each chip, a second apart from
    // 08:00:00 on 2026-12-13.
    void SearchChips(int count, const std::string& extra = "") {
        // The extra text goes before the chip reads, so a caller can put other lines at the head
        // of the file.
        std::string content = extra;
        for (int i = 0; i < count; ++i) {
            // Worked example: for i = 61 the hour is 8 + 61/3600 = 8, the minute 61/60 % 60 = 1
            // and the second 61 % 60 = 1. The line is then "C61 ... 08:01:01.120". Each line fits
            // well within 96 bytes.
            char line[96];
            std::snprintf(line, sizeof line, "1;AB;C%d;2026-12-13;%02d:%02d:%02d.120;0;0;0\n", i,
                          8 + i / 3600, i / 60 % 60, i % 60);
            content += line;
        }
        WriteWholeFile(dir.File("box.csv"), content);
        // The window from 08:00:00 to 23:00:00 holds every generated time for up to fifteen hours
        // of chips, one per second.
        CImportRequest request{dir.File("box.csv"), 20261213, "08:00:00", "23:00:00", false};
        CImportOptions options;
        CMacshaImport::EField failed;
        // Prepare must succeed first: it fills the options that Search uses. Searched then hands
        // the search result to the import object.
        ASSERT_TRUE(Import().Prepare(request, sink, options, failed));
        Import().Searched(CMacshaImport::Search(options, sink));
    }

    // A merge and a save run in steps posted to the window thread: these run
    // them to their end. SaveNow is true when the file was written.
    void MergeNow(const std::string& detector, int raceDay) {
        // Merge only begins the work. RunPending runs the posted steps to the end, and without it
        // nothing after the first step would be recorded.
        Import().Merge(detector, raceDay, progress);
        host.RunPending();
    }
    bool SaveNow(const std::string& detector, const std::string& path, bool replace, int raceDay) {
        // written starts false and is set only by the completion callback. If Save refuses at
        // once, the function returns false without running pending work.
        bool written = false;
        if (!Import().Save(detector, path, replace, raceDay, progress,
                           [&written](bool done) { written = done; }))
            return false;
        host.RunPending();
        return written;
    }

    std::vector<std::string> Records() {
        std::vector<std::string> records;
        // Records gives each recorded detection as "box chip time", in Walk's order, the form the
        // tests compare against.
        core->Detections().Walk([&records](const CKepResult& r) {
            records.push_back(r.detectorId + " " + r.bibOrChip + " " + r.timeText);
        });
        return records;
    }

    // sink receives the lines of Prepare and of the search. progress receives the merge or save
    // steps. Its stepsBeforeCancel stops a merge or save after that many steps of a hundred
    // detections, as the counts of 100 and 200 below show.
    CRecordingImportSink sink;
    CRecordingImportSink progress;
};

TEST_F(MacshaImportTest, TheSearchChecksTimesAndFileFirstAndChoosesTheRaceDay) {
    // The box file exists but is empty, so only the times, the path or the day decide each case.
    WriteWholeFile(dir.File("box.csv"), "");
    struct SCase {
        std::string file, from, to;
        int32_t day;
        std::string message;
        CMacshaImport::EField field;
        int raceDay = 0;
    };
    const std::string box = dir.File("box.csv");
    // The first cases are refused for a one-digit hour, an hour of 24, minute 61, an empty path,
    // or a folder; the folder's message ends with its path. The accepted cases show that
    // "08.00.00" and "09:00:00.50" still give 8 h and 9 h. They also show the race day counted
    // from the host's day: one day later gives 1, three later gives 3, and an earlier day gives 0.
    const std::vector<SCase> cases = {
        {box, "8:00", "09:00:00", 20261213, "Start Time is invalid !", CMacshaImport::EField::From},
        {box, "24:00:00", "09:00:00", 20261213, "Start Time is invalid !",
         CMacshaImport::EField::From},
        {box, "08:00:00", "09:61:00", 20261213, "End Time is invalid !", CMacshaImport::EField::To},
        {"", "08:00:00", "09:00:00", 20261213, "File to import is empty or does not exist\n",
         CMacshaImport::EField::File},
        {dir.Path(), "08:00:00", "09:00:00", 20261213,
         "File to import is empty or does not exist\n" + dir.Path(), CMacshaImport::EField::File},
        {box, "08.00.00", "09:00:00.50", 20261214, "", CMacshaImport::EField::None, 1},
        {box, "08:00:00", "09:00:00", 20261216, "", CMacshaImport::EField::None, 3},
        {box, "08:00:00", "09:00:00", 20261201, "", CMacshaImport::EField::None, 0},
    };
    for (const SCase& c : cases) {
        host.messages.clear();
        CImportOptions options;
        CMacshaImport::EField failed;
        const bool ok =
            Import().Prepare({c.file, c.day, c.from, c.to, false}, sink, options, failed);
        // Success must match an empty expected message, and failed must name the rejected field:
        // From, To or File, or None on success.
        EXPECT_EQ(ok, c.message.empty()) << c.from << " " << c.to << " " << c.file;
        EXPECT_EQ(failed, c.field) << c.from << " " << c.to;
        // A refusal shows exactly one message, and the options are not checked.
        if (!ok) {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text, c.message);
            continue;
        }
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(Import().RaceDay(), c.raceDay) << c.day;
        // LastFrom keeps the start time as typed, so "08.00.00" is not rewritten.
        EXPECT_EQ(Import().LastFrom(), c.from);
        EXPECT_EQ(options.fromSeconds, 8 * 3600);
        EXPECT_EQ(options.toSeconds, 9 * 3600);
    }
    // The day's date in French and the times as typed head the dialog's log.
    EXPECT_EQ(std::vector<std::string>(sink.lines.end() - 2, sink.lines.end()),
              (std::vector<std::string>{"Import Macsha detections from file " + box,
                                        "Import detections on Mar 01 Décembre 2026 between "
                                        "08:00:00 and 09:00:00"}));
}

TEST_F(MacshaImportTest, AMergeRecordsEachDetectionOnceWithItsDayAndTellsTheCountOnce) {
    SearchChips(2);
    ASSERT_EQ(Import().Count(), 2u);
    EXPECT_EQ(Import().CountLabel(), "2 consistent detections(s)");
    const std::string incoming = ReadWholeFile(core->IncomingFilePath());
    // The number of count labels is kept so the merge can be shown to add exactly one label,
    // telling the total once.
    const size_t countsBefore = view.counts.size();
    host.sounds.clear();

    MergeNow("31", 1);
    // C0 was read at 08:00:00.12 and C1 one second later. Race day 1 adds 24 hours, giving
    // 32:00:00.12 and 32:00:01.12.
    EXPECT_EQ(Records(), (std::vector<std::string>{"31 C0 32:00:00.12", "31 C1 32:00:01.12"}));
    EXPECT_EQ(view.counts.size(), countsBefore + 1);
    EXPECT_EQ(view.counts.back(), "2 detections recorded");
    EXPECT_EQ(host.sounds, std::vector<ESound>{ESound::Cleared});
    // Imported detections are neither mirrored, shown nor sent.
    EXPECT_EQ(ReadWholeFile(core->IncomingFilePath()), incoming);
    EXPECT_TRUE(view.detectionRows.empty());
    const std::string log = LogText();
    // The log must name the file, the day and window, the count for box 31, the 24-hour shift of
    // race day 1, and the end.
    for (const char* line : {"+++ Import Macsha detections from file ",
                             "+++ Import detections on Dim 13 Décembre 2026 "
                             "between 08:00:00 and 23:00:00",
                             "+++ 2 detections to import for box 31",
                             "+++ 24 hours added to detections", "+++ Import done"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Two detections make no step of a hundred, so progress holds only the begin and the end.
    EXPECT_EQ(progress.steps, (std::vector<std::string>{"Importing Macsha detections: 31", "end"}));
}

TEST_F(MacshaImportTest, ACancelledMergeKeepsWhatItMerged) {
    // With 250 chips a single allowed step leaves exactly the first hundred, C0 to C99. C99 was
    // read 99 s after 08:00:00, which is 08:01:39.12, and race day 0 adds nothing.
    SearchChips(250);
    progress.stepsBeforeCancel = 1;
    MergeNow("31", 0);
    EXPECT_EQ(progress.steps, (std::vector<std::string>{"Importing Macsha detections: 31",
                                                        "100 detections added", "end"}));
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 100u);
    EXPECT_EQ(records.back(), "31 C99 08:01:39.12");
    EXPECT_EQ(core->CountLabel(), "100 detections recorded");

    // The next merge takes those left, each once.
    EXPECT_EQ(Import().Remaining(), 150u);
    progress.stepsBeforeCancel = -1;
    MergeNow("31", 0);
    EXPECT_EQ(core->CountLabel(), "250 detections recorded");
    // Index 100 is the first detection of the second merge: C100 at 100 s, which is 08:01:40.12.
    EXPECT_EQ(Records()[100], "31 C100 08:01:40.12");
    EXPECT_NE(LogText().find("+++ 150 detections to import for box 31"), std::string::npos);
}

// The import list is used once: a second merge, or a merge after a save, of
// the same search records nothing and says why; a new search starts afresh.
TEST_F(MacshaImportTest, AMergeOrASaveUsesTheSearchOnce) {
    SearchChips(3);
    // host.answers queues the operator's reply, which ConfirmMerge takes as a yes.
    host.answers = {true};
    ASSERT_TRUE(Import().ConfirmMerge());
    MergeNow("31", 0);
    ASSERT_EQ(core->Detections().Count(), 3);

    struct Case {
        const char* name;
        std::function<void()> use;
    };
    // The cases share state in order. The first two reuse the search already merged. The third
    // runs a new search, saves it, then merges that same search.
    const Case cases[] = {
        {"merge after merge", [&] { MergeNow("31", 0); }},
        {"save after merge", [&] { SaveNow("31", dir.File("late.kep"), false, 0); }},
        {"merge after save",
         [&] {
             SearchChips(3);
             ASSERT_TRUE(SaveNow("31", dir.File("saved.kep"), false, 0));
             MergeNow("31", 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        host.questions.clear();
        c.use();
        // The total stays at the 3 of the first merge in every case, and one kNothingLeft message
        // explains why.
        EXPECT_EQ(core->Detections().Count(), 3);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, CMacshaImport::kNothingLeft);
        // The dialog's steps say it before any question.
        host.messages.clear();
        EXPECT_FALSE(Import().ConfirmMerge());
        std::string path;
        bool replace = false;
        EXPECT_FALSE(Import().ConfirmSave(dir.File("other"), path, replace));
        EXPECT_TRUE(host.questions.empty());
        // Each of the two confirm calls gives its own message and asks nothing, hence two messages
        // and no questions.
        EXPECT_EQ(host.messages.size(), 2u);
    }
    // The save after a merge was refused before any file was made, while saved.kep holds the three
    // lines of the third case.
    EXPECT_FALSE(std::filesystem::exists(dir.File("late.kep")));
    const std::string saved = ReadWholeFile(dir.File("saved.kep"));
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 3);

    // A new search fills the list again. Merging it on box 32 brings the total to 6.
    SearchChips(3);
    EXPECT_EQ(Import().Remaining(), 3u);
    MergeNow("32", 0);
    EXPECT_EQ(core->Detections().Count(), 6) << "a new search is imported again";
}

// A merge or a save of a large search held the window thread from its first
// detection to its last, in a loop of its own that ran the window's events.
TEST_F(MacshaImportTest, TheWindowThreadRunsOtherTasksBetweenTheStepsOfAMergeOrASave) {
    struct Case {
        const char* name;
        std::function<bool()> start;
    };
    // This Save overload takes no completion callback; the test checks only the steps and the
    // written file.
    const Case cases[] = {
        {"merge", [&] { return Import().Merge("31", 0, progress); }},
        {"save", [&] { return Import().Save("31", dir.File("big.kep"), true, 0, progress); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchChips(5000);
        progress.steps.clear();
        // Starting only records the first step and uses nothing, so all 5000 reads remain.
        ASSERT_TRUE(c.start());
        EXPECT_EQ(progress.steps.size(), 1u) << "the call only begins";
        EXPECT_EQ(Import().Remaining(), 5000u);
        size_t stepsAtOtherTask = 0;
        // This task is posted after the first step. It must find more than the begin step and
        // fewer than 51 steps, so it ran between steps and not after the whole job.
        host.Post([&] { stepsAtOtherTask = progress.steps.size(); });
        host.RunPending();
        // The begin, 50 steps of a hundred detections, the end.
        ASSERT_EQ(progress.steps.size(), 52u);
        EXPECT_GT(stepsAtOtherTask, 1u);
        EXPECT_LT(stepsAtOtherTask, 51u);
        EXPECT_EQ(Import().Remaining(), 0u);
    }
    // Only the merge case records detections, since a save records nothing. The saved file holds
    // one line per read.
    EXPECT_EQ(core->Detections().Count(), 5000);
    const std::string saved = ReadWholeFile(dir.File("big.kep"));
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 5000);
}

// What the import dialog and the console see of a search on the worker.
class CRecordingSearchView final : public CImportSearchView {
public:
    // Log lines and the begin text go to events in arrival order, so their sequence can be
    // checked. Progress texts go to steps, and ended counts SearchEnded calls.
    void SearchLines(const std::vector<std::string>& lines) override {
        events.insert(events.end(), lines.begin(), lines.end());
    }
    void SearchBegan(const std::string& title, const std::string& text) override {
        events.push_back("began " + title + ": " + text);
    }
    void SearchProgress(const std::string& text) override { steps.push_back(text); }
    void SearchEnded() override { ++ended; }

    std::vector<std::string> events;
    std::vector<std::string> steps;
    int ended = 0;
};

TEST_F(MacshaImportTest, ASearchOnTheWorkerTellsItsViewInOrderThenHandsOverItsResultThreaded) {
    // A marker line comes first, then 250 reads all at 08:00:00.000.
    std::string content = "TQark-20261213083000 Half way\n";
    for (int i = 0; i < 250; ++i)
        content += "1;AB;C" + std::to_string(i) + ";2026-12-13;08:00:00.000;0;0;0\n";
    WriteWholeFile(dir.File("box.csv"), content);
    CImportOptions options;
    CMacshaImport::EField failed;
    ASSERT_TRUE(Import().Prepare({dir.File("box.csv"), 20261213, "08:00:00", "09:00:00", false},
                                 sink, options, failed));
    CRecordingSearchView view;
    // StartSearch runs the search on a worker and returns at once. A second start while it runs is
    // refused.
    ASSERT_TRUE(Import().StartSearch(options, view));
    EXPECT_TRUE(Import().IsSearching());
    EXPECT_FALSE(Import().StartSearch(options, view)) << "one search at a time";
    // WaitUntil polls for up to ten seconds and runs posted work each time, since the view is told
    // through the window thread.
    ASSERT_TRUE(WaitUntil([&] { return view.ended > 0; }, std::chrono::seconds(10),
                          [&] { host.RunPending(); }));
    EXPECT_EQ(view.ended, 1);
    EXPECT_FALSE(Import().IsSearching());
    EXPECT_EQ(Import().Count(), 250u);
    ASSERT_GE(view.events.size(), 3u);
    // The expected order is the log line, the begin, the marker's text, and finally the done line.
    EXPECT_EQ(view.events[0], "+++ Importing Macsha detections file " + dir.File("box.csv"));
    EXPECT_EQ(view.events[1], "began Importing Macsha file detections: " + dir.File("box.csv"));
    EXPECT_EQ(view.events[2], "+ Marlow Marker: Half way");
    EXPECT_EQ(view.events.back(), "+++ Parsing Macsha detections file done");
    // At most the search's four steps (lines 100 and 200, 100 and 200
    // detections), fewer when they came while the window thread was busy.
    EXPECT_LE(view.steps.size(), 4u);
    for (const std::string& step : view.steps)
        EXPECT_NE(step.find(" lines parsed - "), std::string::npos) << step;
}

// Stop keeps what was read; a view that goes hears nothing more, and the
// last search stays the import's.
TEST_F(MacshaImportTest, AStoppedSearchKeepsWhatItReadAnAbandonedOneNothingThreaded) {
    // An earlier search of 3 chips leaves the import a result before the big searches start.
    SearchChips(3);
    std::string content;
    // 200000 lines, with chips repeating every 500, make a search long enough to be stopped
    // midway.
    for (int i = 0; i < 200000; ++i)
        content += "1;AB;C" + std::to_string(i % 500) + ";2026-12-13;08:00:00.000;0;0;0\n";
    WriteWholeFile(dir.File("big.csv"), content);
    CImportOptions options;
    CMacshaImport::EField failed;
    ASSERT_TRUE(Import().Prepare({dir.File("big.csv"), 20261213, "08:00:00", "09:00:00", false},
                                 sink, options, failed));
    options.windowMs = 0;

    CRecordingSearchView abandoned;
    ASSERT_TRUE(Import().StartSearch(options, abandoned));
    // Abandoning clears IsSearching at once, so a new search can start straight away.
    Import().AbandonSearch();
    EXPECT_FALSE(Import().IsSearching());
    CRecordingSearchView stopped;
    ASSERT_TRUE(Import().StartSearch(options, stopped));
    // StopSearch asks the running search to end. The wait allows up to twenty seconds for the
    // stopped view to hear its end.
    Import().StopSearch();
    ASSERT_TRUE(WaitUntil([&] { return stopped.ended > 0; }, std::chrono::seconds(20),
                          [&] { host.RunPending(); }));
    // The abandoned view heard nothing, not even its begin.
    EXPECT_EQ(abandoned.ended, 0);
    EXPECT_TRUE(abandoned.events.empty());
    // The stopped search's result replaced the earlier one and holds some reads but not all
    // 200000.
    EXPECT_GT(Import().Count(), 0u);
    EXPECT_LT(Import().Count(), 200000u);
}

TEST_F(MacshaImportTest, OutputNamesEndInKepWhateverTheCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"result", "result.kep"}, {"result.KEP", "result.KEP"},   {"result.Kep", "result.Kep"},
        {" r.kep ", "r.kep"},     {"a.kep.txt", "a.kep.txt.kep"}, {"kep", "kep.kep"},
    };
    // Surrounding spaces are trimmed. A name ending in .kep in any letter case is kept; any other
    // gets ".kep" appended, even after another suffix or when the whole name is "kep".
    for (const auto& [typed, name] : cases) EXPECT_EQ(CMacshaImport::OutputName(typed), name);
}

// A name that gives no file of its own is no output name: "/tmp/x/" would
// write a hidden "/tmp/x/.kep".
TEST_F(MacshaImportTest, EmptyNamesAndFoldersAreRefusedAsNoOutput) {
    SearchChips(1);
    // A folder named folder.kep makes both "out/folder", which gains .kep, and the folder's own
    // name land on a folder.
    std::filesystem::create_directories(dir.File("out/folder.kep"));
    const std::string refused[] = {
        "",
        "  ",
        dir.File("out/"),
        dir.File("out"),
        dir.File("out/."),
        dir.File("out/.."),
        "/",
        dir.File("out/folder"),
        dir.File("out/folder.kep"),
    };
    for (const std::string& typed : refused) {
        SCOPED_TRACE(typed);
        host.messages.clear();
        std::string path;
        bool replace = true;
        // Each name gives no regular file: blank, trailing slash, existing folder, dot entries or
        // root. So ConfirmSave refuses with the same message.
        EXPECT_FALSE(Import().ConfirmSave(typed, path, replace));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "No output file is specified...");
    }
    // No overwrite question was asked for any name, and no hidden ".kep" file was created.
    EXPECT_TRUE(host.questions.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/.kep")));
    EXPECT_FALSE(std::filesystem::exists(dir.File(".kep")));
}

// No path or link leads a save onto a file the program writes itself.
TEST_F(MacshaImportTest, ASaveNeverWritesOntoTheProgramsOwnFiles) {
    const CChrono time(10 * 3600, 0);
    // Two detections put two lines in the incoming file, to be compared after the refused saves.
    core->Detections().Add("12", "31", time, time, false, true);
    core->Detections().Add("13", "31", time, time, false, true);
    const std::string incoming = ReadWholeFile(core->IncomingFilePath());
    ASSERT_EQ(std::count(incoming.begin(), incoming.end(), '\n'), 2);
    SearchChips(2);
    const std::string config = ConfigText();
    // The links target the incoming file, the configuration, a data file that does not exist yet,
    // and the log. Each is reached only through the link's name.
    const std::string links[][2] = {
        {"inc.kep", core->IncomingFilePath()},
        {"ini.kep", dir.File("data/Tarvex.ini")},
        {"ftp.kep", dir.File("data/FtpServers.dat")},
        {"log.kep", dir.File("data/logfiles/Tarvex.log")},
    };
    for (const auto& [name, target] : links) {
        SCOPED_TRACE(name);
        ASSERT_EQ(::symlink(target.c_str(), dir.File(name).c_str()), 0);
        host.messages.clear();
        std::string path;
        bool replace = false;
        // One yes is queued; it stays unused, which proves no question was asked.
        host.answers = {true};
        EXPECT_FALSE(Import().ConfirmSave(dir.File(name), path, replace));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find("which Tarvex writes itself"), std::string::npos);
        EXPECT_EQ(host.answers.size(), 1u) << "no question asked";
        host.answers.clear();
        // The save itself refuses it too.
        EXPECT_FALSE(SaveNow("31", dir.File(name), true, 0));
    }
    EXPECT_EQ(ReadWholeFile(core->IncomingFilePath()), incoming);
    EXPECT_EQ(ConfigText(), config);
    // The link to the missing data file did not cause that file to be created.
    EXPECT_FALSE(std::filesystem::exists(dir.File("data/FtpServers.dat")));
    EXPECT_EQ(Import().Remaining(), 2u) << "nothing was used";
    // The recording goes on into the same file.
    core->Detections().Add("14", "31", time, time, false, true);
    // The next detection is numbered 3 and goes into the unchanged incoming file.
    EXPECT_TRUE(
        ReadWholeFile(core->IncomingFilePath()).ends_with("3\t31\t14\t1\t10:00:00.00\t1\r\n"));
}

TEST_F(MacshaImportTest, SavesReplaceOrAppendAsTheOperatorSaysAndNeverLeaveHalfAFile) {
    SearchChips(2);
    const std::string typed = dir.File("result");
    // Each line holds the number, box, chip, a 1, the time and a 1. Race day 1 adds 24 h, giving
    // 32:00:00.12.
    const std::string expected = "1\t31\tC0\t1\t32:00:00.12\t1\r\n2\t31\tC1\t1\t32:00:01.12\t1\r\n";
    std::string path;
    bool replace = true;
    // A new name gains .kep, and replace is set to false even though it entered as true.
    ASSERT_TRUE(Import().ConfirmSave(typed, path, replace));
    EXPECT_EQ(path, typed + ".kep");
    EXPECT_FALSE(replace);
    EXPECT_TRUE(host.questions.empty()) << "a new file asks nothing";
    ASSERT_TRUE(SaveNow("31", path, replace, 1));
    EXPECT_EQ(ReadWholeFile(path), expected);
    EXPECT_NE(LogText().find("+++ 2 detections to save for box 31"), std::string::npos);
    EXPECT_NE(LogText().find("+++ File saved"), std::string::npos);
    EXPECT_EQ(core->Detections().Count(), 0) << "a save records nothing";

    // The operator keeps the existing file: the lines (of a new search: a save
    // uses those of its search) are appended, numbered anew.
    SearchChips(2);
    // Answering no keeps the file. The new search's lines are appended, numbered again from 1, so
    // the content is expected twice.
    host.answers = {false};
    ASSERT_TRUE(Import().ConfirmSave(typed, path, replace));
    EXPECT_FALSE(replace);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0], "File\n" + path +
                                     "\nalready exists. It will be replaced by this "
                                     "operation.\nAre you sure?");
    ASSERT_TRUE(SaveNow("31", path, replace, 1));
    EXPECT_EQ(ReadWholeFile(path), expected + expected);

    SearchChips(2);
    // Answering yes replaces the file. Box 32 and race day 0 give times of 08:00.
    host.answers = {true};
    ASSERT_TRUE(Import().ConfirmSave(typed, path, replace));
    EXPECT_TRUE(replace);
    ASSERT_TRUE(SaveNow("32", path, replace, 0));
    EXPECT_EQ(ReadWholeFile(path),
              "1\t32\tC0\t1\t08:00:00.12\t1\r\n2\t32\tC1\t1\t08:00:01.12\t1\r\n");

    // A save that cannot be written says so and leaves nothing under the name.
    SearchChips(2);
    host.messages.clear();
    // The folder does not exist, so the save fails, says so once, logs it, and leaves no file
    // under the name.
    const std::string missing = dir.File("missing/result.kep");
    EXPECT_FALSE(SaveNow("31", missing, false, 0));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Error creating file " + missing);
    EXPECT_NE(LogText().find("Error creating file " + missing), std::string::npos);
}

TEST_F(MacshaImportTest, ACancelledSaveWritesTheLinesSavedSoFar) {
    // Two allowed steps of a hundred write 200 lines. The last is C199, read 199 s after 08:00:00,
    // which is 08:03:19.12.
    SearchChips(250);
    progress.stepsBeforeCancel = 2;
    const std::string path = dir.File("part.kep");
    ASSERT_TRUE(SaveNow("31", path, false, 0));
    const std::string saved = ReadWholeFile(path);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 200);
    EXPECT_TRUE(saved.ends_with("200\t31\tC199\t1\t08:03:19.12\t1\r\n"));
}

TEST_F(MacshaImportTest, ChipsMissingFromTheTableSoundTheWarning) {
    // The table gives bib 12 to chip AB-C0. C1 is not in the table, so it keeps its chip text, and
    // the TransferDone sound plays.
    WriteWholeFile(dir.File("data/ChipTable.dtb"), "12 AB-C0\n");
    ASSERT_TRUE(core->ReloadChipTable());
    host.sounds.clear();
    SearchChips(2);
    EXPECT_EQ(host.sounds, std::vector<ESound>{ESound::TransferDone});
    EXPECT_EQ(Import().Detections().Chip(0), "12");
    EXPECT_EQ(Import().Detections().Chip(1), "AB-C1");
}

}  // namespace
