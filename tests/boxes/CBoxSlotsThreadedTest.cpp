#include "CBoxTestBench.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class BoxSlotsThreadedTest : public CBoxTestBench {
protected:
    void SetUp() override {
        StartSimulator();
        Declare(0);
        // The other slots come with localhost:10000, where a box (or a
        // simulator someone runs) may answer on this machine: only the
        // test's own box is declared.
        for (int i = 1; i < CBoxSlots::kSlots; ++i)
            slots->Box(i).Transport().SetParameters("31", "", 0);
    }

    CIpicoBox& Box() { return slots->Box(0); }
    std::string Entry(const std::string& text) { return "+ " + Label(0) + " : " + text; }

    // Starts box 1's thread and waits until the box pushes its detections.
    void ConnectAndWaitForPushing() {
        slots->ConnectBox(0);
        ASSERT_TRUE(simulator->WaitFor([this] { return simulator->IsPushing(); }, 10s));
        ASSERT_TRUE(Eventually([this] { return CountLog(Entry("Connection successful")) == 1; }));
        host.RunPending();
    }

    // What the box received but the GETTIMEs, which a connection sends at a
    // moment of its own to measure the box's clock.
    std::vector<std::string> CommandsButClockReads() const {
        std::vector<std::string> commands = simulator->ReceivedCommands();
        std::erase(commands, "GETTIME");
        return commands;
    }

    int Sounds(ESound sound) const {
        return static_cast<int>(std::count(host.sounds.begin(), host.sounds.end(), sound));
    }

    // How long the box menu's "Disconnect" took.
    Clock::duration TimedDisconnect() {
        const auto start = Clock::now();
        slots->DisconnectBox(0);
        return Clock::now() - start;
    }

    std::vector<std::string> Detections(int first, int count) {
        std::vector<std::string> lines;
        for (int i = first; i < first + count; ++i)
            lines.push_back(simulator->DetectionLine(std::to_string(100000 + i),
                                                     std::chrono::system_clock::now()));
        return lines;
    }
};

TEST_F(BoxSlotsThreadedTest, TheThreadConnectsReadsDetectionsAndResponsesAndStopsOnRequest) {
    slots->ConnectBox(0);
    // Reconnecting from the moment the thread is started.
    EXPECT_EQ(slots->State(0), CBoxSlots::EBoxState::Reconnecting);
    ASSERT_TRUE(simulator->WaitFor([this] { return simulator->IsPushing(); }, 10s));
    ASSERT_TRUE(Eventually([this] { return CountLog(Entry("Connection successful")) == 1; }));
    host.RunPending();
    EXPECT_EQ(CountLog(Entry("Attempt to connect during 30 seconds")), 1);
    EXPECT_EQ(Sounds(ESound::BoxConnected), 1);
    EXPECT_EQ(slots->State(0), CBoxSlots::EBoxState::Connected);

    // A burst: several lines come in one pass.
    simulator->SendLines(Detections(1, 20));
    ASSERT_TRUE(Eventually([this] { return list.Count() == 20; }));

    ASSERT_TRUE(slots->SendMenuCommand(0, "SETBOUNCE;300"));
    ASSERT_TRUE(Eventually(
        [this] { return CountLog(Entry("Bounce time between 2 detections set to 5mn")) == 1; }));
    slots->RequestBoxTimes();
    EXPECT_EQ(CountLog(Entry("Request for box date and time")), 1);
    ASSERT_TRUE(Eventually([this] { return CountLogContaining(Label(0) + " : Date ") == 1; }));

    slots->DisconnectBox(0);
    EXPECT_FALSE(Box().thread.joinable());
    // Served: left set, it would cut short the next response wait on the box.
    EXPECT_FALSE(Box().stopRequested.load());
    EXPECT_EQ(CountLog(Entry("Disconnection requested")), 1);
    EXPECT_EQ(CountLog(Entry("Thread stopped")), 1);
    EXPECT_EQ(CountLog(Entry("Clear detections cache")), 1);
    EXPECT_EQ(slots->State(0), CBoxSlots::EBoxState::NotConnected);
    // An operator's disconnection is not followed by a reconnection.
    host.RunPending();
    EXPECT_FALSE(Box().thread.joinable());
    EXPECT_EQ(simulator->ConnectionCount(), 1);
    EXPECT_EQ(CountLogContaining("APP FOUND"), 0);
}

