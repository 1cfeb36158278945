// The main window's direct link to the race software, end to end: a
// simulated race software on loopback, the real link thread, the answers as
// the operator sees them; and times inserted by hand.
#include "CBoxSimulator.h"
#include "CRaceSimulator.h"
#include "application/CTarvexCore.h"
#include "base/CProfile.h"
#include "support/CAppFixture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

template <class T>
bool Has(const std::vector<T>& items, const T& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

class TarvexCoreLinkThreadedTest : public CAppFixture {
protected:
    void StartRaceSoftware(const std::string& version = "4,5,2,1") {
        CRaceSimulator::COptions options;
        options.version = version;
        options.runners = {{125, "DUPONT", "Jean", "M", "Veteran 1", "V1", "Les Lievres"}};
        race = std::make_unique<CRaceSimulator>(options);
        std::string error;
        ASSERT_TRUE(race->Start(error)) << error;
    }

    void Open() {
        ASSERT_TRUE(Start());
        CProfile::WriteText("IpicoBoxes", "BoxHost0", "127.0.0.1");
        CProfile::WriteInt("IpicoBoxes", "BoxPort0", 1);  // declared, never connected here
        CProfile::WriteText("IpicoBoxes", "BoxIdDetector0", "31");
        app->Settings().Host = "127.0.0.1";
        app->Settings().Port = race ? race->Port() : 1;
        app->Settings().ReconnectSeconds = 1;
        core = std::make_unique<CTarvexCore>(*app, view);
        core->Initialize();
        core->SelectLogLevel(4);  // 100: every entry, the link's own included
        host.RunPending();
    }

    void TearDown() override {
        if (core) core->Exit(true);
        host.RunPending();
    }

    // Runs the window thread (posted tasks and its collection tick) until
    // `done` holds; false after a few seconds.
    template <class TPredicate>
    bool Pump(TPredicate done, std::chrono::seconds timeout = 10s) {
        return WaitUntil(done, timeout, [this] {
            host.RunPending();
            host.Advance(CDetectionFeed::kTickPeriodMs);
        });
    }

    void Connect() {
        core->SetLinkWanted(true);
        ASSERT_TRUE(Pump([this] { return core->LinkLook() == CMainView::ELinkLook::Connected; }));
    }

    std::unique_ptr<CRaceSimulator> race;
    CRecordingView view;
    std::unique_ptr<CTarvexCore> core;
};

TEST_F(TarvexCoreLinkThreadedTest, ConnectingSendsTheStartupRequestsAndLogsTheirAnswers) {
    StartRaceSoftware();
    Open();
    Connect();
    EXPECT_EQ(view.linkLooks.front(), CMainView::ELinkLook::Connecting);
    EXPECT_TRUE(Has(host.sounds, ESound::Connected));
    EXPECT_TRUE(Contains(LogText(), "+ Connection to Pelorus-Pro successful"));

    host.Advance(CTarvexCore::kStartupRequestsDelayMs);
    ASSERT_TRUE(race->WaitFor([this] { return race->CommandCount() >= 7; }, 5s));
    const std::vector<std::string> expected = {
        "GetMode()",    "GetUserName()",         "GetCompetitionName()", "GetFilename()",
        "GetVersion()", "GetPrintableVersion()", "GetDetectorList()"};
    EXPECT_EQ(race->ReceivedCommands(), expected);
    ASSERT_TRUE(Pump([this] { return Contains(LogText(), "$$$ Version: 4,5,2,1"); }));
    EXPECT_TRUE(Contains(LogText(), ">>> NFO:27 4,5,2,1"));
    EXPECT_TRUE(host.messages.empty()) << "a recent race software is not cut off";

    // The keep-alive goes out every 30 s; its answer is not logged.
    host.Advance(CTarvexCore::kPingPeriodMs);
    ASSERT_TRUE(
        race->WaitFor([this] { return Has(race->ReceivedCommands(), std::string("Ping()")); }, 5s));
    // The simulated race software answers in order: once the answer to a
    // command sent after the ping is in, the ping's answer was handled.
    core->Link().Send("GetMode()");
    ASSERT_TRUE(Pump([this] {
        const std::string log = LogText();
        return log.find("$$$ Application") != log.rfind("$$$ Application");
    }));
    EXPECT_TRUE(Contains(LogText(), ">>> NFO:20"));
    EXPECT_FALSE(Contains(LogText(), "$$$ Ping"));
}

TEST_F(TarvexCoreLinkThreadedTest, AManualTimeGoesToTheRaceSoftwareAndItsResultIsShown) {
    StartRaceSoftware();
    Open();
    Connect();
    CManualInput input;
    input.bib = " 125 ";
    input.time = "10:02:03.45";
    input.detectorIndex = 0;
    ASSERT_TRUE(core->InsertDetection(input));
    EXPECT_TRUE(Contains(LogText(),
                         "+++ Added manual detecttion for box 31 at 10:02:03.45 for runner 125"));
    EXPECT_EQ(ReadWholeFile(core->IncomingFilePath()), "1\t31\t125\t1\t10:02:03.45\t1\r\n");
    ASSERT_FALSE(view.detectionRows.empty());
    EXPECT_EQ(view.detectionRows.back(), "10:02:04\tMan.\t# 125");

    ASSERT_TRUE(race->WaitFor(
        [this] {
            return Has(race->ReceivedCommands(),
                       std::string("AddKepClock(1\t31\t125\t1\t10:02:03.45)"));
        },
        5s));
    ASSERT_TRUE(Pump([this] { return !view.summaryRows.empty(); }));
    ASSERT_FALSE(view.runners.empty());
    EXPECT_TRUE(view.runners.back().rfind("Jean DUPONT", 0) == 0) << view.runners.back();
    // The first pass marks the runner as started.
    EXPECT_TRUE(Contains(LogText(), "------------------------ Runner marked as started"));
}

TEST_F(TarvexCoreLinkThreadedTest, ManualChecksShowTheirMessagesAndRecordNothing) {
    Open();
    CManualInput input;
    input.bib = "abc";
    input.time = "10:00:00";
    input.detectorIndex = 0;
    EXPECT_FALSE(core->InsertDetection(input));
    input.bib = "7";
    input.time = "later";
    EXPECT_FALSE(core->InsertDetection(input));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text, "Empty or invalid runner bib!");
    EXPECT_EQ(host.messages[1].text, "Time is empty or invalid!");
    EXPECT_EQ(core->Detections().TotalCount(), 0);
}

