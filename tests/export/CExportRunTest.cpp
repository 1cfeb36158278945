// The export run on real files in a temporary folder: names, contents, the
// archive read back with minizip, the upload launch and the failures.
#include "export/CExportClock.h"
#include "export/CExportRun.h"
#include "export/CExportUploads.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unzip.h>

#include <csignal>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A text that does not parse fails the calling test but still returns a default CChrono, so the
// test goes on.
CChrono Time(const char* text) {
    CChrono time;
    EXPECT_TRUE(time.ParseHundredths(text)) << text;
    return time;
}

// Bib 12 at 10:00:00, 10:00:20 and 10:00:40, bibs 10 and 9 at 10:05:00, all
// on detector 31; bib 5 once on detector 4.
CWorkList RaceWork() {
    // Six reads on two detectors, added in time order and closed with Finish before the list is
    // returned.
    CWorkList work;
    for (const char* time : {"10:00:00.00", "10:00:20.00", "10:00:40.00"})
        work.Add("12", time, "31");
    work.Add("10", "10:05:00.00", "31");
    work.Add("9", "10:05:00.00", "31");
    work.Add("5", "10:15:30.25", "4");
    work.Finish();
    return work;
}

// Keeps only the last path component, so expected names need no temporary folder in them.
std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& path : paths) names.push_back(fs::path(path).filename().string());
    return names;
}

