// The FTP worker lives with the program: started at start-up, stopped by the
// exit, after which nothing more is queued.
#include "ftp/CFtpJobQueue.h"
#include "ftp/FtpTestSupport.h"
#include "support/CCoreFixture.h"

#include <gtest/gtest.h>

namespace {

class FtpStartupThreadedTest : public CCoreFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start());
        OpenCore();
    }
};

TEST_F(FtpStartupThreadedTest, StartUpStartsTheWorkerAndExitStopsIt) {
    CFtpJob job = CFtpJob::Create(true);
    job.SetServer({"Club", "127.0.0.1:1", "u", "p", ""});
    job.SetLocalPath(dir.File("absent.kep"));
    job.SetRemoteName("absent.kep");
    ASSERT_TRUE(app->FtpJobs().Queue(job));
    ASSERT_TRUE(WaitUntil(host, [&] {
        return LogText().find("++ Erreur transfert FTP [absent.kep] : Can't open sourceFile") !=
               std::string::npos;
    }));

    host.ctrlHeld = true;
    ASSERT_TRUE(core->Exit(true));
    EXPECT_FALSE(app->FtpJobs().Queue(job));
}

}  // namespace
