// The general settings against the configuration file: what each load reads
// and writes back, what the configuration dialog's OK saves, single saves.
#include "base/CProfile.h"
#include "base/CSettings.h"

#include <gtest/gtest.h>

#include "support/CTempDir.h"

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Points CProfile at a file in this test's folder; the destructor clears the path again so it
    // does not outlive the folder.
    SettingsTest() { CProfile::SetProfileFile(dir.File("Tarvex.ini")); }
    ~SettingsTest() override { CProfile::SetProfileFile(""); }

    std::string File() const { return ReadWholeFile(dir.File("Tarvex.ini")); }

    CTempDir dir;
};

TEST_F(SettingsTest, LoadsWriteBackWhatTheyReadAndLeaveReadOnlyKeysUnlisted) {
    // Lines end in CRLF as the settings file writes them; only three keys are present, so the
    // loads must fill in the rest.
    WriteWholeFile(dir.File("Tarvex.ini"),
                   "[Settings]\r\nGMacshaSendNumbers=2\r\nGMacshaConnectionTimeout=7\r\n"
                   "LogWinLevel=80\r\n");
    CSettings settings;
    settings.LoadStartupSettings("/docs/Tarvex.kep");
    settings.LoadWindowSettings();

    EXPECT_TRUE(settings.GMacshaSendNumbers);
    EXPECT_EQ(settings.GMacshaConnectionTimeout, 7);
    EXPECT_EQ(settings.LogWinLevel, 80);
    EXPECT_EQ(settings.GMacshaExportFile, "/docs/Tarvex.kep");
    // A flag goes back as the number the operator wrote.
    EXPECT_EQ(CProfile::ReadText("Settings", "GMacshaSendNumbers", ""), "2");
    struct SCase {
        const char* section;
        const char* key;
        const char* expected;  // "" when the load must not list it
    };
    // Keys absent from the file come back with what the loads wrote, such as
    // SleepMilliAfterSetTime=2000, Host=localhost or LogFileLevel=75. The export file is the path
    // passed to LoadStartupSettings. The two beep keys must stay out of the file entirely.
    for (const SCase& c : std::initializer_list<SCase>{
             {"Settings", "GMacshaExportFile", "/docs/Tarvex.kep"},
             {"Settings", "GMacshaConnectionTimeout", "7"},
             {"Settings", "GMacshaBeepDetections", ""},
             {"Settings", "GMacshaBeepWhenQuit", ""},
             {"Settings", "SleepMilliAfterSetTime", "2000"},
             {"DirectConnection", "Host", "localhost"},
             {"Settings", "LogFileLevel", "75"},
             {"Settings", "BScrollDetections", "1"},
         })
        EXPECT_EQ(CProfile::ReadText(c.section, c.key, ""), c.expected) << c.key;
}

// Values changed in memory and saved by SaveConfigurationSettings must be read by a fresh
// CSettings that goes through the same two loads.
TEST_F(SettingsTest, TheDialogsSaveReachesTheNextStart) {
    CSettings settings;
    settings.LoadStartupSettings("/docs/Tarvex.kep");
    settings.LoadWindowSettings();
    settings.GMacshaIgnoreInputMsDelta = 70;
    settings.GMacshaExportFile = "/race/out.kep";
    settings.Port = 9000;
    settings.Host = "race-pc";
    settings.GDaysToAdd = 2;
    settings.GMacshaBeepWhenQuit = false;
    settings.GMacshaIgnoreUnknownTags = true;
    settings.BLogDetections = false;
    // Not the dialog's: stays as loaded.
    settings.SleepMilliAfterSetTime = 10;
    settings.SaveConfigurationSettings();

    CSettings next;
    next.LoadStartupSettings("/docs/Tarvex.kep");
    next.LoadWindowSettings();
    EXPECT_EQ(next.GMacshaIgnoreInputMsDelta, 70);
    EXPECT_EQ(next.GMacshaExportFile, "/race/out.kep");
    EXPECT_EQ(next.Port, 9000);
    EXPECT_EQ(next.Host, "race-pc");
    EXPECT_EQ(next.GDaysToAdd, 2);
    EXPECT_FALSE(next.GMacshaBeepWhenQuit);
    EXPECT_TRUE(next.GMacshaIgnoreUnknownTags);
    EXPECT_FALSE(next.BLogDetections);
    // 2000 is the value the loads write back, as the previous test shows, so the 10 set above was
    // never saved.
    EXPECT_EQ(next.SleepMilliAfterSetTime, 2000);
}

// Save takes a member pointer and writes that member alone. Host changes in memory here but never
// reaches the file.
TEST_F(SettingsTest, OneSaveWritesItsKeyAlone) {
    CSettings settings;
    settings.LogWinLevel = 25;
    settings.BScrollDetections = false;
    settings.Host = "ignored";
    EXPECT_TRUE(settings.Save(&CSettings::LogWinLevel));
    EXPECT_TRUE(settings.Save(&CSettings::BScrollDetections));
    // With no load first the file starts empty, so it holds exactly the two saves, in call order,
    // under one [Settings] section with CRLF line ends.
    EXPECT_EQ(File(), "[Settings]\r\nLogWinLevel=25\r\nBScrollDetections=0\r\n");
}

}  // namespace
