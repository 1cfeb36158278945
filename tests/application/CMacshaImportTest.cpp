// The core's side of the box-file import: the checks before a search, and the
// merge into the live detections or the save to a detection file.
#include "application/CMacshaImport.h"
#include "support/CCoreFixture.h"
#include "support/CRecordingImportSink.h"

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

    CMacshaImport& Import() { return core->Import(); }

    // Searches a box file holding one read of each chip, a second apart from
    // 08:00:00 on 2026-12-13.
    void SearchChips(int count, const std::string& extra = "") {
        std::string content = extra;
        for (int i = 0; i < count; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "1;AB;C%d;2026-12-13;%02d:%02d:%02d.120;0;0;0\n", i,
                          8 + i / 3600, i / 60 % 60, i % 60);
            content += line;
        }
        WriteWholeFile(dir.File("box.csv"), content);
        CImportRequest request{dir.File("box.csv"), 20261213, "08:00:00", "23:00:00", false};
        CImportOptions options;
        CMacshaImport::EField failed;
        ASSERT_TRUE(Import().Prepare(request, sink, options, failed));
        Import().Searched(CMacshaImport::Search(options, sink));
    }

    std::vector<std::string> Records() {
        std::vector<std::string> records;
        core->Detections().Walk([&records](const CKepResult& r) {
            records.push_back(r.detectorId + " " + r.bibOrChip + " " + r.timeText);
        });
        return records;
    }

    CRecordingImportSink sink;
    CRecordingImportSink progress;
};

TEST_F(MacshaImportTest, TheSearchChecksTimesAndFileFirstAndChoosesTheRaceDay) {
    WriteWholeFile(dir.File("box.csv"), "");
    struct SCase {
        std::string file, from, to;
        int32_t day;
        std::string message;
        CMacshaImport::EField field;
        int raceDay = 0;
    };
    const std::string box = dir.File("box.csv");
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
        EXPECT_EQ(ok, c.message.empty()) << c.from << " " << c.to << " " << c.file;
        EXPECT_EQ(failed, c.field) << c.from << " " << c.to;
        if (!ok) {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text, c.message);
            continue;
        }
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(Import().RaceDay(), c.raceDay) << c.day;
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
    const size_t countsBefore = view.counts.size();
    host.sounds.clear();

    Import().Merge("31", 1, progress);
    EXPECT_EQ(Records(), (std::vector<std::string>{"31 C0 32:00:00.12", "31 C1 32:00:01.12"}));
    EXPECT_EQ(view.counts.size(), countsBefore + 1);
    EXPECT_EQ(view.counts.back(), "2 detections recorded");
    EXPECT_EQ(host.sounds, std::vector<ESound>{ESound::Cleared});
    // Imported detections are neither mirrored, shown nor sent.
    EXPECT_EQ(ReadWholeFile(core->IncomingFilePath()), incoming);
    EXPECT_TRUE(view.detectionRows.empty());
    const std::string log = LogText();
    for (const char* line : {"+++ Import Macsha detections from file ",
                             "+++ Import detections on Dim 13 Décembre 2026 "
                             "between 08:00:00 and 23:00:00",
                             "+++ 2 detections to import for box 31",
                             "+++ 24 hours added to detections", "+++ Import done"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(progress.steps, (std::vector<std::string>{"Importing Macsha detections: 31", "end"}));
}

TEST_F(MacshaImportTest, ACancelledMergeKeepsWhatItMerged) {
    SearchChips(250);
    progress.stepsBeforeCancel = 1;
    Import().Merge("31", 0, progress);
    EXPECT_EQ(progress.steps, (std::vector<std::string>{"Importing Macsha detections: 31",
                                                        "100 detections added", "end"}));
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 100u);
    EXPECT_EQ(records.back(), "31 C99 08:01:39.12");
    EXPECT_EQ(core->CountLabel(), "100 detections recorded");

    // The next merge takes those left, each once.
    EXPECT_EQ(Import().Remaining(), 150u);
    progress.stepsBeforeCancel = -1;
    Import().Merge("31", 0, progress);
    EXPECT_EQ(core->CountLabel(), "250 detections recorded");
    EXPECT_EQ(Records()[100], "31 C100 08:01:40.12");
    EXPECT_NE(LogText().find("+++ 150 detections to import for box 31"), std::string::npos);
}

