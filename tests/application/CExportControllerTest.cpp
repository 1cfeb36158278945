// The export of the main window: the dialog's rules, the run and the
// background export on the window's timer.
#include "application/CExportForm.h"
#include "application/CExportSettings.h"
#include "base/CProfile.h"
#include "support/CCoreFixture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each test starts and opens the core, then points ExportPath at the temporary folder's "out", so
// background exports write there unless a test moves the path; the helpers write profile keys,
// feed detections and pump the host's window thread.
class CExportControllerTest : public CCoreFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start());
        OpenCore();
        // A failed write inside Set returns only from Set, not from SetUp, so the test still runs
        // and reports the failed assertion.
        Set("ExportPath", dir.File("out"));
    }
    // Keys go to the export section by default; the background switch and period live in
    // kBackgroundSection and must name it.
    static void Set(const char* key, const std::string& value,
                    const char* section = CExportSettings::kSection) {
        ASSERT_TRUE(CProfile::WriteText(section, key, value));
    }
    // The time is parsed as a time of day with hundredths; if parsing fails, the assertion returns
    // before anything is added, so no zero time is recorded.
    void Record(const char* bib, const char* time, const char* detector = "31") {
        CChrono raceTime;
        ASSERT_TRUE(raceTime.ParseHundredths(time));
        core->Detections().Add(bib, detector, CChrono(), raceTime, false, false);
    }
    // Bib 12 passes detector 31 three times 20 seconds apart, and bibs 10 and 9 pass once each at
    // 10:05. The tests expect one file for detector 31 with a 30 second gap and three files
    // (export-31-1.kep to export-31-3.kep) with a 15 second gap.
    void RecordRace() {
        for (const char* time : {"10:00:00.00", "10:00:20.00", "10:00:40.00"}) Record("12", time);
        Record("10", "10:05:00.00");
        Record("9", "10:05:00.00");
    }
    // How many log entries hold `text`.
    int LogCount(const std::string& text) const {
        int count = 0;
        const std::string log = LogText();
        // Searching again from at + 1 rather than past the whole match also counts overlapping
        // occurrences; the count is of occurrences in the whole log text.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    // Lets the window thread run until no export runs or waits, and its
    // outcome was handled.
    void WaitForExports() {
        // While polling, the third callable runs the host's pending work, so timer ticks and each
        // run's outcome handler run on this thread as they would on the window's; the limit is 10
        // seconds.
        EXPECT_TRUE(WaitUntil([this] { return !core->Export().IsBackgroundRunning(); },
                              std::chrono::seconds(10), [this] { host.RunPending(); }));
        // One more pass handles an outcome posted after the last poll already saw no export
        // running.
        host.RunPending();
    }
    // Only the texts are kept, so expected message lists compare without the icons.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& message : host.messages) texts.push_back(message.text);
        return texts;
    }
};

