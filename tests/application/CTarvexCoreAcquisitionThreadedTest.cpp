// The main window's acquisition commands end to end: a simulated box on
// loopback, the real box thread, the detection list and its files, the views.
#include "CBoxSimulator.h"
#include "application/CTarvexCore.h"
#include "base/CProfile.h"
#include "support/CAppFixture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class TarvexCoreAcquisitionThreadedTest : public CAppFixture {
protected:
    void SetUp() override {
        CBoxSimulator::COptions options;
        options.chipPrefix = "AA";
        box = std::make_unique<CBoxSimulator>(options);
        std::string error;
        ASSERT_TRUE(box->Start(error)) << error;
        // Only the lines a test sends: an empty script line is skipped by readers.
        CBoxSimulator::CStream quiet;
        quiet.scriptLines = {""};
        box->SetStream(quiet);
        // The box clock shows the scripted day, so detections fall on event day 0.
        box->SetClockOffset(std::chrono::duration_cast<std::chrono::milliseconds>(
            host.Now() - std::chrono::system_clock::now()));
        ASSERT_TRUE(Start());
        WriteWholeFile(dir.File("data/ChipTable.dtb"), "AA-000001\t101\r\nAA-000002\t102\r\n");
    }

    void TearDown() override {
        if (core) core->Exit(true);
        host.RunPending();
    }

    void DeclareBox(int index, int port) {
        const std::string i = std::to_string(index);
        CProfile::WriteText("IpicoBoxes", "BoxHost" + i, "127.0.0.1");
        CProfile::WriteInt("IpicoBoxes", "BoxPort" + i, port);
        CProfile::WriteText("IpicoBoxes", "BoxIdDetector" + i, "3" + std::to_string(index + 1));
    }

    void Open() {
        core = std::make_unique<CTarvexCore>(*app, view);
        core->Initialize();
        host.RunPending();
    }

    // Waits for `count` recorded detections and their rows on the window
    // thread's ticks. A box thread queues a detection's row only after the
    // detection is counted, so the count alone does not say its row is there.
    void WaitForCount(int count) {
        const size_t rows = static_cast<size_t>(count);
        ASSERT_TRUE(WaitUntil([&] { return view.detectionRows.size() >= rows; }, 10s,
                              [&] { host.Advance(CDetectionFeed::kTickPeriodMs); }));
        ASSERT_EQ(core->Detections().Count(), count);
    }

    void Connect() {
        core->ToggleAcquisition();
        ASSERT_TRUE(box->WaitFor([this] { return box->IsPushing(); }, 5s));
    }

    std::unique_ptr<CBoxSimulator> box;
    CRecordingView view;
    std::unique_ptr<CTarvexCore> core;
};

TEST_F(TarvexCoreAcquisitionThreadedTest, DetectionsAreRecordedMirroredAndShown) {
    DeclareBox(0, box->Port());
    Open();
    Connect();
    // Started, then only the GETTIMEs of the clock measured on connection.
    std::vector<std::string> commands = box->ReceivedCommands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 2),
              (std::vector<std::string>{"START", "PUSHTAGS;true"}));
    EXPECT_EQ(std::count(commands.begin() + 2, commands.end(), "GETTIME"),
              static_cast<long>(commands.size()) - 2);
    EXPECT_TRUE(core->IsAcquiring());

    box->SendLines({box->DetectionLine("000001", At("2026-06-09 14:03:05")),
                    box->DetectionLine("000007", At("2026-06-09 14:03:06"))});
    WaitForCount(2);

    EXPECT_EQ(ReadWholeFile(core->IncomingFilePath()),
              "1\t31\t101\t1\t14:03:05.00\t1\r\n2\t31\t000007\t1\t14:03:06.00\t1\r\n");
    ASSERT_EQ(view.detectionRows.size(), 2u);
    EXPECT_EQ(view.detectionRows[0], "14:03:05\t[1:" + std::to_string(box->Port()) + " 31]\t# 101");
    EXPECT_EQ(view.counts.back(), "2 detections recorded");
    EXPECT_NE(std::find(host.sounds.begin(), host.sounds.end(), ESound::Connected),
              host.sounds.end());
    EXPECT_NE(std::find(host.sounds.begin(), host.sounds.end(), ESound::Detection),
              host.sounds.end());
    host.Advance(CTarvexCore::kRefreshDelayMs);
    ASSERT_FALSE(view.boxStates.empty());
    EXPECT_TRUE(Contains(view.boxStates.back(), "[Box 1] [1:"));
    EXPECT_TRUE(Contains(view.boxStates.back(), " 31] Box connected"));

    // Releasing the toggle asks first; No changes nothing.
    host.answers = {false};
    EXPECT_FALSE(core->ReleaseAcquisition());
    EXPECT_TRUE(core->IsAcquiring());
    host.answers = {true};
    EXPECT_TRUE(core->ReleaseAcquisition());
    EXPECT_FALSE(core->IsAcquiring());
    EXPECT_EQ(view.acquiring.back(), false);
}