// The import list is used once: a second merge, or a merge after a save, of
// the same search records nothing and says why; a new search starts afresh.
TEST_F(MacshaImportTest, AMergeOrASaveUsesTheSearchOnce) {
    SearchChips(3);
    host.answers = {true};
    ASSERT_TRUE(Import().ConfirmMerge());
    Import().Merge("31", 0, progress);
    ASSERT_EQ(core->Detections().Count(), 3);

    struct Case {
        const char* name;
        std::function<void()> use;
    };
    const Case cases[] = {
        {"merge after merge", [&] { Import().Merge("31", 0, progress); }},
        {"save after merge",
         [&] { Import().Save("31", dir.File("late.kep"), false, 0, progress); }},
        {"merge after save",
         [&] {
             SearchChips(3);
             ASSERT_TRUE(Import().Save("31", dir.File("saved.kep"), false, 0, progress));
             Import().Merge("31", 0, progress);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        host.questions.clear();
        c.use();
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
        EXPECT_EQ(host.messages.size(), 2u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("late.kep")));
    const std::string saved = ReadWholeFile(dir.File("saved.kep"));
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 3);

    SearchChips(3);
    EXPECT_EQ(Import().Remaining(), 3u);
    Import().Merge("32", 0, progress);
    EXPECT_EQ(core->Detections().Count(), 6) << "a new search is imported again";
}

TEST_F(MacshaImportTest, OutputNamesEndInKepWhateverTheCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"result", "result.kep"}, {"result.KEP", "result.KEP"},   {"result.Kep", "result.Kep"},
        {" r.kep ", "r.kep"},     {"a.kep.txt", "a.kep.txt.kep"}, {"kep", "kep.kep"},
    };
    for (const auto& [typed, name] : cases) EXPECT_EQ(CMacshaImport::OutputName(typed), name);
}

// A name that gives no file of its own is no output name: "/tmp/x/" would
// write a hidden "/tmp/x/.kep".
TEST_F(MacshaImportTest, EmptyNamesAndFoldersAreRefusedAsNoOutput) {
    SearchChips(1);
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
        EXPECT_FALSE(Import().ConfirmSave(typed, path, replace));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "No output file is specified...");
    }
    EXPECT_TRUE(host.questions.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/.kep")));
    EXPECT_FALSE(std::filesystem::exists(dir.File(".kep")));
}

// No path or link leads a save onto a file the program writes itself.
TEST_F(MacshaImportTest, ASaveNeverWritesOntoTheProgramsOwnFiles) {
    const CChrono time(10 * 3600, 0);
    core->Detections().Add("12", "31", time, time, false, true);
    core->Detections().Add("13", "31", time, time, false, true);
    const std::string incoming = ReadWholeFile(core->IncomingFilePath());
    ASSERT_EQ(std::count(incoming.begin(), incoming.end(), '\n'), 2);
    SearchChips(2);
    const std::string config = ConfigText();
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
        host.answers = {true};
        EXPECT_FALSE(Import().ConfirmSave(dir.File(name), path, replace));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find("which Tarvex writes itself"), std::string::npos);
        EXPECT_EQ(host.answers.size(), 1u) << "no question asked";
        host.answers.clear();
        // The save itself refuses it too.
        EXPECT_FALSE(Import().Save("31", dir.File(name), true, 0, progress));
    }
    EXPECT_EQ(ReadWholeFile(core->IncomingFilePath()), incoming);
    EXPECT_EQ(ConfigText(), config);
    EXPECT_FALSE(std::filesystem::exists(dir.File("data/FtpServers.dat")));
    EXPECT_EQ(Import().Remaining(), 2u) << "nothing was used";
    // The recording goes on into the same file.
    core->Detections().Add("14", "31", time, time, false, true);
    EXPECT_TRUE(
        ReadWholeFile(core->IncomingFilePath()).ends_with("3\t31\t14\t1\t10:00:00.00\t1\r\n"));
}