TEST_F(CExportControllerTest, RowsAppearOnlyWithFilterAndFollowTheType) {
    RecordRace();
    CExportForm form(core->Export());
    form.Open();
    EXPECT_EQ(form.RowCount(), 0);
    EXPECT_EQ(form.DataLabel(), "aucune");
    EXPECT_FALSE(form.ExportNow()) << "nothing happens while the list is empty";

    // With passages 20 seconds apart, a 30 second gap keeps bib 12's passages together, and the
    // label reports a single file.
    form.fields.gap = "00:00:30";
    ASSERT_TRUE(form.Filter());
    ASSERT_EQ(form.RowCount(), 1);
    using Row = std::array<std::string, CExportForm::kColumns>;
    EXPECT_EQ(form.RowTexts(0), (Row{"31", "1", "3", "10:00:00.00", "12", "00:00:00.00"}));
    EXPECT_EQ(form.DataLabel(), "1 fichier de détection - Heures de détections");

    // The new gap stays in the field until SetType recomputes the rows below, where the row and
    // the label report three files.
    form.fields.gap = "00:00:15";
    // The expected stored handicap, 09:45:00.00, is the row's first time 10:00:00.00 less the
    // 00:15:00.00 entered.
    CHandicapAdjustment adjustment = form.Adjustment(0);
    ASSERT_TRUE(adjustment.Apply("00:15:00.00"));
    form.SetHandicap(0, adjustment.handicap);
    EXPECT_EQ(CProfile::ReadText(CExportSettings::kSection, "Handicap-31", ""), "09:45:00.00");
    ASSERT_TRUE(form.SetType(CExportOptions::LogicaTimes));
    EXPECT_EQ(form.RowTexts(0), (Row{"31", "3", "5", "1500", "12", "09:45:00.00"}));
    EXPECT_EQ(form.DataLabel(), "3 fichiers de détections - Temps format LOGICA");
    // The handicap shows for a selection of row 0; an empty selection shows "..." instead of a
    // time.
    EXPECT_EQ(form.HandicapText({0}), "09:45:00.00");
    EXPECT_EQ(form.HandicapText({}), "...");

    // The scripted answers decline the first confirmation, so that reset returns false and changes
    // nothing. The second is accepted and writes zero to both the row and the profile.
    host.answers = {false, true};
    EXPECT_FALSE(form.ResetHandicap(0));
    EXPECT_TRUE(form.ResetHandicap(0));
    EXPECT_EQ(form.RowTexts(0)[5], "00:00:00.00");
    EXPECT_EQ(CProfile::ReadText(CExportSettings::kSection, "Handicap-31", ""), "00:00:00.00");

    // An invalid gap says so and keeps the rows.
    for (const char* gap :
         {"00:30", "-00:00:30", "00:00:-1", "99:99:99", "00:60:00", "00:00:30garbage"}) {
        // Messages are cleared for each gap, so exactly one message is expected per rejected
        // value.
        host.messages.clear();
        form.fields.gap = gap;
        // These values cover a short form, a negative sign, a negative field, out-of-range fields
        // and trailing text. The row from the last good filter stays.
        EXPECT_FALSE(form.Filter()) << gap;
        EXPECT_EQ(form.RowCount(), 1);
        EXPECT_EQ(Messages(), std::vector<std::string>{CExportForm::kInvalidGap}) << gap;
    }
}