TEST_F(TarvexCoreAcquisitionThreadedTest, ForgetStartsANewListAndANewIncomingFile) {
    DeclareBox(0, box->Port());
    Open();
    Connect();
    box->SendLines({box->DetectionLine("000001", At("2026-06-09 14:03:05")),
                    box->DetectionLine("000002", At("2026-06-09 14:03:06"))});
    WaitForCount(2);
    const std::string firstFile = core->IncomingFilePath();

    host.SetNow(At("2026-06-09 15:00:00"));
    host.answers = {true};
    core->ForgetDetections();
    EXPECT_EQ(host.questions.back(), CTarvexCore::kResetQuestion);
    EXPECT_EQ(view.counts.back(), "No recorded detection");
    EXPECT_TRUE(view.detectionRows.empty());
    EXPECT_TRUE(Contains(LogText(), "+ Detection list reset done. (2 detections)"));
    EXPECT_EQ(core->IncomingFilePath(), dir.File("data/logfiles/Tarvex-20260609-150000.dat"));

    // The repeat filter forgot the chip too: the same read is recorded again.
    box->SendLines({box->DetectionLine("000001", At("2026-06-09 14:03:05"))});
    WaitForCount(1);
    EXPECT_EQ(ReadWholeFile(core->IncomingFilePath()), "1\t31\t101\t1\t14:03:05.00\t1\r\n");
    EXPECT_EQ(ReadWholeFile(firstFile),
              "1\t31\t101\t1\t14:03:05.00\t1\r\n2\t31\t102\t1\t14:03:06.00\t1\r\n");
}

TEST_F(TarvexCoreAcquisitionThreadedTest, ForgetWithAnEmptyListAsksNothing) {
    Open();
    core->ForgetDetections();
    EXPECT_TRUE(host.questions.empty());
    EXPECT_FALSE(Contains(LogText(), "reset done"));
}

TEST_F(TarvexCoreAcquisitionThreadedTest, ConnectingWithoutADeclaredBoxAlerts) {
    DeclareBox(1, 0);  // a port of 0 leaves the slot undeclared whatever its host
    Open();
    core->ToggleAcquisition();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "No Macsha box has been declared in your configuration !!!");
    EXPECT_TRUE(
        Contains(LogText(), "######## No Macsha box has been declared in your configuration !!!"));
    EXPECT_FALSE(core->IsAcquiring());
}

TEST_F(TarvexCoreAcquisitionThreadedTest, ExportWritesTheActiveDetectionsAndRemoveLeavesThemOut) {
    DeclareBox(0, box->Port());
    // In a folder that does not exist yet, like a fresh account's documents.
    CProfile::WriteText("Settings", "GMacshaExportFile", dir.File("Documents/export.kep"));
    app->Settings().GMacshaExportFile = dir.File("Documents/export.kep");
    Open();
    core->ExportDetections();  // nothing recorded: nothing written
    EXPECT_FALSE(Contains(LogText(), "Detections exported"));

    Connect();
    box->SendLines({box->DetectionLine("000001", At("2026-06-09 14:03:05")),
                    box->DetectionLine("000002", At("2026-06-09 14:03:06")),
                    box->DetectionLine("000003", At("2026-06-09 14:03:07"))});
    WaitForCount(3);

    host.answers = {true};
    ASSERT_TRUE(core->RemoveOrRestoreDetections({1}, /*remove=*/true));
    EXPECT_EQ(host.questions.back(), "Remove detection 14:03:06.00 of runner 102 ?");
    EXPECT_EQ(view.counts.back(), "2 detections recorded");
    // Removing rows that are all removed already is not offered.
    EXPECT_FALSE(core->RemoveOrRestoreDetections({1}, /*remove=*/true));

    core->ExportDetections();
    EXPECT_EQ(ReadWholeFile(dir.File("Documents/export.kep")),
              "1\t31\t101\t1\t14:03:05.00\t1\r\n2\t31\t000003\t1\t14:03:07.00\t1\r\n");
    EXPECT_TRUE(
        Contains(LogText(), "+ Detections exported in file [" + dir.File("Documents/export.kep")));
}

}  // namespace