// The detections of one read reach the incoming file with one write; a
// response among them is handled after those before it are written and
// before those after it are.
TEST_F(BoxSlotsThreadedTest, ABurstIsWrittenInOneGoAroundTheResponseItHolds) {
    list.OpenIncomingFile(dir.File("in.dat"));
    const std::string bounce = Entry("Bounce time between 2 detections set to 5mn");
    struct CWrite {
        long lines;
        int bouncesLogged;
    };
    std::mutex mutex;
    std::vector<CWrite> writes;
    list.SetFileWriter([&](int fd, const void* bytes, size_t size) {
        const auto* text = static_cast<const char*>(bytes);
        const CWrite write{std::count(text, text + size, '\n'), CountLog(bounce)};
        const std::lock_guard lock(mutex);
        writes.push_back(write);
        return ::write(fd, bytes, size);
    });
    ConnectAndWaitForPushing();
    // The GETTIMEs of the connection's clock check are answered in lines of
    // their own: the burst comes once they are through.
    ASSERT_TRUE(
        Eventually([this] { return CountLogContaining(Label(0) + " : Clock offset ") == 1; }));

    std::string burst;
    for (const std::string& line : Detections(1, 10)) burst += line + "\r\n";
    burst += "SETBOUNCE;300\r\n";
    for (const std::string& line : Detections(11, 10)) burst += line + "\r\n";
    simulator->SendRaw(burst);
    ASSERT_TRUE(Eventually([this] { return list.Count() == 20; }));

    const std::lock_guard lock(mutex);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].lines, 10);
    EXPECT_EQ(writes[0].bouncesLogged, 0);
    EXPECT_EQ(writes[1].lines, 10);
    EXPECT_EQ(writes[1].bouncesLogged, 1);
    std::istringstream file(ReadWholeFile(dir.File("in.dat")));
    int sequence = 0;
    for (std::string line; std::getline(file, line);) {
        ++sequence;
        EXPECT_EQ(
            line.rfind(
                std::to_string(sequence) + "\t31\t" + std::to_string(100000 + sequence) + "\t", 0),
            0u)
            << line;
    }
    EXPECT_EQ(sequence, 20);
}

TEST_F(BoxSlotsThreadedTest, SynchronizingSendsStopSetTimeStartAndGetsEveryResponse) {
    ConnectAndWaitForPushing();
    // Several at once: the box thread serves them one after the other while
    // it goes on reading.
    for (int round = 0; round < 5; ++round) slots->SynchronizeBoxes();
    EXPECT_EQ(CountLog(Entry("Request for synchronization")), 5);
    // The GETTIMEs that time the link (and measure the clock on connection)
    // come between the steps.
    const auto steps = [this] { return CommandsButClockReads(); };
    const auto count = [&](const std::string& command) {
        const std::vector<std::string> commands = steps();
        return std::count_if(commands.begin(), commands.end(), [&](const std::string& c) {
            return c == command || (command == "SETTIME;" && c.starts_with(command));
        });
    };
    ASSERT_TRUE(Eventually(
        [&] {
            host.RunPending();
            return count("START") == 6;
        },
        30s));
    EXPECT_EQ(CountLogContaining("No response for command"), 0);
    EXPECT_EQ(CountLogContaining("Unexpected response"), 0);
    EXPECT_EQ(count("STOP"), 5);
    // One SETTIME a round, and another only when the box took one late (a
    // stalled machine), at most three.
    const long setTimes = count("SETTIME;");
    EXPECT_GE(setTimes, 5);
    EXPECT_LE(setTimes, 15);
    EXPECT_EQ(CountLogContaining("SETTIME taken up to "), setTimes - 5);
    // Each answer logged by its wait (their label starts with the thread),
    // not as a response nobody waited for.
    EXPECT_EQ(CountLogContaining("] Box 1 " + Box().Transport().GetLabel() + " : Box synchronized"),
              setTimes);
    EXPECT_EQ(CountLog(Entry("Box synchronized")), 0);
}