TEST_F(CExportControllerTest, ExportNowChecksInOrderThenExportsAndTells) {
    RecordRace();
    CExportForm form(core->Export());
    form.Open();
    form.fields.gap = "00:00:15";
    ASSERT_TRUE(form.Filter());
    struct Case {
        const char* gap;
        const char* name;
        const char* folder;
        bool ftp;
        const char* message;
    };
    // The checks run in a fixed order: gap, then blank name, then plain name, then blank folder,
    // then FTP settings. The first case fails every field but reports only the gap. The blank-name
    // case also has a blank folder, yet the name is reported first.
    const Case cases[] = {
        {"x", " ", "", true, CExportForm::kInvalidGap},
        {"00:00:15garbage", "export", "/tmp", false, CExportForm::kInvalidGap},
        {"-00:00:15", "export", "/tmp", false, CExportForm::kInvalidGap},
        {"00:00:15", " \t", "", true, CExportForm::kNameMandatory},
        // The generic name is one plain part of a file name.
        {"00:00:15", "../../../tmp/x/esc", "/tmp", false, CExportForm::kNameNotPlain},
        {"00:00:15", "a\\b", "/tmp", false, CExportForm::kNameNotPlain},
        {"00:00:15", "..", "/tmp", false, CExportForm::kNameNotPlain},
        {"00:00:15", "a\x1b[2Jb", "/tmp", false, CExportForm::kNameNotPlain},
        {"00:00:15", "export", "  ", true, CExportForm::kFolderMandatory},
        {"00:00:15", "export", "/tmp", true, CExportForm::kNoFtpSettings},
    };
    for (const Case& c : cases) {
        form.fields.gap = c.gap;
        form.fields.genericName = c.name;
        form.fields.folder = c.folder;
        form.fields.ftp = c.ftp;
        EXPECT_FALSE(form.ExportNow());
        // Messages accumulate over the cases, so back() is the one this case produced.
        EXPECT_EQ(Messages().back(), c.message);
    }
    form.fields.gap = "00:00:15";
    // The padded name and folder are trimmed. The created files appear as out/export-31-N.kep with
    // no spaces.
    form.fields.genericName = " export ";
    form.fields.folder = " " + dir.File("out") + " ";
    // The servers are shown joined by ", " and stored in FtpServersList joined by a backslash.
    form.SetServers({"Club", "Results"});
    EXPECT_EQ(form.ServersText(), "Club, Results");
    EXPECT_EQ(form.FtpToolTip(), "Transfer to Club, Results");
    EXPECT_EQ(CProfile::ReadText(CExportSettings::kSection, "FtpServersList", ""), "Club\\Results");
    // ExportNow returns once the run is queued, and the summary message appears only after
    // WaitForExports has handled the outcome.
    ASSERT_TRUE(form.ExportNow());
    WaitForExports();
    const std::string out = dir.File("out");
    // All three files are listed before the FTP launch error, so a failing transfer does not hide
    // the files already written.
    EXPECT_EQ(Messages().back(),
              "Export de données terminé.\n\nLes fichiers suivants ont été créés :\n  " + out +
                  "/export-31-1.kep  \n  " + out + "/export-31-2.kep  \n  " + out +
                  "/export-31-3.kep  \n\nErreur de lancement transfert FTP : No FTP server "
                  "defined...");
    EXPECT_TRUE(fs::exists(out + "/export-31-3.kep"));
}

TEST_F(CExportControllerTest, FermerStoresTheFieldsAndAPeriodBelowOneAsTwo) {
    CExportForm form(core->Export());
    form.Open();
    // With nothing stored yet, the form opens with the name "export", a period of 2 and no FTP
    // server.
    EXPECT_EQ(form.fields.genericName, "export");
    EXPECT_EQ(form.fields.period, "2");
    EXPECT_EQ(form.ServersText(), " <No FTP server>");
    EXPECT_EQ(form.FtpToolTip(), "No FTP settings defined!");
    for (const char* period : {"0", "x", "7"}) {
        // The fields in order are gap, folder, generic name, period, three switches and display
        // type. They are checked below against delta, exportPath, genericFilename, periodMinutes,
        // the three stored switches and displayType.
        form.fields = {"00:00:20", "/r", "gen", period, true, true, true, 2};
        form.StoreOnClose();
        const CExportSettings stored = CExportSettings::Load("");
        // A period of "0" or "x" is stored as 2, while "7" is kept.
        EXPECT_EQ(stored.periodMinutes, period == std::string("7") ? 7 : 2) << period;
        EXPECT_EQ(stored.delta, "00:00:20");
        EXPECT_EQ(stored.exportPath, "/r");
        EXPECT_EQ(stored.genericFilename, "gen");
        EXPECT_TRUE(stored.backgroundExport && stored.zip && stored.ftpExport);
        EXPECT_EQ(stored.displayType, 2);
    }
}

// The export's worker thread copies the list and writes while the test's
// thread plays the window.
using CExportBackgroundThreadedTest = CExportControllerTest;

