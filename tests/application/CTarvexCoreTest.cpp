/*
 * Tests the core's start-up, day check, exit, log level and chip table commands on a scripted host
 * with a recording view, with no box or link thread involved. Each test writes any configuration
 * or table files it needs before Open starts the application and opens the core. The host's clock
 * and its queued answers drive the timers and the questions. The checks then read the log text,
 * the view's records, the host's messages and sounds, and the profile.
 */
#include "application/CTarvexCore.h"
#include "base/CProfile.h"
#include "support/CCoreFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class TarvexCoreTest : public CCoreFixture {
protected:
    void Open() {
        ASSERT_TRUE(Start());
        OpenCore();
    }
};

// After a leading CRLF the banner comes first, then the incoming folder, then the table from
// program/MacshaTable.dtb, whose two lines count as two entries.
TEST_F(TarvexCoreTest, InitialisationWritesTheBannerLoadsTheTableAndShowsTheWindow) {
    WriteWholeFile(dir.File("program/MacshaTable.dtb"), "12 ABC123\r\n13 ABC124\r\n");
    Open();
    const std::string log = LogText();
    EXPECT_EQ(log.substr(0, 2), "\r\n");
    EXPECT_TRUE(Contains(log, " : ------------------------ Starting Tarvex version Version 1.20"));
    EXPECT_TRUE(Contains(log, "+++ Incoming detections saved in " + dir.File("data/logfiles/")));
    EXPECT_TRUE(Contains(log, "+++ Chip translation table loaded (2 entries). File " +
                                  dir.File("program/MacshaTable.dtb")));
    EXPECT_LT(log.find("Starting Tarvex"), log.find("Incoming detections"));

    EXPECT_EQ(view.version, "Version 1.20 - 9 jun 2o26");
    EXPECT_EQ(view.logLevelChoice, 2);  // " 50   [Medium]"
    ASSERT_FALSE(view.counts.empty());
    EXPECT_EQ(view.counts.back(), "No recorded detection");
    EXPECT_TRUE(view.dayIndicators.empty()) << "day 0 shows no indicator";
    EXPECT_TRUE(host.IsTimerRunning(ETimer::DayCheck));
    for (const char* key :
         {"BAbsClock", "LogWinLevel", "LogFileLevel", "BLogDetections", "BScrollDetections"})
        EXPECT_TRUE(Contains(ConfigText(), std::string(key) + "=")) << key;
}

// Starting one second before midnight: at 500 ms it is still day 0; 1000 ms later the date is the
// next day, so GDaysToAdd becomes 1, is stored in the profile and is shown as "+24h". A date
// matching no event day sets it back to 0 and shows an empty indicator.
TEST_F(TarvexCoreTest, DayCheckFollowsTheDateAcrossMidnightAndBack) {
    host.SetNow(At("2026-06-09 23:59:59"));
    Open();
    host.Advance(500);
    EXPECT_EQ(app->Settings().GDaysToAdd, 0);

    host.Advance(1000);  // past midnight of the race day
    EXPECT_EQ(app->Settings().GDaysToAdd, 1);
    EXPECT_EQ(CProfile::ReadInt("Settings", "GDaysToAdd", -1), 1);
    EXPECT_EQ(view.dayIndicators, std::vector<std::string>{"+24h"});

    host.SetNow(At("2026-07-01 10:00:00"));  // a date that matches no event day
    host.Advance(500);
    EXPECT_EQ(app->Settings().GDaysToAdd, 0);
    EXPECT_EQ(CProfile::ReadInt("Settings", "GDaysToAdd", -1), 0);
    EXPECT_EQ(view.dayIndicators, (std::vector<std::string>{"+24h", ""}));
}

// A No leaves the module running: the exit sound plays and the question is asked, but nothing is
// logged and the day check keeps ticking. A Yes logs the exit lines, stops the timer and empties
// the chip table.
TEST_F(TarvexCoreTest, ExitAsksFirstAndStaysOnNo) {
    Open();
    host.answers = {false};
    EXPECT_FALSE(core->Exit(false));
    EXPECT_EQ(host.sounds, std::vector<ESound>{ESound::Exit});
    EXPECT_EQ(host.questions,
              std::vector<std::string>{"Do you really want to exit the acquisition module ?"});
    EXPECT_FALSE(Contains(LogText(), "Sortie"));
    EXPECT_TRUE(host.IsTimerRunning(ETimer::DayCheck));

    host.answers = {true};
    EXPECT_TRUE(core->Exit(false));
    const std::string log = LogText();
    EXPECT_TRUE(Contains(log, " : + Sortie du module d'acquisition...\r\n"));
    EXPECT_TRUE(log.ends_with(" : ------------------------ Sortie Tarvex\r\n"));
    EXPECT_FALSE(host.IsTimerRunning(ETimer::DayCheck));
    EXPECT_EQ(core->ChipTable().ChipTableCount(), 0);
}