// The window thread never waits for a box: the next command of a sequence
// goes out only once the outcome of the previous one has come back to it.
TEST_F(BoxSlotsThreadedTest, SynchronizationStepsFollowTheOutcomesPostedToTheWindow) {
    // No clock measurement on connection: only the sequence goes out.
    settings.GClockCheckMinutes = 0;
    ConnectAndWaitForPushing();
    slots->SynchronizeBoxes();
    ASSERT_TRUE(
        simulator->WaitFor([this] { return simulator->ReceivedCommands().size() == 3; }, 5s));
    ASSERT_TRUE(Eventually([this] { return CountLog("<<-<< STOP") == 1; }));
    // STOP answered, and nothing more sent until the window has its outcome.
    EXPECT_EQ(simulator->ReceivedCommands().back(), "STOP");
    host.RunPending();
    // The link timed by three GETTIMEs, then SETTIME.
    std::vector<std::string> commands;
    ASSERT_TRUE(simulator->WaitFor(
        [&] {
            commands = simulator->ReceivedCommands();
            return commands.size() >= 7 && commands[6].starts_with("SETTIME;");
        },
        5s));
    EXPECT_EQ(std::vector<std::string>(commands.begin() + 3, commands.begin() + 6),
              std::vector<std::string>(3, "GETTIME"));
}

// A box whose thread is gone takes no command: each step says so, and the
// sequence goes on to its end.
TEST_F(BoxSlotsThreadedTest, SynchronizingABoxWithoutItsThreadLogsEachFailedCommand) {
    std::string error;
    ASSERT_TRUE(Box().Transport().Connect(error)) << error;
    slots->SynchronizeBoxes();
    const std::string label = Label(0);
    EXPECT_EQ(CountLog("## " + label + " : Error sending command STOP: Connexion non ouverte"), 1);
    EXPECT_EQ(CountLog("## " + label + " : Error sending command SETTIME: Connexion non ouverte"),
              1);
    EXPECT_EQ(CountLog("## " + label + " : Error sending command START: Connexion non ouverte"), 1);
    EXPECT_TRUE(simulator->ReceivedCommands().empty());
}

TEST_F(BoxSlotsThreadedTest, ABoxLostWhileAcquiringIsReconnectedAndRestarted) {
    ConnectAndWaitForPushing();
    simulator->DropConnection();
    ASSERT_TRUE(Eventually([this] {
        host.RunPending();
        return CountLog(Entry("Connection successful")) == 2;
    }));
    ASSERT_TRUE(simulator->WaitFor([this] { return simulator->IsPushing(); }, 10s));
    host.RunPending();

    EXPECT_EQ(CountLog("######## ## " + Label(0) + " : Box reception failed"), 1);
    EXPECT_EQ(CountLog("APP FOUND UNEXPECTED CNX ERROR for box 1 and will restart BoxThread"), 1);
    EXPECT_EQ(CountLog(Entry("Attempt to connect during 30 seconds")), 2);
    EXPECT_EQ(CommandsButClockReads(),
              (std::vector<std::string>{"START", "PUSHTAGS;true", "START", "PUSHTAGS;true"}));
    EXPECT_EQ(host.sounds, (std::vector<ESound>{ESound::BoxConnected, ESound::ReceptionFailed,
                                                ESound::BoxConnected}));
    // The new thread reads as the first did.
    simulator->SendLines(Detections(1, 1));
    ASSERT_TRUE(Eventually([this] { return list.Count() == 1; }));
}

// A box that reboots: it drops after a detection, and its next connection is
// closed before it answers. It must come back like any other lost box.
TEST_F(BoxSlotsThreadedTest, ABoxDroppingDuringItsHandshakeIsTriedAgainWithinTheBudget) {
    ConnectAndWaitForPushing();
    simulator->RebootAfterLines(1);
    simulator->SendLines(Detections(1, 1));
    ASSERT_TRUE(Eventually(
        [this] {
            host.RunPending();
            return simulator->ConnectionCount() == 3 && simulator->IsPushing() &&
                   CountLog(Entry("Connection successful")) == 2;
        },
        20s));
    host.RunPending();

    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(CountLog("######## ## " + Label(0) + " : Box reception failed"), 1);
    EXPECT_EQ(CountLog("APP FOUND UNEXPECTED CNX ERROR for box 1 and will restart BoxThread"), 1);
    EXPECT_EQ(CountLog(Entry("Attempt to connect during 30 seconds")), 2);
    // The attempt that met the closed connection says so, and is no success.
    EXPECT_EQ(CountLogContaining(" : Connection lost while waiting for response to command START"),
              1);
    EXPECT_EQ(CountLog("## " + Label(0) + " : Connection lost during initialization"), 1);
    EXPECT_EQ(CountLogContaining("No response for command"), 0);
    EXPECT_EQ(CountLogContaining("Disconnection requested"), 0);
    EXPECT_EQ(slots->State(0), CBoxSlots::EBoxState::Connected);
    simulator->SendLines(Detections(2, 1));
    ASSERT_TRUE(Eventually([this] { return list.Count() == 2; }));
}