// Sorted so comparisons do not depend on the order in which the directory is listed.
std::vector<std::string> FolderContent(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh temporary folder; exports go into its "race" subfolder under the generic
// name "export".
class CExportRunTest : public ::testing::Test {
protected:
    CExportOptions Options(const char* gap, int type = CExportOptions::DetectionTimes) {
        CExportOptions options;
        options.gap = Time(gap);
        options.type = type;
        options.folder = dir.File("race");
        options.genericName = "export";
        return options;
    }
    // Only detector 4 gets a handicap, one minute, so that time shifts show in its file alone:
    // 10:15:30.25 becomes 10:14:30.25 in passage times.
    static CChrono Handicap(const std::string& detector) {
        return detector == "4" ? Time("00:01:00.00") : CChrono();
    }

    CTempDir dir;
};

// With a 15 s gap, bib 12's reads 20 s apart are three passages, giving three files for detector
// 31; with 30 s they merge into one. Files are named generic-detector-pass, with "31" ahead of "4"
// by bytes; the Logica form ends in "-ljk.txt" and opens with two header lines.
TEST_F(CExportRunTest, WritesOneFilePerDetectorAndPassInDetectorOrder) {
    struct Case {
        int type;
        const char* gap;
        std::vector<std::string> names;
        const char* detector4File;
    };
    const Case cases[] = {
        {CExportOptions::DetectionTimes,
         "00:00:15",
         {"export-31-1.kep", "export-31-2.kep", "export-31-3.kep", "export-4-1.kep"},
         "1\t4\t5\t1\t10:15:30.25\t1\r\n"},
        {CExportOptions::PassageTimes,
         "00:00:30",
         {"export-31-1.kep", "export-4-1.kep"},
         "1\t4\t5\t1\t10:14:30.25\t1\r\n"},
        {CExportOptions::LogicaTimes,
         "00:00:30",
         {"export-31-1-ljk.txt", "export-4-1-ljk.txt"},
         "dossard\ttemps\tcommentaire\r\ndossard\tperformancen\tcommentaire\r\n5\t101431\t\r\n"},
    };
    for (const Case& c : cases) {
        // Clears the previous case's output, so the names listed come from this run alone.
        fs::remove_all(dir.File("race"));
        const CExportProduct product =
            ExportRun::Produce(RaceWork(), Options(c.gap, c.type), Handicap);
        EXPECT_TRUE(product.failures.empty());
        EXPECT_EQ(Names(product.files), c.names);
        // The last file is detector 4's, since "4" sorts after "31".
        EXPECT_EQ(ReadWholeFile(product.files.back()), c.detector4File);
    }
    // File 1 of detector 31 with the 15 s gap: every runner's first passage.
    fs::remove_all(dir.File("race"));
    const CExportProduct product = ExportRun::Produce(RaceWork(), Options("00:00:15"), Handicap);
    // File 1 holds each runner's first passage in time order; bibs 10 and 9 tie at 10:05:00 and
    // "10" goes first by bytes. File 3 holds bib 12's third passage alone, numbered 1 again.
    EXPECT_EQ(ReadWholeFile(product.files[0]),
              "1\t31\t12\t1\t10:00:00.00\t1\r\n2\t31\t10\t1\t10:05:00.00\t1\r\n"
              "3\t31\t9\t1\t10:05:00.00\t1\r\n");
    EXPECT_EQ(ReadWholeFile(product.files[2]), "1\t31\t12\t1\t10:00:40.00\t1\r\n");
}

TEST_F(CExportRunTest, NothingRecordedLeavesNoTrace) {
    // An empty list writes nothing and does not even create the export folder.
    const CExportProduct product = ExportRun::Produce(CWorkList(), Options("00:00:30"), Handicap);
    EXPECT_TRUE(product.files.empty());
    EXPECT_FALSE(fs::exists(dir.File("race")));
}

// With zip set, the files are staged in a folder named after the generic name and packed into
// generic.zip beside it. Only the archive is listed, and a file the operator left in that folder
// stays and is not packed.
TEST_F(CExportRunTest, ZipHoldsTheFilesUnderTheirNamesAndOnlyTheExportsFilesGo) {
    CExportOptions options = Options("00:00:15");
    options.zip = true;
    // A file of the operator's in the folder the export packs in.
    fs::create_directories(dir.File("race/export"));
    WriteWholeFile(dir.File("race/export/notes.txt"), "mine");
    const CExportProduct product = ExportRun::Produce(RaceWork(), options, Handicap);
    EXPECT_EQ(product.files, std::vector<std::string>{dir.File("race/export.zip")});
    EXPECT_EQ(FolderContent(dir.File("race/export")), std::vector<std::string>{"notes.txt"});

    unzFile zip = unzOpen64(dir.File("race/export.zip").c_str());
    ASSERT_NE(zip, nullptr);
    std::vector<std::string> members;
    std::string first;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[256];
        unz_file_info64 info{};
        ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0),
                  UNZ_OK);
        // Every member is deflated and carries a real modification date rather than an unset one.
        EXPECT_EQ(info.compression_method, static_cast<uLong>(Z_DEFLATED));
        EXPECT_GE(info.tmu_date.tm_year, 2020u);
        members.push_back(name);
        // Only the first member is read back; its three lines fit well within the 512-byte buffer.
        if (members.size() == 1) {
            ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
            char buffer[512];
            const int got = unzReadCurrentFile(zip, buffer, sizeof buffer);
            ASSERT_GT(got, 0);
            first.assign(buffer, static_cast<size_t>(got));
            unzCloseCurrentFile(zip);
        }
    }
    unzClose(zip);
    // The members appear under their plain names, in the same order as unzipped files would.
    EXPECT_EQ(members, (std::vector<std::string>{"export-31-1.kep", "export-31-2.kep",
                                                 "export-31-3.kep", "export-4-1.kep"}));
    EXPECT_EQ(first,
              "1\t31\t12\t1\t10:00:00.00\t1\r\n2\t31\t10\t1\t10:05:00.00\t1\r\n"
              "3\t31\t9\t1\t10:05:00.00\t1\r\n");

    // With the folder empty, it goes with the files.
    fs::remove(dir.File("race/export/notes.txt"));
    ExportRun::Produce(RaceWork(), options, Handicap);
    EXPECT_FALSE(fs::exists(dir.File("race/export")));
    EXPECT_EQ(FolderContent(dir.File("race")), std::vector<std::string>{"export.zip"});
}

