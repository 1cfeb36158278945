#include "CBoxTestBench.h"

#include <cstdlib>
#include <optional>
#include <regex>

namespace {

using namespace std::chrono_literals;

// The box simulator's clock against what the box threads measure and set.
// Every measurement here runs on loopback under whatever load the machine
// has: the tests hold the truth to the uncertainty the measurement gives,
// and leave tight figures to the benchmark.
class BoxClockThreadedTest : public CBoxTestBench {
protected:
    void SetUp() override {
        StartSimulator();
        Declare(0);
        for (int i = 1; i < CBoxSlots::kSlots; ++i)
            slots->Box(i).Transport().SetParameters("31", "", 0);
    }

    CIpicoBox& Box() { return slots->Box(0); }
    std::string Entry(const std::string& text) { return "+ " + Label(0) + " : " + text; }
    int CountLogStartingEnding(const std::string& start, const std::string& end) const {
        const auto entries = LogEntries();
        return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const auto& e) {
            return e.starts_with(start) && e.ends_with(end);
        }));
    }

    // Connects box 1 and waits for the measurement every connection makes.
    void Connect() {
        slots->ConnectBox(0);
        ASSERT_TRUE(simulator->WaitFor([this] { return simulator->IsPushing(); }, 10s));
        ASSERT_TRUE(Eventually(
            [this] {
                host.RunPending();
                return CountLogContaining(Label(0) + " : Clock offset ") == 1;
            },
            15s));
    }

    // The offset lines of box 1 logged so far, parsed.
    std::vector<CClockOffset> OffsetLines() const {
        static const std::regex line(R"(\+ Box 1 .* : Clock offset ([+-]\d+) ms \xC2\xB1(\d+))");
        std::vector<CClockOffset> offsets;
        std::smatch match;
        for (const std::string& entry : LogEntries())
            if (std::regex_match(entry, match, line))
                offsets.push_back({std::stoll(match[1]), std::stoll(match[2])});
        return offsets;
    }

    // "Display boxes clocks", waited for until the box thread logged its
    // answer: the offset, or nothing when it could not be measured.
    std::optional<CClockOffset> DisplayClocks() {
        const size_t before = OffsetLines().size();
        const int unknownBefore = CountLogContaining("Clock offset unknown");
        slots->RequestBoxTimes();
        EXPECT_TRUE(Eventually(
            [&] {
                host.RunPending();
                return OffsetLines().size() > before ||
                       CountLogContaining("Clock offset unknown") > unknownBefore;
            },
            15s));
        const auto offsets = OffsetLines();
        if (offsets.size() == before) return std::nullopt;
        return offsets.back();
    }

    int GetTimesReceived() const {
        const auto commands = simulator->ReceivedCommands();
        return static_cast<int>(std::count(commands.begin(), commands.end(), "GETTIME"));
    }

    // The truth lies in the range given (1 ms for the truth's own rounding).
    static void ExpectHolds(const CClockOffset& measured, std::chrono::milliseconds truth) {
        EXPECT_LE(std::llabs(measured.offsetMs - truth.count()), measured.uncertaintyMs + 1)
            << measured.offsetMs << " ±" << measured.uncertaintyMs << " against " << truth.count();
    }
};

TEST_F(BoxClockThreadedTest, DisplayingClocksLogsTheDateThenTheOffsetOfBoxesAheadAndBehind) {
    Connect();
    for (const auto truth : {412ms, -250ms, 0ms, 1999ms}) {
        simulator->SetClockOffset(truth);
        const int datesBefore = CountLogContaining(Label(0) + " : Date ");
        const int getTimesBefore = GetTimesReceived();
        const std::optional<CClockOffset> offset = DisplayClocks();
        ASSERT_TRUE(offset) << truth.count();
        ExpectHolds(*offset, truth);
        // Loose: a loaded machine widens it, yet nothing near the second a
        // box answers in.
        EXPECT_LE(offset->uncertaintyMs, 100);
        EXPECT_EQ(CountLogContaining(Label(0) + " : Date "), datesBefore + 1);
        EXPECT_LE(GetTimesReceived() - getTimesBefore, 40);
        // Kept for the window and the status page.
        EXPECT_EQ(Box().ClockState().offset->offsetMs, offset->offsetMs);
        EXPECT_EQ(Box().ClockState().checked.size(), 8u);
    }
}

// A box that answers late still gives a true offset, only a wider range; the
// measurement keeps to its bound of GETTIMEs.
TEST_F(BoxClockThreadedTest, ABoxThatAnswersLateGetsAWiderRangeThatStillHoldsTheTruth) {
    Connect();
    simulator->SetClockOffset(412ms);
    simulator->SetResponseDelay(120ms);
    const int getTimesBefore = GetTimesReceived();
    const std::optional<CClockOffset> offset = DisplayClocks();
    ASSERT_TRUE(offset);
    ExpectHolds(*offset, 412ms);
    EXPECT_GE(offset->uncertaintyMs, 50);
    // 2.5 s at 120 ms a GETTIME: far fewer than the 40 allowed.
    EXPECT_LE(GetTimesReceived() - getTimesBefore, 25);
}