TEST_F(CExportBackgroundThreadedTest, BackgroundExportWaitsOnePeriodAndShowsNothing) {
    RecordRace();
    Set("Delta", "00:00:15");
    Set("BExport", "1", CExportSettings::kBackgroundSection);
    Set("ExportPeriodMinutes", "0", CExportSettings::kBackgroundSection);
    const std::string first = dir.File("out/export-31-1.kep");

    // Because the clock starts on this first tick, the next advance brings the elapsed time to
    // exactly 120 seconds.
    host.Advance(1000);  // the first tick only starts the clock
    host.Advance(120 * 1000);
    WaitForExports();
    // Reaching 120 seconds is not enough; the period must be exceeded.
    EXPECT_FALSE(fs::exists(first));

    host.Advance(1000);  // past the two minutes that a period of 0 stands for
    WaitForExports();
    EXPECT_TRUE(fs::exists(dir.File("out/export-31-3.kep")));
    // A background export that succeeds shows no message.
    EXPECT_TRUE(host.messages.empty());

    // A stop condition writes nothing and shows nothing; the log says it
    // once, however many periods it lasts, and once that it runs again.
    fs::remove_all(dir.File("out"));
    // An empty Delta is not a valid time, which stops the background export without writing
    // anything.
    Set("Delta", "");
    for (int period = 0; period < 3; ++period) {
        // Each advance of 121 seconds is longer than the two-minute period, so every pass is due
        // to run.
        host.Advance(121 * 1000);
        WaitForExports();
    }
    EXPECT_FALSE(fs::exists(dir.File("out")));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(LogCount("### Background export cannot run: the minimum gap (Delta) \"\" is not "
                       "a valid time"),
              1);
    Set("Delta", "00:00:15");
    host.Advance(121 * 1000);
    WaitForExports();
    EXPECT_TRUE(fs::exists(dir.File("out/export-31-3.kep")));
    // After Delta is valid again, one "runs again" line is logged, and the earlier stop line is
    // still the only one.
    EXPECT_EQ(LogCount("+ Background export runs again"), 1);
    EXPECT_EQ(LogCount("Background export cannot run"), 1);
}

TEST_F(CExportBackgroundThreadedTest, ABackgroundFailureIsLoggedWhenItFirstHappens) {
    RecordRace();
    Set("Delta", "00:00:30");
    Set("BExport", "1", CExportSettings::kBackgroundSection);
    Set("ExportPeriodMinutes", "1", CExportSettings::kBackgroundSection);
    // A plain file where the export folder should be.
    WriteWholeFile(dir.File("out"), "in the way");
    host.Advance(1000);
    for (int period = 0; period < 3; ++period) {
        // Each 61-second advance exceeds the one-minute period, giving three failing runs.
        host.Advance(61 * 1000);
        WaitForExports();
    }
    EXPECT_EQ(LogCount("### Export des lignes de détections : cannot create the folder " +
                       dir.File("out")),
              1);
    // Background failures neither show a message nor play a sound; they are only logged.
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.sounds.empty());

    // Switched off and on again, it keeps its last time: no new wait of a
    // whole period after switching on.
    fs::remove(dir.File("out"));
    Set("BExport", "0", CExportSettings::kBackgroundSection);
    host.Advance(30 * 1000);
    Set("BExport", "1", CExportSettings::kBackgroundSection);
    // The 30 seconds while off plus these 31 seconds make 61 since the last run. This is over one
    // minute, so the run happens at once.
    host.Advance(31 * 1000);
    WaitForExports();
    EXPECT_TRUE(fs::exists(dir.File("out/export-31-1.kep")));
}

