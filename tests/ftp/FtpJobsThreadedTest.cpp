// Upload jobs against a real FTP server: the lock name and the rename, the
// directory steps, the failures and their texts, the queue's order and the
// quiet stop at exit.
#include "base/CFolders.h"
#include "base/CProfile.h"
#include "ftp/CFtpJobQueue.h"
#include "ftp/CFtpServerFile.h"
#include "ftp/CFtpTransfer.h"
#include "ftp/FtpTestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <optional>

namespace {

// Builds a repeatable binary pattern that includes NUL bytes: byte i is (i*7 + i/251) & 0xFF, so
// i=1 gives 7 and i=251 gives (1757+1) & 255 = 222. The i/251 term shifts the sequence every 251
// bytes, so the content does not repeat every 256 bytes.
std::string Bytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// True when anything exists at the path. Only existence is checked, not readability.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A port nobody listens on.
int ClosedPort() {
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads that port
    // back. The socket is closed without ever listening, so a later connect to the port is
    // refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // sin_port is in network byte order, so it is converted before it is returned as a number.
    return ntohs(address.sin_port);
}

// Adds helpers that build an upload job and its local file in the fixture's directory.
class FtpJobsThreadedTest : public CFtpFixture {
protected:
    // The remote name is the file-name part of the local path, so the server receives the file
    // under its local name.
    CFtpJob Upload(const std::string& local, const CFtpServer& target) {
        CFtpJob job = CFtpJob::Create(true);
        job.SetServer(target);
        job.SetLocalPath(local);
        job.SetRemoteName(FileNamePart(local));
        return job;
    }
    // Writes the bytes under the fixture directory and returns the full path, ready to pass to
    // Upload.
    std::string Local(const std::string& name, const std::string& bytes) {
        WriteWholeFile(dir.File(name), bytes);
        return dir.File(name);
    }
};

// The server already holds an older results file and a stale lock file from an earlier upload.
// Both must be removed before the new content is stored.
TEST_F(FtpJobsThreadedTest, UploadReplacesTheOldFileThroughALockNameInTheDirectory) {
    ::mkdir(server.RootFile("in").c_str(), 0755);
    WriteWholeFile(server.RootFile("in/results.txt"), "old results");
    WriteWholeFile(server.RootFile("in/results.txt.lock"), "half of an old upload");
    // The trailing CR LF, LF and 0x1A bytes would change under a text-mode transfer. Comparing
    // with == inside EXPECT_TRUE keeps a failure from printing 300 KB.
    const std::string bytes = Bytes(300000) + "\r\n\n\x1a";
    CFtpJobQueue queue(host, app->Log(), Factory());
    queue.Start();
    // The directory is given with spaces around it. The expected "CWD in" shows that it is trimmed
    // before use.
    queue.Queue(Upload(Local("results.txt", bytes), Server(" in ")));

    // Two FTP log lines, the start and the end, mark the job as finished.
    ASSERT_TRUE(WaitForFtpLines(2));
    EXPECT_EQ(FtpLogLines(), (std::vector<std::string>{"++ Démarrage transfert FTP [results.txt]",
                                                       "++ Transfert FTP terminé [results.txt]"}));
    EXPECT_TRUE(ReadWholeFile(server.RootFile("in/results.txt")) == bytes);
    EXPECT_FALSE(Exists(server.RootFile("in/results.txt.lock")));
    // Waits until the rename reaches the server's command list before the full sequence is
    // checked.
    ASSERT_TRUE(server.WaitForCommand("RNTO results.txt"));
    // Both old names are deleted, the data goes to the lock name, and only a complete upload is
    // renamed to the real name.
    EXPECT_TRUE(InOrder(server.Commands(),
                        {"PWD", "CWD in", "PWD", "DELE results.txt", "DELE results.txt.lock",
                         "STOR results.txt.lock", "RNFR results.txt.lock", "RNTO results.txt"}));
}

TEST_F(FtpJobsThreadedTest, ActiveModeAndNoDirectoryCommandWithoutADirectory) {
    // The profile turns passive mode off, and the job reads it when it is created, as the next
    // check shows.
    CProfile::WriteBool("FtpSettings", "BPutInPassiveMode", false);
    CFtpJob job = Upload(Local("a.csv", "1;2;3\r\n"), Server("   "));
    EXPECT_FALSE(job.putPassive);
    // RunUpload runs on the calling thread, with a connection from the factory and a callback that
    // ignores status reports. 0 is success.
    EXPECT_EQ(CFtpTransfer::RunUpload(job, *Factory()(), [](const CFtpJob&) {}), 0);
    EXPECT_EQ(ReadWholeFile(server.RootFile("a.csv")), "1;2;3\r\n");
    const std::vector<std::string> commands = server.Commands();
    // A blank directory must send no command that starts with CWD.
    for (const std::string& command : commands) EXPECT_NE(command.rfind("CWD", 0), 0u) << command;
    // Active mode shows as PORT before the store, or as EPRT. Neither passive command may appear.
    EXPECT_TRUE(InOrder(commands, {"PORT", "STOR a.csv.lock"}) ||
                std::any_of(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.rfind("EPRT ", 0) == 0; }));
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(),
                             [](const std::string& c) { return c == "PASV" || c == "EPSV"; }));
}

