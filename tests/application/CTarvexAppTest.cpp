/*
 * Tests the application's start-up. It checks the default configuration written in a fixed key
 * order with owner-only permissions, values read from an existing file over the defaults, and the
 * day stamps counted back from a configured day offset. It also checks the single-instance lock
 * and its overrides, refusal of an unusable data folder before anything is written, and the
 * incoming detection file's name. CAppFixture supplies the scripted host, the temporary folder,
 * Start and Options. One test also builds a core on the started application to see the day
 * indicator.
 */
#include "application/CTarvexCore.h"
#include "base/CProfile.h"
#include "support/CAppFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <sstream>

namespace {

// "key" of every "key=value" line, in file order, with its section.
std::vector<std::string> KeysInOrder(const std::string& ini) {
    std::vector<std::string> keys;
    std::istringstream in(ini);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        // Lines are split on '\n', so a trailing '\r' from CRLF endings is dropped before parsing.
        // The key ends at the first '=', so a value holding '=' stays whole.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[')
            section = line;
        else if (const size_t eq = line.find('='); eq != std::string::npos)
            keys.push_back(section + line.substr(0, eq) + "=" + line.substr(eq + 1));
    }
    return keys;
}

using StartupTest = CAppFixture;

TEST_F(StartupTest, AnEmptyConfigurationGetsEveryKeyAtItsDefaultInStartupOrder) {
    ASSERT_TRUE(Start());
    const std::string documents = app->Folders().DocumentsFolder();
    // The export file defaults into the documents folder and SoftwareLocation into the fixture's
    // program folder. Any key out of order fails the comparison.
    const std::vector<std::string> expected = {
        "[Settings]GMacshaIgnoreInputMsDelta=50",
        "[Settings]GMacshaIgnoreOutputMsDelta=300",
        "[Settings]GMacshaReadMsDelta=1",
        "[Settings]GMacshaEmptyDetectionsActions=-",
        "[Settings]GMacshaExportFile=" + documents + "/Tarvex.kep",
        "[Settings]GMacshaSendNumbers=1",
        "[Settings]GMacshaIgnoreUnknownTags=0",
        "[Settings]SleepMilliAfterLeadingStart=3000",
        "[Settings]SleepMilliAfterLeadingStop=3000",
        "[Settings]SleepMilliAfterSetTime=2000",
        "[Settings]GBoxReconnectSeconds=30",
        "[Settings]GDaysToAdd=0",
        "[Settings]GDurableIncoming=1",
        "[Settings]GClockCheckMinutes=10",
        "[Settings]GClockWarnMs=100",
        "[DirectConnection]Port=8283",
        "[DirectConnection]Host=localhost",
        "[DirectConnection]ReconnectSeconds=15",
        "[Application]SoftwareLocation=" + dir.File("program"),
    };
    EXPECT_EQ(KeysInOrder(ConfigText()), expected);

    struct stat info {};
    ASSERT_EQ(stat(dir.File("data/Tarvex.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the configuration may hold passwords";
}

TEST_F(StartupTest, ValuesInTheFileWinOverDefaults) {
    mkdir(dir.File("data").c_str(), 0700);
    // The file sets keys that are absent from the default list, yet they are still read. Its line
    // endings are CRLF.
    WriteWholeFile(dir.File("data/Tarvex.ini"),
                   "[Settings]\r\nGMacshaIgnoreInputMsDelta=120\r\nGMacshaConnectionTimeout=5\r\n"
                   "GMacshaBeepWhenQuit=0\r\nGClockWarnMs=250\r\n[DirectConnection]\r\n"
                   "Host=race-pc\r\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->Settings().GMacshaIgnoreInputMsDelta, 120);
    EXPECT_EQ(app->Settings().GMacshaConnectionTimeout, 5);
    EXPECT_FALSE(app->Settings().GMacshaBeepWhenQuit);
    EXPECT_EQ(app->Settings().GClockWarnMs, 250);
    EXPECT_EQ(app->Settings().Host, "race-pc");
    // CProfile reads the same value straight from the file, so the file kept the value set there.
    EXPECT_EQ(CProfile::ReadInt("Settings", "GMacshaIgnoreInputMsDelta", 0), 120);
}

TEST_F(StartupTest, ARestartOnALaterEventDayKeepsTheRaceDayAsDayZero) {
    mkdir(dir.File("data").c_str(), 0700);
    // With GDaysToAdd=2, Stamp(0) falls two days before the fixture clock's day, and the stamps
    // run on by one day each.
    WriteWholeFile(dir.File("data/Tarvex.ini"), "[Settings]\r\nGDaysToAdd=2\r\n");
    ASSERT_TRUE(Start());
    const CDayStamps& stamps = app->DayStamps();
    EXPECT_EQ(stamps.Stamp(0), "20260607");
    EXPECT_EQ(stamps.Stamp(1), "20260608");
    EXPECT_EQ(stamps.Stamp(2), "20260609");
    EXPECT_EQ(stamps.Stamp(3), "20260610");

    CRecordingView view;
    CTarvexCore core(*app, view);
    core.Initialize();
    // A tick lets the core show its day indicator: 2 days × 24 h gives "+48h".
    host.Advance(1000);
    EXPECT_EQ(app->Settings().GDaysToAdd, 2);
    ASSERT_FALSE(view.dayIndicators.empty());
    EXPECT_EQ(view.dayIndicators.back(), "+48h");
}

TEST_F(StartupTest, StampsAcrossAMonthEnd) {
    // Stamp(3), three days after the second-to-last day of the year, rolls into the next month and
    // year.
    host.SetNow(At("2026-12-30 08:00:00"));
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->DayStamps().Stamp(0), "20261230");
    EXPECT_EQ(app->DayStamps().Stamp(3), "20270102");
}

TEST_F(StartupTest, ASecondInstanceIsRefusedUnlessForcedOrCtrlIsHeld) {
    ASSERT_TRUE(Start());

    CScriptedHost second;
    // While the first instance holds the lock, a plain second start fails with one message.
    CTarvexApp refused(second, Options());
    EXPECT_FALSE(refused.InitInstance());
    ASSERT_EQ(second.messages.size(), 1u);
    EXPECT_EQ(second.messages[0].text,
              "Sorry...\nTarvex is already started and cannot be started twice...");

    CStartOptions forced = Options();
    // Forcing starts anyway, still with one message shown.
    forced.force = true;
    CScriptedHost third;
    EXPECT_TRUE(CTarvexApp(third, forced).InitInstance());
    EXPECT_EQ(third.messages.size(), 1u);

    CScriptedHost withCtrl;
    // Holding Ctrl starts too, without forcing.
    withCtrl.ctrlHeld = true;
    EXPECT_TRUE(CTarvexApp(withCtrl, Options()).InitInstance());

    // Once the lock is released, a plain start succeeds with no message.
    app->ReleaseInstance();
    CScriptedHost afterExit;
    EXPECT_TRUE(CTarvexApp(afterExit, Options()).InitInstance());
    EXPECT_TRUE(afterExit.messages.empty());
}

// Without its data folder the program would have saved its configuration and
// detections under the root folder: it must not start at all, and say why.
TEST_F(StartupTest, AnUnusableDataFolderEndsStartUpBeforeAnythingIsWritten) {
    WriteWholeFile(dir.File("plain"), "");
    struct Case {
        std::string dataDir;
        std::string reason;
    };
    // The cases are a regular file, a path under that file, and a path under /proc. The last has
    // no expected reason, so only the prefix is matched.
    const std::vector<Case> cases = {
        {dir.File("plain"), "Not a directory"},
        {dir.File("plain/data"), "Not a directory"},
        {"/proc/tarvex-test", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataDir);
        CStartOptions options = Options();
        options.dataDir = c.dataDir;
        CScriptedHost refusedHost;
        CTarvexApp refused(refusedHost, options);
        EXPECT_FALSE(refused.InitInstance());
        EXPECT_NE(refused.StartError().find("data folder " + c.dataDir + ": " + c.reason),
                  std::string::npos)
            << refused.StartError();
        // Not even the lock: another instance may start on a sound folder.
        EXPECT_EQ(ReadWholeFile(dir.File("plain")), "");
        // No lock file and no data folder were made next to the fixture's files.
        EXPECT_FALSE(std::filesystem::exists(dir.File("Tarvex.mtx")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("data")));
    }
}

TEST_F(StartupTest, IncomingDetectionFileIsNamedAfterTheStart) {
    ASSERT_TRUE(Start());
    // The file is named with the date and time of the start, taken from the host clock.
    EXPECT_EQ(app->IncomingDetectionFilePath(),
              dir.File("data/logfiles/Tarvex-20260609-140305.dat"));
}

}  // namespace