// "Connect to boxes" meets a box that closes its first connection at once:
// the box is lost like any other, and its thread tries again.
TEST_F(BoxSlotsThreadedTest, AcquisitionOnABoxThatClosesAtOnceStartsItsThreadAndRetries) {
    simulator->CloseNextConnections(1);
    slots->ToggleAcquisition();
    ASSERT_TRUE(Eventually(
        [this] {
            host.RunPending();
            return simulator->IsPushing() && CountLog(Entry("Connection successful")) == 1;
        },
        20s));
    host.RunPending();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(simulator->ConnectionCount(), 2);
    EXPECT_EQ(CountLog("APP FOUND UNEXPECTED CNX ERROR for box 1 and will restart BoxThread"), 1);
    EXPECT_EQ(slots->State(0), CBoxSlots::EBoxState::Connected);
    simulator->SendLines(Detections(1, 1));
    ASSERT_TRUE(Eventually([this] { return list.Count() == 1; }));
}

TEST_F(BoxSlotsThreadedTest, WithoutAReconnectBudgetALostBoxStaysDown) {
    settings.GBoxReconnectSeconds = 0;
    ConnectAndWaitForPushing();
    simulator->DropConnection();
    ASSERT_TRUE(Eventually([this] {
        host.RunPending();
        return Sounds(ESound::ReceptionFailed) == 1;
    }));
    // The handler joined the old thread and started none.
    EXPECT_FALSE(Box().thread.joinable());
    EXPECT_EQ(slots->State(0), CBoxSlots::EBoxState::NotConnected);
    EXPECT_EQ(CountLogContaining("APP FOUND"), 0);
    EXPECT_EQ(simulator->ConnectionCount(), 1);
}

// A failed command write closes the link from another thread; the box thread
// must see that, or it would poll a closed link for ever.
TEST_F(BoxSlotsThreadedTest, ALinkClosedUnderTheThreadIsAReceptionFailure) {
    settings.GBoxReconnectSeconds = 0;
    ConnectAndWaitForPushing();
    Box().Transport().Close();
    ASSERT_TRUE(Eventually(
        [this] { return CountLog("######## ## " + Label(0) + " : Box reception failed") == 1; }));
    ASSERT_TRUE(Eventually([this] {
        host.RunPending();
        return !Box().thread.joinable();
    }));
}

TEST_F(BoxSlotsThreadedTest, StoppingASilentConnectedBoxIsPrompt) {
    ConnectAndWaitForPushing();
    simulator->SetSilent(true);
    EXPECT_LT(TimedDisconnect(), 2s);
    EXPECT_EQ(CountLog(Entry("Disconnection requested")), 1);
    EXPECT_FALSE(Box().thread.joinable());
}

// Stopped in the middle of a response wait of its first connection: the
// waits alone (START, then PUSHTAGS) would take ten seconds.
TEST_F(BoxSlotsThreadedTest, StoppingABoxThatNeverAnswersIsPrompt) {
    simulator->SetSilent(true);
    slots->ConnectBox(0);
    ASSERT_TRUE(simulator->WaitFor([this] { return !simulator->ReceivedCommands().empty(); }, 10s));
    EXPECT_LT(TimedDisconnect(), 3s);
    EXPECT_EQ(CountLog(Entry("Thread stopped. Could not connect")), 1);
    EXPECT_EQ(CountLog(Entry("Connection successful")), 0);
    EXPECT_EQ(slots->State(0), CBoxSlots::EBoxState::NotConnected);
}

// Stopped between two connection attempts: the pauses alone take three
// seconds per round.
TEST_F(BoxSlotsThreadedTest, StoppingABoxThatRefusesConnectionsIsPrompt) {
    simulator->SetRefuseConnections(true);
    slots->ConnectBox(0);
    ASSERT_TRUE(Eventually([this] { return CountLogContaining(" : Cannot connect on ") >= 1; }));
    EXPECT_LT(TimedDisconnect(), 2s);
    EXPECT_EQ(CountLog(Entry("Thread stopped. Could not connect")), 1);
    EXPECT_EQ(slots->State(0), CBoxSlots::EBoxState::NotConnected);
    host.RunPending();
    EXPECT_FALSE(Box().thread.joinable());
}