// Each run's outcome travels with it. A run that ended before the window
// thread took its outcome keeps it when the next run starts (its failure was
// dropped, unlogged, when the next run reset a shared outcome), and an export
// on demand queues behind the background one instead of waiting for it on the
// window thread.
TEST_F(CExportBackgroundThreadedTest, EachRunKeepsItsOutcomeAndTheDialogNeverWaits) {
    RecordRace();
    Set("Delta", "00:00:15");
    // A plain file where the first run's folder should be.
    WriteWholeFile(dir.File("out"), "in the way");
    core->Export().RunBackgroundExport();
    // The wait does not pump the host, so the first run's outcome is still queued, unhandled, when
    // the second run starts.
    ASSERT_TRUE(WaitUntil([this] { return !core->Export().IsBackgroundRunning(); }));
    // The second run writes to "second", so its success can be told apart from the first run's
    // failure.
    Set("ExportPath", dir.File("second"));
    core->Export().RunBackgroundExport();

    CExportForm form(core->Export());
    form.Open();
    ASSERT_TRUE(form.Filter());
    form.fields.folder = dir.File("third");
    ASSERT_TRUE(form.ExportNow());
    // No message yet shows that the export on demand did not run and report on this thread inside
    // ExportNow.
    EXPECT_TRUE(host.messages.empty()) << "the window thread ran the export itself";

    WaitForExports();
    EXPECT_EQ(LogCount("### Export des lignes de détections : cannot create the folder " +
                       dir.File("out")),
              1);
    EXPECT_TRUE(fs::exists(dir.File("second/export-31-3.kep")));
    // Only the export on demand reports in a message box; both background runs show nothing.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(dir.File("third/export-31-3.kep")), std::string::npos)
        << Messages()[0];
}

// The nice value of this process's thread named `name`, or -100 when none
// is.
int ThreadNice(const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        // A thread's comm file holds its name followed by a newline, which is removed before
        // comparing.
        std::string comm = ReadWholeFile((task.path() / "comm").string());
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm != name) continue;
        // The fields after the command's closing parenthesis start with the
        // third, the state; the nice value is the nineteenth.
        const std::string stat = ReadWholeFile((task.path() / "stat").string());
        // The last ')' is searched for because the name inside the parentheses may itself contain
        // spaces or ')'.
        std::istringstream fields(stat.substr(stat.rfind(')') + 1));
        std::string field;
        for (int number = 3; number <= 19 && fields >> field; ++number)
            if (number == 19) return std::stoi(field);
    }
    // Nice values range from -20 to 19, so -100 cannot be mistaken for a real one.
    return -100;
}

// A thread cannot raise its priority again without privilege: an export on
// demand written on the thread a background export had lowered ran behind
// the boxes from then on.
TEST_F(CExportBackgroundThreadedTest, AnExportOnDemandKeepsTheNormalPriorityAfterABackgroundOne) {
    RecordRace();
    Set("Delta", "00:00:15");
    core->Export().RunBackgroundExport();
    WaitForExports();
    ASSERT_TRUE(fs::exists(dir.File("out/export-31-3.kep")));

    CExportForm form(core->Export());
    form.Open();
    ASSERT_TRUE(form.Filter());
    form.fields.folder = dir.File("now");
    ASSERT_TRUE(form.ExportNow());
    WaitForExports();
    ASSERT_TRUE(fs::exists(dir.File("now/export-31-3.kep")));

    // getpriority can legitimately return -1, so errno is cleared first and checked afterwards to
    // detect failure.
    errno = 0;
    const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    ASSERT_EQ(errno, 0);
    EXPECT_EQ(ThreadNice("export"), normal) << "the export on demand's thread was lowered";
    // The background thread is expected at nice 10, or at the test's own nice value if that is
    // higher, because an unprivileged thread cannot lower its nice value back.
    EXPECT_EQ(ThreadNice("export-bg"), std::max(normal, 10))
        << "the background export's writing is not behind";
}