TEST_F(FtpJobsThreadedTest, MissingLocalFileLogsTwoLinesAndSendsNothing) {
    CFtpJobQueue queue(host, app->Log(), Factory());
    queue.Start();
    const std::string missing = dir.File("gone.kep");
    // The file is created so the job gets a real path, then deleted so the path is missing when
    // the job runs.
    CFtpJob job = Upload(Local("gone.kep", "x"), Server());
    ::unlink(missing.c_str());
    queue.Queue(job);
    ASSERT_TRUE(WaitForFtpLines(2));
    EXPECT_EQ(FtpLogLines(),
              (std::vector<std::string>{"++ Démarrage transfert FTP [gone.kep]",
                                        "++ Erreur transfert FTP [gone.kep] : Can't open "
                                        "sourceFile " +
                                            missing}));
    // The local file is opened before any connection is made, so the server receives no command at
    // all.
    EXPECT_TRUE(server.Commands().empty());
    // Counted for the metrics once the job has ended.
    EXPECT_TRUE(WaitUntil(host, [&] { return queue.Failed() == 1; }));
}

// Each failure keeps its fixed text and says why: the server's own reply, or
// what kept the connection from being made.
TEST_F(FtpJobsThreadedTest, FailuresGiveTheirTextTheirReasonAndResult) {
    // One local file serves every case. Each case fails before storing it.
    const std::string local = Local("r.txt", "data");
    const int closedPort = ClosedPort();
    const std::string refusedSite = "127.0.0.1:" + std::to_string(closedPort);
    // Each case pairs a target with the expected return value and the expected start of the error
    // text.
    struct CCase {
        const char* name;
        CFtpServer target;
        int result;
        std::string text;
    } cases[] = {
        {"wrong password",
         {"C", server.Site(), "u", "wrong", ""},
         -2,
         "Can't connect to site " + server.Site() + " - 530 Authentication failed."},
        {"refused",
         {"C", refusedSite, "u", "secret", ""},
         -2,
         "Can't connect to site " + refusedSite + " - Failed to connect to 127.0.0.1 port " +
             std::to_string(closedPort)},
        {"missing directory", Server("no/such"), -3,
         "SetCurrentDirectory Error: 550 (0x226) - 550 No such file or directory."},
        {"bad site",
         {"C", "host/../x", "u", "secret", ""},
         -2,
         "Can't connect to site host/../x - Invalid site: host/../x"},
    };
    // -2 marks a failure to connect or log in, and -3 marks a failure to enter the directory.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFtpJob job = Upload(local, c.target);
        std::vector<int> reports;
        EXPECT_EQ(CFtpTransfer::RunUpload(job, *Factory()(),
                                          [&](const CFtpJob& j) { reports.push_back(j.status); }),
                  c.result);
        // Only the prefix is compared, so the error text may carry more after the fixed part.
        EXPECT_EQ(job.errorText.substr(0, c.text.size()), c.text);
        // The callback reports twice, once when the job starts and once when it fails, with no
        // other status in between.
        EXPECT_EQ(reports, (std::vector<int>{CFtpJob::kStarted, CFtpJob::kFailed}));
    }
    // No case may leave the file on the server.
    EXPECT_FALSE(Exists(server.RootFile("r.txt")));
}