TEST_F(BoxSlotsThreadedTest, ToggleStartsOnlyTheDeclaredBoxAndTogglesBackToStopped) {
    CProfile::WriteText("IpicoBoxes", "BoxHost2", "127.0.0.1");
    CProfile::WriteInt("IpicoBoxes", "BoxPort2", simulator->Port());
    slots->ChooseTransports();
    ASSERT_EQ(slots->DeclaredCount(), 1);

    // The box is connected and started on its own thread.
    slots->ToggleAcquisition();
    EXPECT_EQ(events.starting, 1);
    for (int i = 0; i < CBoxSlots::kSlots; ++i) EXPECT_EQ(slots->Box(i).thread.joinable(), i == 2);
    EXPECT_TRUE(slots->AnyDeclaredActive());
    ASSERT_TRUE(Eventually([this] {
        host.RunPending();
        return !events.settled.empty();
    }));
    EXPECT_EQ(events.settled, std::vector<int>{1});
    EXPECT_EQ(host.sounds, (std::vector<ESound>{ESound::Connected}));
    EXPECT_EQ(std::vector<int>(events.changed.begin(), events.changed.begin() + 4),
              (std::vector<int>{1, 2, 3, 4}));
    // Started once: no reconnection lines.
    ASSERT_TRUE(simulator->WaitFor([this] { return simulator->IsPushing(); }, 10s));
    EXPECT_EQ(CommandsButClockReads(), (std::vector<std::string>{"START", "PUSHTAGS;true"}));
    EXPECT_EQ(CountLogContaining("Attempt to connect"), 0);
    EXPECT_EQ(CountLogContaining("Connection successful"), 0);
    simulator->SendLines(Detections(1, 2));
    ASSERT_TRUE(Eventually([this] { return list.Count() == 2; }));

    slots->ToggleAcquisition();
    EXPECT_EQ(events.stopped, 1);
    EXPECT_EQ(events.starting, 1);
    EXPECT_FALSE(slots->Box(2).thread.joinable());
    EXPECT_FALSE(slots->AnyDeclaredActive());
    EXPECT_EQ(CountLog("+ " + Label(2) + " : Disconnection requested"), 1);
}

TEST_F(BoxSlotsThreadedTest, ToggleAlertsWhenNoBoxCanBeInitialized) {
    simulator->SetRefuseConnections(true);
    slots->ToggleAcquisition();
    ASSERT_TRUE(Eventually([this] {
        host.RunPending();
        return !events.settled.empty() && !Box().thread.joinable();
    }));
    const std::string text =
        "No Macsha box has been successfully initialized in your configuration !!!";
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, text);
    EXPECT_EQ(CountLog("######## " + text), 1);
    EXPECT_EQ(events.settled, std::vector<int>{0});
    EXPECT_TRUE(host.sounds.empty());
    EXPECT_FALSE(slots->AnyDeclaredActive());
}

// Toggled off while the boxes are still being started: the start that was
// under way neither alerts nor plays its sound.
TEST_F(BoxSlotsThreadedTest, ToggleWhileBoxesAreStartingStopsThem) {
    simulator->SetSilent(true);
    slots->ToggleAcquisition();
    ASSERT_TRUE(simulator->WaitFor([this] { return !simulator->ReceivedCommands().empty(); }, 10s));
    slots->ToggleAcquisition();
    EXPECT_EQ(events.stopped, 1);
    EXPECT_FALSE(Box().thread.joinable());
    host.RunPending();
    EXPECT_TRUE(events.settled.empty());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.sounds.empty());
    EXPECT_FALSE(slots->AnyDeclaredActive());
}

TEST_F(BoxSlotsThreadedTest, TasksPostedByABoxThreadDoNothingOnceTheSlotsAreGone) {
    slots->ConnectBox(0);
    ASSERT_TRUE(Eventually([this] { return CountLog(Entry("Connection successful")) == 1; }));
    // The connection report and its sound are still queued.
    slots.reset();
    host.RunPending();
    EXPECT_TRUE(events.changed.empty());
    EXPECT_TRUE(host.sounds.empty());
}

}  // namespace
