// The box-file download against a real FTP server: the list of files, the
// download into "MACSHA_<name>", its checks, and what a failing disk or
// server leaves behind.
#include "application/CFtpDownloadModel.h"
#include "base/CProfile.h"
#include "ftp/CFtpServerFile.h"
#include "ftp/FtpTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>

namespace {

using EOutcome = CFtpDownloadModel::EOutcome;

// F_OK tests only that a path exists, whatever its permissions.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

class FtpDownloadThreadedTest : public CFtpFixture {
protected:
    // Passes the test server's options through, so derived fixtures can slow, stall or limit it.
    explicit FtpDownloadThreadedTest(CFtpTestServer::COptions options = {})
        : CFtpFixture(options) {}

    void SetUp() override {
        CFtpFixture::SetUp();
        // The root holds box files with a lower and an upper case extension, a non-box file, an
        // empty box file and a folder named like a box file.
        WriteWholeFile(server.RootFile("0001.csv"), box);
        WriteWholeFile(server.RootFile("0002.CSV"), "1;2;3");
        WriteWholeFile(server.RootFile("notes.txt"), "notes");
        WriteWholeFile(server.RootFile("empty.csv"), "");
        ::mkdir(server.RootFile("old.csv").c_str(), 0755);
    }
    void Define(const CFtpServerList& servers) {
        std::string error;
        // Writes the list where the model reads it. A failed save fails the test.
        ASSERT_EQ(CFtpServerFile::Save(servers, app->Folders().FtpServerListPath(), error), 0);
    }
    std::unique_ptr<CFtpDownloadModel> Model(CFtpLimits limits = {5, 5}) {
        auto model = std::make_unique<CFtpDownloadModel>(
            CFtpDownloadModel::CEnvironment{host, app->Log(), app->Folders().FtpServerListPath(),
                                            dir.File("docs"), Factory(limits)});
        // Every outcome is recorded in ended, and the tests wait on that to know a download has
        // ended.
        model->onDownloadEnded = [this](EOutcome outcome) { ended.push_back(outcome); };
        return model;
    }
    // The rows, sorted: the server lists in its own order.
    std::vector<std::string> Rows(const CFtpDownloadModel& model) {
        std::vector<std::string> rows;
        for (const auto& row : model.Rows()) rows.push_back(row.text);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Opens the dialog and waits for its first list.
    std::unique_ptr<CFtpDownloadModel> Listed(CFtpLimits limits = {5, 5}) {
        auto model = Model(limits);
        EXPECT_TRUE(model->Open());
        model->Refresh();
        // Right after Refresh the status row shows, before the listing has finished.
        EXPECT_EQ(Rows(*model), (std::vector<std::string>{"Looking for available files..."}));
        EXPECT_TRUE(WaitUntil(host, [&] { return !model->IsListing(); }));
        return model;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& message : host.messages) texts.push_back(message.text);
        return texts;
    }