// One environment variable set, or unset, for a scope.
class CEnvironmentVariable {
public:
    // The previous value, if any, is saved before the change. A null value unsets the variable
    // instead of setting it.
    CEnvironmentVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if it had none, so later tests see the
    // environment as it was.
    ~CEnvironmentVariable() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object. The tests pass string
    // literals.
    const char* m_name;
    // Empty when the variable was not set at construction.
    std::optional<std::string> m_old;
};

TEST_F(FtpJobsThreadedTest, TransfersGoThroughTheProxyOfTheEnvironment) {
    // Both spellings are cleared so that no exemption lets the loopback server bypass the proxy.
    CEnvironmentVariable noProxy("no_proxy", nullptr), noProxyUpper("NO_PROXY", nullptr);
    // The proxy points at a closed port, so any attempt that goes through the proxy is refused.
    const std::string proxyPort = std::to_string(ClosedPort());
    const std::string proxy = "http://127.0.0.1:" + proxyPort;
    CEnvironmentVariable ftpProxy("ftp_proxy", proxy.c_str());
    CFtpJob job = Upload(Local("p.kep", "through"), Server());
    EXPECT_EQ(CFtpTransfer::RunUpload(job, *Factory()(), [](const CFtpJob&) {}), -2);
    // The error names the proxy's port, not the server's, which proves the connection went to the
    // proxy.
    EXPECT_NE(job.errorText.find("port " + proxyPort), std::string::npos) << job.errorText;
    // Nothing reached the FTP server while the proxy was in use.
    EXPECT_TRUE(server.Commands().empty());
    {
        CEnvironmentVariable direct("no_proxy", "127.0.0.1");
        EXPECT_EQ(CFtpTransfer::RunUpload(job, *Factory()(), [](const CFtpJob&) {}), 0)
            << job.errorText;
    }
    EXPECT_EQ(ReadWholeFile(server.RootFile("p.kep")), "through");
}

TEST_F(FtpJobsThreadedTest, ServerFileWithoutServersQueuesNothing) {
    CFtpJobQueue queue(host, app->Log(), Factory());
    std::string failure;
    // "none.dat" does not exist, so no server is defined. The call fails with a text and queues
    // nothing.
    EXPECT_FALSE(queue.QueueUploads(dir.File("none.dat"), {"a"}, {"A"}, failure));
    EXPECT_EQ(failure, "No FTP server defined...");
    EXPECT_EQ(queue.Waiting(), 0u);
}

