// The console program run as a systemd service: what it tells the manager
// through a real NOTIFY_SOCKET, from start-up to the orderly exit.
#include "support/CChildProcess.h"
#include "support/CClosedPort.h"
#include "support/CNotifySocket.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

TEST(ConsoleServiceTest, TellsTheManagerReadyThenItsStateThenStoppingAndFeedsTheWatchdog) {
    CTempDir dir;
    CClosedPort closed;
    mkdir(dir.File("data").c_str(), 0700);
    WriteWholeFile(dir.File("data/Tarvex.ini"), "[IpicoBoxes]\r\nBoxHost0=127.0.0.1\r\nBoxPort0=" +
                                                    std::to_string(closed.Port()) +
                                                    "\r\nBoxIdDetector0=31\r\n");
    CNotifySocket manager(dir.File("notify"));
    CChildProcess tarvex(
        {BuiltProgram("tarvex"), "--console", "--data-dir", dir.File("data"), "--connect"},
        {"XDG_RUNTIME_DIR=" + dir.Path(), "LC_ALL=C", manager.Environment(),
         "WATCHDOG_USEC=400000"});

    ASSERT_TRUE(manager.WaitForLine("READY=1")) << "no READY=1";
    const int ready = manager.Find("READY=1");
    // READY comes with the state of that moment.
    EXPECT_NE(manager.Messages()[ready].find("\nSTATUS=No recorded detection; box 1 "),
              std::string::npos)
        << manager.Messages()[ready];
    EXPECT_TRUE(tarvex.WaitForLine("[Box 1] "));

    tarvex.Write("insert 12 10:00:00 31\n");
    ASSERT_TRUE(manager.WaitForLine("STATUS=1 detection recorded; box 1 "))
        << "the new count was never told";
    // Fed at least every 200 ms, half the time-out: three more soon.
    EXPECT_TRUE(manager.WaitForCount("WATCHDOG=1", manager.Count("WATCHDOG=1") + 3, 5s));

    tarvex.Write("quit\n");
    ASSERT_TRUE(manager.WaitForLine("STOPPING=1"));
    EXPECT_EQ(tarvex.Wait(), 0);
    const int stopping = manager.Find("STOPPING=1");
    EXPECT_EQ(manager.Count("READY=1"), 1);
    EXPECT_EQ(manager.Count("STOPPING=1"), 1);
    EXPECT_GT(manager.Find("STATUS=1 detection recorded"), ready);
    EXPECT_GT(stopping, manager.Find("STATUS=1 detection recorded"));
    EXPECT_EQ(manager.Find("WATCHDOG=1", stopping + 1), -1) << "fed after STOPPING=1";
}

}  // namespace