    // The box file is one record line followed by 3000 bytes. Its size tells a whole copy from a
    // cut one.
    const std::string box = "1;0;123;2026-06-09;10:00:00.000;1;1;1\r\n" + std::string(3000, 'x');
    std::vector<EOutcome> ended;
};

TEST_F(FtpDownloadThreadedTest, ListsTheStoredServersFilesWithSizes) {
    Define({{"Other", "127.0.0.1:1", "u", "p", ""}, Server()});
    // A stored selection of 5 is clamped to 1, the last server, which is the test server.
    CProfile::WriteInt("DownloadMacsha", "CurrentServer", 5);
    auto model = Listed();
    EXPECT_EQ(model->SelectedServer(), 1);
    EXPECT_EQ(model->Folder(), dir.File("docs") + "/MACSHA");
    EXPECT_EQ(Rows(*model), (std::vector<std::string>{
                                "File [0001.csv] : " + std::to_string(box.size()) + " bytes",
                                "File [empty.csv] : 0 bytes"}));
    const auto controls = model->Controls(model->FindFileRow("0001.csv"));
    EXPECT_TRUE(controls.download && controls.refresh && controls.removeFiles &&
                controls.onlyDetectionFiles);
    EXPECT_FALSE(model->Controls(-1).download);

    // Turning the filter off starts a new listing. "0002.CSV" now shows, but "notes.txt" still
    // does not.
    model->SetOnlyDetectionFiles(false);
    ASSERT_TRUE(WaitUntil(host, [&] { return !model->IsListing(); }));
    EXPECT_GE(model->FindFileRow("0002.CSV"), 0);
    EXPECT_EQ(model->FindFileRow("notes.txt"), -1);
    EXPECT_TRUE(host.sounds.empty());

    // Server 0 is at port 1. Its listing fails with one status row and one sound, and only refresh
    // applies.
    model->SelectServer(0);
    ASSERT_TRUE(WaitUntil(host, [&] { return !model->IsListing(); }));
    EXPECT_EQ(Rows(*model), (std::vector<std::string>{"Cannot connect to FTP server..."}));
    EXPECT_EQ(host.sounds, (std::vector<ESound>{ESound::TransferDone}));
    EXPECT_FALSE(model->Controls(0).download);
    EXPECT_FALSE(model->Controls(0).removeFiles);
    EXPECT_FALSE(model->Controls(0).onlyDetectionFiles);
}

TEST_F(FtpDownloadThreadedTest, DownloadCreatesTheFolderAndReplacesTheFileWhole) {
    Define({Server()});
    auto model = Listed();
    const std::string folder = dir.File("new/box files");
    model->SetFolder("  " + folder + " ");
    // The queued answer true agrees to create the missing folder.
    host.answers.push_back(true);
    ASSERT_EQ(model->Download(model->FindFileRow("0001.csv")), EOutcome::Running);
    ASSERT_TRUE(WaitUntil(host, [&] { return !ended.empty(); }));
    EXPECT_EQ(ended, (std::vector<EOutcome>{EOutcome::Close}));
    EXPECT_EQ(host.questions, (std::vector<std::string>{"Folder\n    " + folder +
                                                        "  \ndoes not exist.\nCreate it?"}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Download done"}));
    // The result sits in the trimmed folder, under a fixed prefix followed by the remote name.
    EXPECT_EQ(model->Result(), folder + "/MACSHA_0001.csv");
    EXPECT_TRUE(ReadWholeFile(model->Result()) == box);
    // After the download the folder and the server index are stored in the profile.
    EXPECT_EQ(CProfile::ReadText("DownloadMacsha", "DownloadMacshaPath", ""), folder);
    EXPECT_EQ(CProfile::ReadInt("DownloadMacsha", "CurrentServer", -1), 0);

    // Again over the file now there.
    WriteWholeFile(model->Result(), "older and longer content than the box file has");
    ended.clear();
    ASSERT_EQ(model->Download(model->FindFileRow("0001.csv")), EOutcome::Running);
    ASSERT_TRUE(WaitUntil(host, [&] { return !ended.empty(); }));
    EXPECT_TRUE(ReadWholeFile(folder + "/MACSHA_0001.csv") == box);
    EXPECT_TRUE(WaitUntil(host, [&] {
        return SplitText(LogText(), '\n').size() > 0 &&
               LogText().find("++ Transfert FTP terminé [0001.csv]") != std::string::npos;
    }));
}

TEST_F(FtpDownloadThreadedTest, ChecksBeforeAnyTransfer) {
    WriteWholeFile(server.RootFile("..\\evil.csv"), "evil");
    WriteWholeFile(server.RootFile("a\x1b[2Jb.csv"), "escape");
    Define({Server()});
    auto model = Listed();
    ::mkdir(dir.File("in").c_str(), 0755);

    // A blank folder is refused before the row is looked at.
    model->SetFolder("   ");
    EXPECT_EQ(model->Download(0), EOutcome::Stay);
    model->SetFolder(dir.File("in"));
    EXPECT_EQ(model->Download(model->FindFileRow("empty.csv")), EOutcome::Stay);
    EXPECT_EQ(model->Download(model->FindFileRow("..\\evil.csv")), EOutcome::Stay);
    EXPECT_EQ(model->Download(model->FindFileRow("a\x1b[2Jb.csv")), EOutcome::Stay);
    // Each refusal shows one message and starts no transfer. The escape byte is shown as <0x1B>.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "Specify a local destination folder!", "File empty.csv is empty!",
                  "The file name ..\\evil.csv could place the file outside the chosen folder: "
                  "download refused.",
                  "The file name a<0x1B>[2Jb.csv holds control characters: download refused."}));
    EXPECT_TRUE(ended.empty());
    // No refused download wrote anything into the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("in")),
                            std::filesystem::directory_iterator()),
              0);

    // No file row: closes with no result, the settings stored.
    EXPECT_EQ(model->Download(-1), EOutcome::Close);
    EXPECT_EQ(model->Result(), "");
    EXPECT_EQ(CProfile::ReadText("DownloadMacsha", "DownloadMacshaPath", ""), dir.File("in"));

    // A folder the operator chose not to create: the download fails.
    model->SetFolder(dir.File("absent"));
    // Answering no to creating the folder still starts the job. It then ends with Stay and an
    // error message.
    host.answers.push_back(false);
    ASSERT_EQ(model->Download(model->FindFileRow("0001.csv")), EOutcome::Running);
    ASSERT_TRUE(WaitUntil(host, [&] { return !ended.empty(); }));
    EXPECT_EQ(ended, (std::vector<EOutcome>{EOutcome::Stay}));
    EXPECT_EQ(Messages().back(), "Download error");
    EXPECT_EQ(model->Result(), "");
}