TEST_F(FtpJobsThreadedTest, TwoFilesToTwoLabelsRunFileByFileThenLabelByLabel) {
    ::mkdir(server.RootFile("a").c_str(), 0755);
    ::mkdir(server.RootFile("b").c_str(), 0755);
    std::string error;
    // Saves two servers, labelled A and B, whose directories are a and b. 0 means the file was
    // written.
    ASSERT_EQ(CFtpServerFile::Save({Server("a", "A"), Server("b", "B")}, dir.File("s.dat"), error),
              0);
    const std::string one = Bytes(5000), two = Bytes(7000) + "2";
    CFtpJobQueue queue(host, app->Log(), Factory());
    std::string failure;
    // The "Missing" label matches no saved server and is skipped: 2 files times 2 matching labels
    // gives 4 jobs.
    ASSERT_TRUE(queue.QueueUploads(dir.File("s.dat"),
                                   {Local("one.kep", one), Local("two.kep", two)},
                                   {"A", "Missing", "B"}, failure));
    EXPECT_EQ(queue.Waiting(), 4u);
    queue.Start();
    // Each of the 4 jobs logs a start line and an end line, so 8 lines means every job has ended.
    ASSERT_TRUE(WaitForFtpLines(8));
    const std::vector<std::string> starts = {"++ Démarrage transfert FTP [one.kep]",
                                             "++ Démarrage transfert FTP [two.kep]"};
    // Files form the outer order and labels the inner one: one.kep goes to A, then to B, before
    // two.kep starts.
    EXPECT_TRUE(InOrder(FtpLogLines(), {starts[0], starts[0], starts[1], starts[1]}));
    EXPECT_TRUE(InOrder(server.Commands(), {"CWD a", "RNTO one.kep", "CWD b", "RNTO one.kep",
                                            "CWD a", "RNTO two.kep", "CWD b", "RNTO two.kep"}));
    for (const char* folder : {"a/", "b/"}) {
        EXPECT_TRUE(ReadWholeFile(server.RootFile(folder + std::string("one.kep"))) == one);
        EXPECT_TRUE(ReadWholeFile(server.RootFile(folder + std::string("two.kep"))) == two);
    }
}

// Twenty exports while the server is out of reach: each file waits once per
// server, and sends its newest content when the server is back.
TEST_F(FtpJobsThreadedTest, AWaitingUploadOfTheSameFileAndServerGivesWayToTheNewerOne) {
    ::mkdir(server.RootFile("a").c_str(), 0755);
    ::mkdir(server.RootFile("b").c_str(), 0755);
    std::string error;
    ASSERT_EQ(CFtpServerFile::Save({Server("a", "A"), Server("b", "B")}, dir.File("s.dat"), error),
              0);
    CFtpJobQueue queue(host, app->Log(), Factory());
    std::string failure;
    // The queue is not started, so all 20 rounds stay waiting. Each round overwrites the same two
    // local files.
    for (int i = 0; i < 20; ++i) {
        const std::string one = Local("one.kep", "one " + std::to_string(i));
        const std::string two = Local("two.kep", "two " + std::to_string(i));
        ASSERT_TRUE(queue.QueueUploads(dir.File("s.dat"), {one, two}, {"A"}, failure));
    }
    // Forty requests to A collapse to one waiting job per file.
    EXPECT_EQ(queue.Waiting(), 2u);
    // The same file to another server is another upload.
    ASSERT_TRUE(queue.QueueUploads(dir.File("s.dat"), {dir.File("one.kep")}, {"B"}, failure));
    EXPECT_EQ(queue.Waiting(), 3u);
    std::vector<std::string> replaced;
    // The replacements leave only two "still waiting" lines, one per file, so the note is written
    // once per waiting upload.
    for (const std::string& line : SplitText(LogText(), '\n'))
        if (line.find("still waiting") != std::string::npos) replaced.push_back(line);
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_NE(replaced[0].find("++ FTP upload [one.kep] to A still waiting: replaced by the newer "
                               "one"),
              std::string::npos);

    // Starting only now runs each waiting job once.
    queue.Start();
    ASSERT_TRUE(WaitForFtpLines(6));
    const std::vector<std::string> commands = server.Commands();
    // one.kep is stored once to A and once to B, and two.kep only to A.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "STOR one.kep.lock"), 2);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "STOR two.kep.lock"), 1);
    // Each server file holds the last round's content, written at i = 19.
    EXPECT_EQ(ReadWholeFile(server.RootFile("a/one.kep")), "one 19");
    EXPECT_EQ(ReadWholeFile(server.RootFile("a/two.kep")), "two 19");
    EXPECT_EQ(ReadWholeFile(server.RootFile("b/one.kep")), "one 19");
}