TEST_F(CExportControllerTest, AnExportThatWroteNothingSaysItFailedWithTheErrorSound) {
    RecordRace();
    CExportForm form(core->Export());
    form.Open();
    form.fields.gap = "00:00:15";
    ASSERT_TRUE(form.Filter());
    struct Case {
        std::string folder;
        std::string genericName;
        std::string reason;
    };
    WriteWholeFile(dir.File("plain"), "a file, not a folder");
    // A plain file and a path under /proc cannot become folders. A name of 300 characters exceeds
    // the file system's limit on a file name, so that write fails.
    const Case cases[] = {
        {dir.File("plain"), "export", "cannot create the folder " + dir.File("plain")},
        {"/proc/x", "export", "cannot create the folder /proc/x"},
        {dir.File("out"), std::string(300, 'n'), "cannot write " + dir.File("out/") + "nnn"},
    };
    for (const Case& c : cases) {
        // Messages and sounds are cleared each time, so each case sees only its own single message
        // and sound.
        host.messages.clear();
        host.sounds.clear();
        form.fields.folder = c.folder;
        form.fields.genericName = c.genericName;
        ASSERT_TRUE(form.ExportNow());
        WaitForExports();
        ASSERT_EQ(host.messages.size(), 1u) << c.folder;
        const std::string& text = host.messages[0].text;
        // rfind at position 0 tests for a prefix, so the system's error text after the reason is
        // not compared.
        EXPECT_EQ(text.rfind("Export failed: no file was written.\n  " + c.reason, 0), 0u) << text;
        EXPECT_EQ(text.find("ont été créés"), std::string::npos) << text;
        EXPECT_EQ(host.messages[0].icon, CHost::EIcon::Exclamation);
        EXPECT_EQ(host.sounds, std::vector<ESound>{ESound::TransferDone});
    }
}

TEST_F(CExportControllerTest, SomeFilesWrittenListsThemThenWhatFailedAndQueuesNoMissingFile) {
    RecordRace();
    // A folder in the way of the second file.
    fs::create_directories(dir.File("out/export-31-2.kep/held"));
    CExportForm form(core->Export());
    form.Open();
    form.fields.gap = "00:00:15";
    form.fields.ftp = true;
    form.SetServers({"Club"});
    ASSERT_TRUE(form.Filter());
    ASSERT_TRUE(form.ExportNow());
    WaitForExports();
    const std::string out = dir.File("out");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Export de données terminé.\n\nLes fichiers suivants ont été créés :\n  " + out +
                  "/export-31-1.kep  \n  " + out +
                  "/export-31-3.kep  \n\nNot written:\n  cannot "
                  "write " +
                  out +
                  "/export-31-2.kep: Is a directory\n\nErreur de lancement "
                  "transfert FTP : No FTP server defined...");
    EXPECT_EQ(host.sounds, std::vector<ESound>{ESound::TransferDone});
    // The failure is also logged once.
    EXPECT_EQ(LogCount("### Export des lignes de détections : cannot write " + out +
                       "/export-31-2.kep: Is a directory"),
              1);
}

// The installed package's program lives in /usr/bin.
class CExportDefaultFolderTest : public CCoreFixture {
protected:
    // Only the program folder changes; the other start options stay the fixture's defaults.
    CStartOptions Options() const override {
        CStartOptions options = CCoreFixture::Options();
        options.programFolder = "/usr/bin";
        return options;
    }
};

TEST_F(CExportDefaultFolderTest, ASystemProgramFolderSendsTheFilesToTheDocumentsFolder) {
    ASSERT_TRUE(Start());
    OpenCore();
    CExportForm form(core->Export());
    form.Open();
    EXPECT_EQ(form.fields.folder, dir.File("Documents"));

    struct Case {
        std::string program;
        std::string expected;
    };
    const std::string documents = dir.File("Documents");
    // The cases expect the system folders, the empty path and dir.File("missing") to fall back to
    // documents, while dir.File("program") is kept as it is.
    const Case cases[] = {
        {"/usr/bin", documents},          {"/usr", documents},
        {"/usr/local/bin", documents},    {dir.File("program"), dir.File("program")},
        {dir.File("missing"), documents}, {"", documents},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CExportSettings::DefaultExportFolder(c.program, documents), c.expected)
            << c.program;
}

TEST_F(CExportControllerTest, TheMenuEntryAsksTheHostToOpenTheDialog) {
    int opened = 0;
    // With no opener set, the menu call does nothing, so only the call after SetDialogOpener is
    // counted.
    core->OpenExportDialog();
    core->Export().SetDialogOpener([&opened] { ++opened; });
    core->OpenExportDialog();
    EXPECT_EQ(opened, 1);
}

}  // namespace