// Dots inside a name leave the file where it is put.
TEST_F(FtpDownloadThreadedTest, ANameWithDotsInsideIsDownloaded) {
    WriteWholeFile(server.RootFile("a..b.csv"), "dots");
    Define({Server()});
    auto model = Listed();
    model->SetFolder(dir.Path());
    ASSERT_EQ(model->Download(model->FindFileRow("a..b.csv")), EOutcome::Running);
    ASSERT_TRUE(WaitUntil(host, [&] { return !ended.empty(); }));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Download done"}));
    EXPECT_EQ(ReadWholeFile(dir.File("MACSHA_a..b.csv")), "dots");
}

// Every listing failure shows the same row; the log says which it was.
TEST_F(FtpDownloadThreadedTest, AFailedListingLogsTheServersReason) {
    // The two failures are a wrong password and a missing remote folder. Each log line carries the
    // server's reply, and the password never appears in the log.
    const std::pair<CFtpServer, std::string> cases[] = {
        {{"Locked", server.Site(), "u", "wrong", ""},
         "## FTP listing of Locked failed: Can't connect to site " + server.Site() +
             " - 530 Authentication failed."},
        {Server("no/such", "Moved"),
         "## FTP listing of Moved failed: SetCurrentDirectory Error: 550 (0x226) - 550 No such "
         "file or directory."},
    };
    for (const auto& [target, line] : cases) {
        SCOPED_TRACE(target.label);
        Define({target});
        auto model = Listed();
        EXPECT_EQ(Rows(*model), (std::vector<std::string>{"Cannot connect to FTP server..."}));
        EXPECT_NE(LogText().find(line), std::string::npos) << LogText();
        EXPECT_EQ(LogText().find("wrong"), std::string::npos);
    }
}