TEST_F(TarvexCoreLinkThreadedTest, ALostLinkIsReportedOnceAndTheOperatorConnectsAgain) {
    StartRaceSoftware();
    Open();
    Connect();
    race->DropConnection();
    ASSERT_TRUE(Pump([this] { return Has(host.sounds, ESound::LinkLost); }));
    EXPECT_EQ(core->LinkLook(), CMainView::ELinkLook::NotConnected);
    EXPECT_FALSE(core->IsLinkWanted());
    EXPECT_EQ(view.linkNotices,
              std::vector<std::string>{"Attention: Direct connection to Pelorus-Pro lost!"});
    const std::string log = LogText();
    EXPECT_TRUE(Contains(log, "######## Direct connection to Pelorus-Pro lost!"));
    EXPECT_EQ(log.find("lost!"), log.rfind("lost!")) << "logged once";

    Connect();
    // Connected on this side once the kernel took the connection; the race
    // software counts it when its accepting thread gets to it.
    EXPECT_TRUE(Pump([this] { return race->ConnectionCount() == 2; }));
    core->SetLinkWanted(false);
    ASSERT_TRUE(
        Pump([this] { return Contains(LogText(), "+ Disconnection from Pelorus-Pro..."); }));
}

TEST_F(TarvexCoreLinkThreadedTest, AnOldRaceSoftwareIsCutOffASecondAfterItsVersion) {
    StartRaceSoftware("4,3,9,0");
    Open();
    Connect();
    host.Advance(CTarvexCore::kStartupRequestsDelayMs);
    ASSERT_TRUE(Pump([this] { return Contains(LogText(), ">>> NFO:27 4,3,9,0"); }));
    EXPECT_TRUE(host.messages.empty());
    host.Advance(CTarvexCore::kCutOffDelayMs);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Your Pelorus version is not compatible with this Tarvex version!");
    EXPECT_FALSE(core->Link().IsRunning());
    EXPECT_EQ(core->LinkLook(), CMainView::ELinkLook::NotConnected);
}