TEST_F(CExportRunTest, OnlyFilesWrittenAreListedAndFailuresSayWhichAndWhy) {
    // A plain file where the folder should be: nothing can be created, and
    // nothing is announced as created.
    WriteWholeFile(dir.File("race"), "in the way");
    CExportProduct product = ExportRun::Produce(RaceWork(), Options("00:00:30"), Handicap);
    EXPECT_TRUE(product.files.empty());
    ASSERT_EQ(product.failures.size(), 1u);
    EXPECT_EQ(product.failures[0], "cannot create the folder " + dir.File("race") +
                                       ": Not a directory (2 files not written)");
    fs::remove(dir.File("race"));

    // A disk that fills up: files past the limit fail whole, no temporary
    // file stays, the smaller file is complete and alone listed.
    fs::create_directories(dir.File("race"));
    // SIGXFSZ is ignored so that passing RLIMIT_FSIZE makes the write fail with an error instead
    // of ending the process. The 40-byte limit lets detector 4's 23-byte file through but not
    // detector 31's three lines.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 40;
    setrlimit(RLIMIT_FSIZE, &small);
    product = ExportRun::Produce(RaceWork(), Options("00:00:30"), Handicap);
    // The limit and signal action are restored before any assertion, so a failing ASSERT cannot
    // leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(product.files, std::vector<std::string>{dir.File("race/export-4-1.kep")});
    ASSERT_EQ(product.failures.size(), 1u);
    // A prefix check: the file's name is pinned, but the system's error text after it is not.
    EXPECT_EQ(
        product.failures[0].rfind("cannot write " + dir.File("race/export-31-1.kep") + ": ", 0), 0u)
        << product.failures[0];
    // The failed file leaves no partial or temporary file behind.
    EXPECT_EQ(FolderContent(dir.File("race")), std::vector<std::string>{"export-4-1.kep"});
    EXPECT_EQ(ReadWholeFile(dir.File("race/export-4-1.kep")), "1\t4\t5\t1\t10:15:30.25\t1\r\n");

    // A name too long for the file system: with zip, nothing is packed and
    // the empty packing folder goes.
    fs::remove_all(dir.File("race"));
    CExportOptions options = Options("00:00:30");
    // A 250-byte generic name is accepted for the staging folder, but each file name passes the
    // common 255-byte limit, so both files fail and the emptied folder is removed.
    options.genericName = std::string(250, 'n');
    options.zip = true;
    product = ExportRun::Produce(RaceWork(), options, Handicap);
    EXPECT_TRUE(product.files.empty());
    EXPECT_EQ(product.failures.size(), 2u);
    EXPECT_TRUE(FolderContent(dir.File("race")).empty());
}

TEST_F(CExportRunTest, NamesNeverLeadOutOfTheFolderNorIntoAnUnsendableName) {
    // Spaces, inner dots and UTF-8 letters are allowed; empty names, "." and "..", any "..",
    // either slash, a tab and control bytes such as ESC and DEL are refused.
    for (const char* name : {"export", "course 2026", "a.b", "résultats"})
        EXPECT_TRUE(ExportRun::IsPlainNamePart(name)) << name;
    for (const char* name :
         {"", ".", "..", "../../../tmp/x/esc", "a/b", "a\\b", "a..b", "a\tb", "a\x1b[2J", "a\x7f"})
        EXPECT_FALSE(ExportRun::IsPlainNamePart(name)) << name;

    // The run itself refuses such a name: nothing is written anywhere.
    CExportOptions options = Options("00:00:30");
    // The name is refused before anything is created, so neither the race folder nor a sibling
    // named "escaped" appears.
    options.genericName = "../escaped";
    options.zip = true;
    const CExportProduct product = ExportRun::Produce(RaceWork(), options, Handicap);
    EXPECT_TRUE(product.files.empty());
    EXPECT_EQ(product.failures,
              std::vector<std::string>{"the generic file name is not one plain file name"});
    EXPECT_FALSE(fs::exists(dir.File("race")));
    EXPECT_FALSE(fs::exists(dir.File("escaped")));

    // A detector's slashes and control bytes become "_".
    EXPECT_EQ(
        ExportRun::FileName("/r", "export", "../a\\b\x1b\x7f", 2, CExportOptions::LogicaTimes),
        "/r/export-.._a_b__-2-ljk.txt");
}

// Stands in for the uploader: a set refusal comes back as the failure with nothing queued.
// Otherwise the label "gone" counts as unknown, every other label as a server, and one job is
// recorded per file and server.
class CRecordingUploads final : public CExportUploads {
public:
    CUploadLaunch QueueUploads(const std::vector<std::string>& files,
                               const std::vector<std::string>& labels) override {
        CUploadLaunch launch;
        launch.failure = refusal;
        if (!refusal.empty()) return launch;
        for (const std::string& label : labels)
            (label == "gone" ? launch.unknownLabels : launch.servers).push_back(label);
        for (const std::string& file : files)
            for (const std::string& label : launch.servers) jobs.push_back(file + " -> " + label);
        return launch;
    }
    std::vector<std::string> jobs;
    std::string refusal;
};