// A box that never answers: one GETTIME, the measurement gives up within its
// bound and says so, and the last offset found stays. Detections keep
// flowing meanwhile.
TEST_F(BoxClockThreadedTest, ABoxThatNeverAnswersGetsOneGetTimeAndKeepsItsLastOffset) {
    Connect();
    simulator->SetClockOffset(-300ms);
    ASSERT_TRUE(DisplayClocks());
    const CClockOffset last = *Box().ClockState().offset;

    simulator->SetSilent(true);
    const int getTimesBefore = GetTimesReceived();
    const auto start = std::chrono::steady_clock::now();
    slots->RequestBoxTimes();
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i)
        lines.push_back(
            simulator->DetectionLine(std::to_string(100000 + i), std::chrono::system_clock::now()));
    simulator->SendLines(lines);
    // Recorded while the measurement still waits for its answer.
    ASSERT_TRUE(Eventually([this] { return list.Count() == 5; }, 2s));
    EXPECT_EQ(CountLog(Entry("Clock offset unknown (no answer to GETTIME)")), 0);
    ASSERT_TRUE(Eventually(
        [this] { return CountLog(Entry("Clock offset unknown (no answer to GETTIME)")) == 1; },
        10s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(GetTimesReceived() - getTimesBefore, 1);
    EXPECT_EQ(Box().ClockState().offset->offsetMs, last.offsetMs);
}

// 50 ppm is 180 ms an hour: invisible at the start, plain after an hour.
TEST_F(BoxClockThreadedTest, ADriftingBoxShowsItsDriftAfterAnHour) {
    simulator->SetClockDrift(50);
    Connect();
    const std::optional<CClockOffset> start = DisplayClocks();
    ASSERT_TRUE(start);
    ExpectHolds(*start, simulator->ClockOffset());
    simulator->AdvanceClockDrift(1h);
    EXPECT_GE(simulator->ClockOffset(), 179ms);
    const std::optional<CClockOffset> later = DisplayClocks();
    ASSERT_TRUE(later);
    ExpectHolds(*later, simulator->ClockOffset());
    EXPECT_GT(later->offsetMs - start->offsetMs, 180 - start->uncertaintyMs - later->uncertaintyMs);
}

// Past GClockWarnMs the log says so once, with the sound of a box warning;
// back within the limit it says that too.
TEST_F(BoxClockThreadedTest, AnOffsetPastTheLimitIsWarnedOfOnceUntilItIsBackWithin) {
    settings.GClockWarnMs = 100;
    Connect();
    host.sounds.clear();
    simulator->SetClockOffset(412ms);
    ASSERT_TRUE(DisplayClocks());
    ASSERT_TRUE(DisplayClocks());
    host.RunPending();
    EXPECT_EQ(CountLogContaining(" exceeds 100 ms"), 1);
    EXPECT_EQ(
        CountLogStartingEnding("### " + Label(0) + " : Clock offset +4", " ms exceeds 100 ms"), 1);
    EXPECT_EQ(std::count(host.sounds.begin(), host.sounds.end(), ESound::ReceptionFailed), 1);
    EXPECT_TRUE(Box().ClockState().beyondLimit);

    simulator->SetClockOffset(30ms);
    ASSERT_TRUE(DisplayClocks());
    EXPECT_EQ(CountLogStartingEnding(Entry("Clock offset +"), " ms, back within 100 ms"), 1);
    EXPECT_FALSE(Box().ClockState().beyondLimit);
}

// With GClockCheckMinutes 0 a box is never measured unasked.
TEST_F(BoxClockThreadedTest, NoCheckIsMadeUnaskedWhenChecksAreOff) {
    settings.GClockCheckMinutes = 0;
    slots->ConnectBox(0);
    ASSERT_TRUE(simulator->WaitFor([this] { return simulator->IsPushing(); }, 10s));
    ASSERT_TRUE(slots->SendMenuCommand(0, "SETBOUNCE;300"));
    ASSERT_TRUE(Eventually(
        [this] { return CountLog(Entry("Bounce time between 2 detections set to 5mn")) == 1; }));
    EXPECT_EQ(GetTimesReceived(), 0);
    EXPECT_FALSE(Box().ClockState().offset);
}

// The synchronisation leaves the box on the computer's clock to within the
// link's timing, where a SETTIME sent at any moment of a second left it up
// to that second behind.
TEST_F(BoxClockThreadedTest, SynchronizingSetsTheBoxClockOnTheComputersSecond) {
    Connect();
    for (int round = 0; round < 3; ++round) {
        simulator->SetClockOffset(700ms);
        const auto starts = [this] {
            const auto commands = simulator->ReceivedCommands();
            return std::count(commands.begin(), commands.end(), "START");
        };
        const auto startsBefore = starts();
        slots->SynchronizeBoxes();
        // The sequence ends with START, once the clock is set.
        ASSERT_TRUE(Eventually([&] {
            host.RunPending();
            return starts() == startsBefore + 1;
        }));
        EXPECT_LE(std::chrono::abs(simulator->ClockOffset()), 50ms)
            << simulator->ClockOffset().count();
    }
    // The box menu's SETTIME is timed the same way.
    simulator->SetClockOffset(-600ms);
    const auto commands = simulator->ReceivedCommands().size();
    ASSERT_TRUE(slots->SendMenuSetTime(0));
    ASSERT_TRUE(Eventually([&] {
        host.RunPending();
        return simulator->ReceivedCommands().size() > commands &&
               simulator->ReceivedCommands().back().starts_with("SETTIME;");
    }));
    EXPECT_LE(std::chrono::abs(simulator->ClockOffset()), 50ms) << simulator->ClockOffset().count();
}

}  // namespace