class FtpSlowServerThreadedTest : public FtpJobsThreadedTest {
protected:
    FtpSlowServerThreadedTest() : FtpJobsThreadedTest() {}
    // The base SetUp runs first, since Local writes into the fixture's directory.
    void SetUp() override {
        FtpJobsThreadedTest::SetUp();
        // 400 KB at 100 KB/s: the first upload runs for seconds.
        big = Local("big.kep", Bytes(400000));
    }
    std::string big;
    // Each test creates its own slow server with its own byte rate.
    std::unique_ptr<CFtpTestServer> slow;
};

TEST_F(FtpSlowServerThreadedTest, TwoQueuedWhileAThirdRunsFollowInQueueOrder) {
    slow.reset(new CFtpTestServer({.bytesPerSecond = 100000}));
    ASSERT_TRUE(slow->Started());
    CFtpJobQueue queue(host, app->Log(), Factory());
    queue.Start();
    queue.Queue(Upload(big, {"S", slow->Site(), "u", "secret", ""}));
    // Waiting for the store of big.kep makes sure the next two jobs are queued while it is
    // running.
    ASSERT_TRUE(slow->WaitForCommand("STOR big.kep.lock"));
    queue.Queue(Upload(Local("second.kep", "2"), {"S", slow->Site(), "u", "secret", ""}));
    queue.Queue(Upload(Local("third.kep", "3"), {"S", slow->Site(), "u", "secret", ""}));
    // The running job counts as busy but not as waiting, so only the two queued jobs are counted.
    EXPECT_TRUE(queue.IsBusy());
    EXPECT_EQ(queue.Waiting(), 2u);
    ASSERT_TRUE(WaitForFtpLines(6));
    // The jobs start and end strictly one after another, in the order they were queued.
    EXPECT_EQ(FtpLogLines(), (std::vector<std::string>{
                                 "++ Démarrage transfert FTP [big.kep]",
                                 "++ Transfert FTP terminé [big.kep]",
                                 "++ Démarrage transfert FTP [second.kep]",
                                 "++ Transfert FTP terminé [second.kep]",
                                 "++ Démarrage transfert FTP [third.kep]",
                                 "++ Transfert FTP terminé [third.kep]",
                             }));
}

// The exit does not wait for a long upload: the part sent stays under the
// lock name, the file's own name is untouched, and the log says what was cut.
TEST_F(FtpSlowServerThreadedTest, StopCutsTheRunningUploadShortAndDropsTheRest) {
    // 400 KB at 20 KB/s: twenty seconds to go.
    slow.reset(new CFtpTestServer({.bytesPerSecond = 20000}));
    ASSERT_TRUE(slow->Started());
    // The test relies on Stop, not on a timeout, to end the upload.
    CFtpJobQueue queue(host, app->Log(), Factory({60, 60}));
    queue.Start();
    const CFtpServer target = {"S", slow->Site(), "u", "secret", ""};
    queue.Queue(Upload(big, target));
    queue.Queue(Upload(Local("next.kep", "n"), target));
    // Stop is called only after some bytes have reached the lock file, so the upload is cut in the
    // middle.
    ASSERT_TRUE(WaitUntil(host, [&] {
        struct stat info {};
        return ::stat(slow->RootFile("big.kep.lock").c_str(), &info) == 0 && info.st_size > 0;
    }));
    const auto stopping = std::chrono::steady_clock::now();
    queue.Stop();
    // A stop bound, not a speed: the server would hold the upload for seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(3));
    EXPECT_FALSE(queue.IsBusy());
    // The cut upload is never renamed, so the real name never appears.
    EXPECT_FALSE(Exists(slow->RootFile("big.kep")));
    // The lock file holds only part of the data.
    EXPECT_LT(ReadWholeFile(slow->RootFile("big.kep.lock")).size(), ReadWholeFile(big).size());
    // Runs the work the host has pending before the log is read.
    host.RunPending();
    // Neither an end line nor an error line is logged for the cut upload.
    EXPECT_EQ(FtpLogLines(), (std::vector<std::string>{"++ Démarrage transfert FTP [big.kep]"}));
    const std::string log = LogText();
    EXPECT_NE(log.find("## FTP upload [big.kep] to S cut short at exit"), std::string::npos);
    EXPECT_NE(log.find("## 1 waiting FTP upload(s) dropped at exit"), std::string::npos);
    // A stop at exit counts as neither a success nor a failure.
    EXPECT_EQ(queue.Failed(), 0) << "cut short at exit is no failure";
    // Once stopped, the queue refuses new jobs.
    EXPECT_FALSE(queue.Queue(Upload(big, Server())));
    const std::vector<std::string> commands = slow->Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "STOR next.kep.lock"), 0);
    // next.kep was dropped unsent, and big.kep was never renamed.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "RNFR big.kep.lock"), 0);
}