// Without a server file, Open fails, Refresh shows nothing and no control applies. Download(-1)
// stays without a message, unlike a listed dialog, which closes.
TEST_F(FtpDownloadThreadedTest, NoServerListsNothingAndDownloadStaysAfterItsChecks) {
    auto model = Model();
    EXPECT_FALSE(model->Open());
    model->Refresh();
    EXPECT_TRUE(model->Rows().empty());
    const auto controls = model->Controls(-1);
    EXPECT_FALSE(controls.download || controls.refresh || controls.removeFiles ||
                 controls.onlyDetectionFiles);
    model->SetFolder(dir.Path());
    EXPECT_EQ(model->Download(-1), EOutcome::Stay);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FtpDownloadThreadedTest, AFullDiskKeepsThePreviousFile) {
    const std::string big(300000, 'b');
    WriteWholeFile(server.RootFile("big.csv"), big);
    Define({Server()});
    auto model = Listed();
    model->SetFolder(dir.Path());
    WriteWholeFile(dir.File("MACSHA_big.csv"), "previous");

    // The process may write no file beyond 100 KB: the disk is full for it.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 100000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ASSERT_EQ(model->Download(model->FindFileRow("big.csv")), EOutcome::Running);
    const bool endedInTime = WaitUntil(host, [&] { return !ended.empty(); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    ASSERT_TRUE(endedInTime);

    EXPECT_EQ(ended, (std::vector<EOutcome>{EOutcome::Stay}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Download error"}));
    // The previous file keeps its content.
    EXPECT_EQ(ReadWholeFile(dir.File("MACSHA_big.csv")), "previous");
    ASSERT_TRUE(WaitUntil(host, [&] {
        return LogText().find("++ Erreur transfert FTP [big.csv] : Cannot write " +
                              dir.File("MACSHA_big.csv") + " (disk full?)") != std::string::npos;
    }));
    // No part of the new file is left beside the previous one.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find("MACSHA_big.csv."), std::string::npos)
            << entry.path();
}

// A download never lands on a file the program writes itself, whatever
// link leads there.
TEST_F(FtpDownloadThreadedTest, ALinkToTheConfigurationIsNeverDownloadedOnto) {
    Define({Server()});
    auto model = Listed();
    model->SetFolder(dir.Path());
    const std::string configuration = app->Folders().ConfigurationFilePath();
    // The download target is a link to the configuration file. The queued true agrees to replace
    // it.
    ASSERT_EQ(::symlink(configuration.c_str(), dir.File("MACSHA_0001.csv").c_str()), 0);
    host.answers.push_back(true);  // "already exists": replace it
    ASSERT_EQ(model->Download(model->FindFileRow("0001.csv")), EOutcome::Running);
    ASSERT_TRUE(WaitUntil(host, [&] { return !ended.empty(); }));
    EXPECT_EQ(ended, (std::vector<EOutcome>{EOutcome::Stay}));
    // Still the settings (the dialog stores its own), not the box file.
    const std::string settings = ReadWholeFile(configuration);
    // The configuration still starts with its section header and holds none of the box file's
    // bytes.
    EXPECT_TRUE(settings.starts_with("[Settings]"));
    EXPECT_EQ(settings.find(box.substr(0, 20)), std::string::npos);
    struct stat link {};
    ASSERT_EQ(::lstat(dir.File("MACSHA_0001.csv").c_str(), &link), 0);
    // The link itself stays in place and is not replaced by a regular file.
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_TRUE(WaitUntil(host, [&] {
        return LogText().find("is the configuration file (" + configuration +
                              "), which Tarvex writes itself") != std::string::npos;
    }));
}

class FtpSlowDownloadThreadedTest : public FtpDownloadThreadedTest {
protected:
    // At 50000 bytes per second, the 200000-byte file takes about four seconds. That is long
    // enough to freeze the server or cancel mid-transfer.
    FtpSlowDownloadThreadedTest() : FtpDownloadThreadedTest({.bytesPerSecond = 50000}) {}
};

TEST_F(FtpSlowDownloadThreadedTest, AServerThatStopsAnsweringAndACancelEndTheDownload) {
    WriteWholeFile(server.RootFile("slow.csv"), std::string(200000, 's'));
    Define({Server()});
    // With limits of {2, 2}, the no-answer error reports 2 seconds.
    auto model = Listed({2, 2});
    model->SetFolder(dir.Path());
    int64_t shown = 0;
    model->onProgress = [&](int64_t done, int64_t total) {
        shown = done;
        EXPECT_EQ(total, 200000);
    };

    ASSERT_EQ(model->Download(model->FindFileRow("slow.csv")), EOutcome::Running);
    // Freezing only after progress is seen makes the stall happen mid-transfer.
    ASSERT_TRUE(WaitUntil(host, [&] { return shown > 0; }));
    server.Freeze();
    const bool endedInTime = WaitUntil(host, [&] { return !ended.empty(); });
    // The server is thawed before asserting, so the second download can run even if the wait
    // failed.
    server.Thaw();
    ASSERT_TRUE(endedInTime);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Download error"}));
    ASSERT_TRUE(WaitUntil(host, [&] {
        return LogText().find(
                   "++ Erreur transfert FTP [slow.csv] : No answer from the server "
                   "for 2 seconds") != std::string::npos;
    }));

    // The progress window's Cancel: no error message, no file.
    ended.clear();
    shown = 0;
    ASSERT_EQ(model->Download(model->FindFileRow("slow.csv")), EOutcome::Running);
    ASSERT_TRUE(WaitUntil(host, [&] { return shown > 0; }));
    model->CancelDownload();
    ASSERT_TRUE(WaitUntil(host, [&] { return !ended.empty(); }));
    EXPECT_EQ(ended, (std::vector<EOutcome>{EOutcome::Stay}));
    // Cancel adds no message, so the count stays at the one from the frozen run, and no file is
    // left.
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_FALSE(Exists(dir.File("MACSHA_slow.csv")));
}

class FtpStalledDownloadThreadedTest : public FtpDownloadThreadedTest {
protected:
    FtpStalledDownloadThreadedTest() : FtpDownloadThreadedTest({.stallTransfers = true}) {}
};

// The dialog closes while its download hangs on a stalled server: the model
// goes within the stop bound, and neither the download's end nor its
// progress reaches the window thread afterwards.
TEST_F(FtpStalledDownloadThreadedTest, AModelDestroyedMidDownloadGoesAtOnceAndHearsNothingMore) {
    Define({Server()});
    // The server stalls every transfer. Limits of {60, 60} would keep the job waiting far longer
    // than the 3 seconds allowed for closing.
    auto model = Listed({60, 60});
    model->SetFolder(dir.Path());
    ASSERT_EQ(model->Download(model->FindFileRow("0001.csv")), EOutcome::Running);
    // The model is destroyed only once the server has received the transfer command.
    ASSERT_TRUE(server.WaitForCommand("RETR 0001.csv"));
    const auto closing = std::chrono::steady_clock::now();
    model.reset();
    // A stop bound, not a speed: the server would hold the download for a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
    // Runs whatever the job posted to the window thread. Nothing may reach ended or the messages.
    host.RunPending();
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(Messages().empty());
    // The job's own lines stay in the log: the log outlives the dialog.
    ASSERT_FALSE(FtpLogLines().empty());
    EXPECT_EQ(FtpLogLines().front(), "++ Démarrage transfert FTP [0001.csv]");
}

class FtpListOnlyDownloadThreadedTest : public FtpDownloadThreadedTest {
protected:
    // The server offers no MLSD, so the listing has to go through LIST.
    FtpListOnlyDownloadThreadedTest() : FtpDownloadThreadedTest({.machineListing = false}) {}
};

TEST_F(FtpListOnlyDownloadThreadedTest, AServerWithoutMlsdIsListedThroughListLinksIncluded) {
    // The link is relative and sits in the server's root.
    ASSERT_EQ(::symlink("0001.csv", server.RootFile("link.csv").c_str()), 0);
    Define({Server()});
    auto model = Listed();
    EXPECT_GE(model->FindFileRow("0001.csv"), 0);
    EXPECT_GE(model->FindFileRow("empty.csv"), 0);
    // Three rows show: the two lower case box files and the link. The upper case "0002.CSV" stays
    // out under the filter.
    EXPECT_EQ(model->Rows().size(), 3u);

    // A link is fetched as the file it points to.
    model->SetFolder(dir.Path());
    ASSERT_EQ(model->Download(model->FindFileRow("link.csv")), EOutcome::Running);
    ASSERT_TRUE(WaitUntil(host, [&] { return !ended.empty(); }));
    EXPECT_TRUE(ReadWholeFile(dir.File("MACSHA_link.csv")) == box);
    const std::vector<std::string> commands = server.Commands();
    // LIST in the server's command record confirms that the fallback was used.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "LIST"), commands.end());
}

}  // namespace