// The race software dies in the middle of a stream and comes back: the boxes
// never stop, the loss is logged once, and the operator's "link on" connects
// to the new instance.
TEST_F(TarvexCoreLinkThreadedTest, ARaceSoftwareKilledMidStreamLeavesAcquisitionRunning) {
    StartRaceSoftware();
    CBoxSimulator::COptions boxOptions;
    CBoxSimulator box(boxOptions);
    std::string error;
    ASSERT_TRUE(box.Start(error)) << error;
    CBoxSimulator::CStream stream;
    stream.chips = 1000;
    stream.rate = 2000;
    box.SetStream(stream);
    box.SetClockOffset(std::chrono::duration_cast<std::chrono::milliseconds>(
        host.Now() - std::chrono::system_clock::now()));
    Open();
    CProfile::WriteInt("IpicoBoxes", "BoxPort0", box.Port());
    core->Boxes().ChooseTransports();
    Connect();
    core->ToggleAcquisition();
    ASSERT_TRUE(race->WaitFor([this] { return race->CommandCount() > 200; }, 10s));

    const int port = race->Port();
    race->Stop();
    race.reset();
    ASSERT_TRUE(Pump([this] { return Has(host.sounds, ESound::LinkLost); }));
    const int countAtLoss = core->Detections().Count();
    ASSERT_TRUE(Pump([&] { return core->Detections().Count() > countAtLoss + 200; }))
        << "acquisition goes on without the race software";

    CRaceSimulator::COptions options;
    options.port = port;
    race = std::make_unique<CRaceSimulator>(options);
    ASSERT_TRUE(race->Start(error)) << error;
    Connect();
    ASSERT_TRUE(race->WaitFor([this] { return race->CommandCount() > 100; }, 10s))
        << "detections go to the new instance";
    EXPECT_EQ(race->MalformedCount(), 0);
    const std::string log = LogText();
    EXPECT_EQ(log.find(CTarvexCore::kLinkLost), log.rfind(CTarvexCore::kLinkLost)) << "logged once";
    EXPECT_TRUE(core->IsAcquiring());
}

// A race software that stops reading while a box streams many more
// detections than the link keeps in memory gets every one of them, in the
// order of the incoming file, once it reads again.
TEST_F(TarvexCoreLinkThreadedTest, ARaceSoftwareThatStopsReadingGetsEveryDetectionLater) {
    // Long detector identifiers make long commands: a few megabytes of
    // them fill the socket and the link's memory with fewer detections.
    const std::string detector(200, 'D');
    constexpr int kDetections = 60000;
    StartRaceSoftware();
    CBoxSimulator box({});
    std::string error;
    ASSERT_TRUE(box.Start(error)) << error;
    box.SetClockOffset(std::chrono::duration_cast<std::chrono::milliseconds>(
        host.Now() - std::chrono::system_clock::now()));
    Open();
    core->SelectLogLevel(0);
    app->Settings().BLogDetections = false;
    CProfile::WriteInt("IpicoBoxes", "BoxPort0", box.Port());
    CProfile::WriteText("IpicoBoxes", "BoxIdDetector0", detector);
    core->Boxes().ChooseTransports();
    Connect();
    race->SetRecordCommands(true);
    race->SetReading(false);

    CBoxSimulator::CStream stream;
    stream.count = kDetections;
    stream.chips = kDetections;
    box.SetStream(stream);
    core->ToggleAcquisition();
    ASSERT_TRUE(Pump([this] { return core->Detections().Count() >= kDetections; }, 60s));
    ASSERT_TRUE(
        Pump([this] { return Contains(LogText(), "the race software is not keeping up"); }));

    race->SetReading(true);
    const auto detectionCommands = [this] {
        std::vector<std::string> commands;
        for (std::string& command : race->ReceivedCommands())
            if (command.starts_with("AddKepClock(")) commands.push_back(std::move(command));
        return commands;
    };
    ASSERT_TRUE(Pump([&] { return race->CommandCount() >= kDetections; }, 60s));
    ASSERT_TRUE(Pump([&] { return detectionCommands().size() >= kDetections; }, 60s));
    std::vector<std::string> expected;
    for (const std::string& line : SplitText(ReadWholeFile(core->IncomingFilePath()), '\n')) {
        const std::vector<std::string> fields = SplitText(line, '\t');
        if (fields.size() == 6)
            expected.push_back("AddKepClock(1\t" + fields[1] + "\t" + fields[2] + "\t1\t" +
                               fields[4] + ")");
    }
    ASSERT_EQ(expected.size(), static_cast<size_t>(kDetections));
    EXPECT_EQ(detectionCommands(), expected);
    EXPECT_EQ(race->MalformedCount(), 0);
    ASSERT_TRUE(Pump([this] { return Contains(LogText(), "Pelorus-Pro: caught up after "); }));
    EXPECT_TRUE(core->Link().IsConnected());
}

}  // namespace