TEST_F(MacshaImportTest, SavesReplaceOrAppendAsTheOperatorSaysAndNeverLeaveHalfAFile) {
    SearchChips(2);
    const std::string typed = dir.File("result");
    const std::string expected = "1\t31\tC0\t1\t32:00:00.12\t1\r\n2\t31\tC1\t1\t32:00:01.12\t1\r\n";
    std::string path;
    bool replace = true;
    ASSERT_TRUE(Import().ConfirmSave(typed, path, replace));
    EXPECT_EQ(path, typed + ".kep");
    EXPECT_FALSE(replace);
    EXPECT_TRUE(host.questions.empty()) << "a new file asks nothing";
    ASSERT_TRUE(Import().Save("31", path, replace, 1, progress));
    EXPECT_EQ(ReadWholeFile(path), expected);
    EXPECT_NE(LogText().find("+++ 2 detections to save for box 31"), std::string::npos);
    EXPECT_NE(LogText().find("+++ File saved"), std::string::npos);
    EXPECT_EQ(core->Detections().Count(), 0) << "a save records nothing";

    // The operator keeps the existing file: the lines (of a new search: a save
    // uses those of its search) are appended, numbered anew.
    SearchChips(2);
    host.answers = {false};
    ASSERT_TRUE(Import().ConfirmSave(typed, path, replace));
    EXPECT_FALSE(replace);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0], "File\n" + path +
                                     "\nalready exists. It will be replaced by this "
                                     "operation.\nAre you sure?");
    ASSERT_TRUE(Import().Save("31", path, replace, 1, progress));
    EXPECT_EQ(ReadWholeFile(path), expected + expected);

    SearchChips(2);
    host.answers = {true};
    ASSERT_TRUE(Import().ConfirmSave(typed, path, replace));
    EXPECT_TRUE(replace);
    ASSERT_TRUE(Import().Save("32", path, replace, 0, progress));
    EXPECT_EQ(ReadWholeFile(path),
              "1\t32\tC0\t1\t08:00:00.12\t1\r\n2\t32\tC1\t1\t08:00:01.12\t1\r\n");

    // A save that cannot be written says so and leaves nothing under the name.
    SearchChips(2);
    host.messages.clear();
    const std::string missing = dir.File("missing/result.kep");
    EXPECT_FALSE(Import().Save("31", missing, false, 0, progress));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Error creating file " + missing);
    EXPECT_NE(LogText().find("Error creating file " + missing), std::string::npos);
}

TEST_F(MacshaImportTest, ACancelledSaveWritesTheLinesSavedSoFar) {
    SearchChips(250);
    progress.stepsBeforeCancel = 2;
    const std::string path = dir.File("part.kep");
    ASSERT_TRUE(Import().Save("31", path, false, 0, progress));
    const std::string saved = ReadWholeFile(path);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 200);
    EXPECT_TRUE(saved.ends_with("200\t31\tC199\t1\t08:03:19.12\t1\r\n"));
}

TEST_F(MacshaImportTest, ChipsMissingFromTheTableSoundTheWarning) {
    WriteWholeFile(dir.File("data/ChipTable.dtb"), "12 AB-C0\n");
    ASSERT_TRUE(core->ReloadChipTable());
    host.sounds.clear();
    SearchChips(2);
    EXPECT_EQ(host.sounds, std::vector<ESound>{ESound::TransferDone});
    EXPECT_EQ(Import().Detections().Chip(0), "12");
    EXPECT_EQ(Import().Detections().Chip(1), "AB-C1");
}

}  // namespace