// With true there is no sound and no question, yet the exit is logged as with a confirmed one.
TEST_F(TarvexCoreTest, ExitWithCtrlHeldSkipsSoundAndQuestion) {
    Open();
    EXPECT_TRUE(core->Exit(true));
    EXPECT_TRUE(host.sounds.empty());
    EXPECT_TRUE(host.questions.empty());
    EXPECT_TRUE(LogText().ends_with(" : ------------------------ Sortie Tarvex\r\n"));
}

// GMacshaBeepWhenQuit=0 in Tarvex.ini silences the exit sound even though the question is still
// answered Yes.
TEST_F(TarvexCoreTest, NoExitSoundWhenTheOperatorTurnedItOff) {
    mkdir(dir.File("data").c_str(), 0700);
    WriteWholeFile(dir.File("data/Tarvex.ini"), "[Settings]\r\nGMacshaBeepWhenQuit=0\r\n");
    Open();
    host.answers = {true};
    EXPECT_TRUE(core->Exit(false));
    EXPECT_TRUE(host.sounds.empty());
}

// Choice 3 maps to level 75, which the log applies and the profile stores as LogWinLevel; an entry
// at exactly 75 is still shown.
TEST_F(TarvexCoreTest, ChoosingALogLevelAppliesLogsAndStoresIt) {
    Open();
    core->SelectLogLevel(3);  // " 75   [High]"
    EXPECT_EQ(app->Log().Level(), 75);
    EXPECT_EQ(CProfile::ReadInt("Settings", "LogWinLevel", -1), 75);
    ASSERT_FALSE(view.logLines.empty());
    EXPECT_TRUE(view.logLines.back().ends_with(" + Log level set to 75"));

    app->Log().Log(75, "now shown");
    EXPECT_TRUE(view.logLines.back().ends_with(" now shown"));
}

// 30 matches no choice, so the combo gets -1, yet the level still applies: 40 is hidden and 25 is
// shown, adding one line.
TEST_F(TarvexCoreTest, ALevelMatchingNoChoiceLeavesTheComboEmptyButStillFilters) {
    mkdir(dir.File("data").c_str(), 0700);
    WriteWholeFile(dir.File("data/Tarvex.ini"), "[Settings]\r\nLogWinLevel=30\r\n");
    Open();
    EXPECT_EQ(view.logLevelChoice, -1);
    const size_t shown = view.logLines.size();
    app->Log().Log(40, "hidden");
    app->Log().Log(25, "shown");
    EXPECT_EQ(view.logLines.size(), shown + 1);
}

// With no table file, reload returns false with an exclamation message naming both file names.
// Once IpicoTable.dtb appears in data, it returns true and shows an information message whose text
// is also the last log line.
TEST_F(TarvexCoreTest, ReloadReportsTheResultInTheLogAndAMessage) {
    Open();
    EXPECT_FALSE(core->ReloadChipTable());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "### No chip translation table found (file ChipTable.dtb or IpicoTable.dtb)");
    EXPECT_EQ(host.messages[0].icon, CHost::EIcon::Exclamation);

    WriteWholeFile(dir.File("data/IpicoTable.dtb"), "7 AAA\n");
    EXPECT_TRUE(core->ReloadChipTable());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text, "+++ Chip translation table loaded (1 entries). File " +
                                         dir.File("data/IpicoTable.dtb"));
    EXPECT_EQ(host.messages[1].icon, CHost::EIcon::Information);
    EXPECT_TRUE(view.logLines.back().ends_with(host.messages[1].text));
}

// Clearing empties the view's log lines and plays only the Cleared sound.
TEST_F(TarvexCoreTest, ClearingTheLogEmptiesItAndPlaysTheClearSound) {
    Open();
    ASSERT_FALSE(view.logLines.empty());
    core->ClearLog();
    EXPECT_TRUE(view.logLines.empty());
    EXPECT_EQ(host.sounds, std::vector<ESound>{ESound::Cleared});
}

}  // namespace