TEST_F(CExportRunTest, UploadsGoFileByFileToEachLabelInOrder) {
    CRecordingUploads uploads;
    // Labels are separated by backslashes, and the trailing one adds no empty label. Jobs go file
    // by file, each file to every known label in turn. An unknown label does not stop the launch.
    const CUploadLaunch launch =
        ExportRun::LaunchUploads({"/r/f1", "/r/f2"}, "A\\gone\\B\\", &uploads);
    EXPECT_TRUE(launch.Launched());
    EXPECT_EQ(launch.servers, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(launch.unknownLabels, std::vector<std::string>{"gone"});
    EXPECT_EQ(uploads.jobs,
              (std::vector<std::string>{"/r/f1 -> A", "/r/f1 -> B", "/r/f2 -> A", "/r/f2 -> B"}));

    struct Case {
        const char* servers;
        CExportUploads* uploads;
        const char* failure;
    };
    uploads.refusal = "No FTP server defined...";
    CRecordingUploads accepting;
    // An empty list or bare separators fail as "not selected" before any uploader is asked; a null
    // uploader means no transfers at all; the uploader's own refusal passes through; only unknown
    // labels fail with their names.
    const Case cases[] = {
        {"", &uploads, "No FTP server selected..."},
        {"\\", &uploads, "No FTP server selected..."},
        {"A", nullptr, "FTP transfers are not available"},
        {"A", &uploads, "No FTP server defined..."},
        {"gone", &accepting, "FTP server not defined: gone"},
    };
    for (const Case& c : cases) {
        const CUploadLaunch refused = ExportRun::LaunchUploads({"/r/f1"}, c.servers, c.uploads);
        EXPECT_FALSE(refused.Launched()) << c.servers;
        EXPECT_EQ(refused.failure, c.failure);
    }
    // The all-unknown case queued nothing on the accepting uploader.
    EXPECT_TRUE(accepting.jobs.empty());
}

TEST(CExportRunMessageTest, TheMessageSaysWhatWasCreatedWhatWasNotAndWhereUploadsGo) {
    const CExportProduct two{{"/r/a.kep", "/r/b.kep"}, {}};
    const CExportProduct some{{"/r/a.kep"}, {"cannot write /r/b.kep: Permission denied"}};
    const CExportProduct none{
        {}, {"cannot create the folder /r: Permission denied (2 files not written)"}};
    CUploadLaunch refused;
    refused.failure = "No FTP server defined...";
    CUploadLaunch launched;
    launched.servers = {"A"};
    CUploadLaunch partly = launched;
    partly.servers = {"A", "B"};
    partly.unknownLabels = {"ghost", "gone"};
    const std::string done = "Export de données terminé.\n\nLes fichiers suivants ont été créés :";
    struct Case {
        const CExportProduct& product;
        bool ftp;
        const CUploadLaunch& launch;
        std::string text;
    };
    const Case cases[] = {
        {two, true, refused,
         done + "\n  /r/a.kep  \n  /r/b.kep  \n\nErreur de lancement transfert FTP : No FTP "
                "server defined..."},
        {two, true, launched, done + "\n  /r/a.kep  \n  /r/b.kep  \n\nTransfert FTP lancé."},
        {two, false, refused, done + "\n  /r/a.kep  \n  /r/b.kep  "},
        {some, true, partly,
         done + "\n  /r/a.kep  \n\nNot written:\n  cannot write /r/b.kep: Permission denied"
                "\n\nTransfert FTP lancé : A, B\nFTP server not defined: ghost, gone"},
        {none, true, refused,
         "Export failed: no file was written.\n  cannot create the folder /r: Permission denied "
         "(2 files not written)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportRun::FinalMessage(c.product, c.ftp, c.launch), c.text);
}

TEST(CExportClockTest, FirstTickStartsTheClockAndThePeriodFollowsAcrossOffAndOn) {
    using std::chrono::minutes;
    using std::chrono::seconds;
    const CExportClock::TimePoint t0{};
    struct Step {
        bool enabled;
        int period;
        CExportClock::TimePoint at;
        bool due;
    };
    // Tick is due only when more than the period in minutes has passed since the last due tick, or
    // since the starting tick. From the start at 1 s, 121 s later is due but 120 s is not. A
    // period of 0 counts as two minutes. Ticks while disabled keep the last time, so switching
    // back on at 61 min is due at once.
    const Step steps[] = {
        {false, 2, t0, false},
        {true, 2, t0 + seconds(1), false},    // only starts the clock
        {true, 2, t0 + seconds(121), false},  // not later than the period
        {true, 2, t0 + seconds(122), true},
        {true, 0, t0 + seconds(122 + 120), false},  // 0 counts as 2 minutes
        {true, 0, t0 + seconds(122 + 121), true},
        {false, 1, t0 + minutes(60), false},
        {true, 1, t0 + minutes(61), true},  // switched on again: the last time holds
        {false, 1, t0 + minutes(61) + seconds(30), false},
        {true, 1, t0 + minutes(62), false},
        {true, 1, t0 + minutes(62) + seconds(1), true},
    };
    CExportClock clock;
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(clock.Tick(steps[i].enabled, steps[i].period, steps[i].at), steps[i].due) << i;
}

}  // namespace