TEST_F(FtpSlowServerThreadedTest, AServerThatStopsAnsweringFailsTheUploadAfterTheStallTime) {
    slow.reset(new CFtpTestServer({.bytesPerSecond = 100000}));
    ASSERT_TRUE(slow->Started());
    CFtpJob job = Upload(big, {"S", slow->Site(), "u", "secret", ""});
    int result = 0;
    // The upload runs on its own thread so the test can freeze the server in the middle of the
    // transfer.
    std::thread runner([&] {
        result = CFtpTransfer::RunUpload(job, *Factory({2, 2})(), [](const CFtpJob&) {});
    });
    ASSERT_TRUE(slow->WaitForCommand("STOR big.kep.lock"));
    // While the server is frozen, the factory's limits of 2 end the upload. join waits for that.
    slow->Freeze();
    runner.join();
    slow->Thaw();
    // 1 marks a failure after the transfer began, unlike the -2 and -3 returned by connection and
    // directory failures.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(job.status, CFtpJob::kFailed);
    EXPECT_NE(job.errorText.find("No answer from the server for 2 seconds"), std::string::npos)
        << job.errorText;
    EXPECT_FALSE(Exists(slow->RootFile("big.kep")));
}

class FtpTlsThreadedTest : public CFtpFixture {
protected:
    FtpTlsThreadedTest() : CFtpFixture({.tls = true}) {}
};

TEST_F(FtpTlsThreadedTest, UploadOverTlsChecksTheCertificate) {
    WriteWholeFile(dir.File("t.kep"), "secret results");
    CFtpJob job = CFtpJob::Create(true);
    job.SetServer(Server());
    job.SetLocalPath(dir.File("t.kep"));
    job.SetRemoteName("t.kep");
    EXPECT_EQ(job.site.rfind("ftps://", 0), 0u);
    // Not signed by an authority the system knows.
    EXPECT_EQ(CFtpTransfer::RunUpload(job, *Factory()(), [](const CFtpJob&) {}), -2);
    EXPECT_FALSE(Exists(server.RootFile("t.kep")));

    // Passing the server's certificate file makes the certificate trusted, so the same job now
    // succeeds.
    EXPECT_EQ(
        CFtpTransfer::RunUpload(job, *Factory({5, 5}, server.CertFile())(), [](const CFtpJob&) {}),
        0)
        << job.errorText;
    EXPECT_EQ(ReadWholeFile(server.RootFile("t.kep")), "secret results");
    // AUTH TLS comes before USER, so the login is sent over the encrypted channel.
    EXPECT_TRUE(InOrder(server.Commands(), {"AUTH TLS", "USER u", "STOR t.kep.lock"}));
}

}  // namespace
