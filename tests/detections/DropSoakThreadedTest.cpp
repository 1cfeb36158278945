// A box that keeps losing its link while detections pour in: the box thread
// is restarted after every reception failure, and no passage the box sent
// whole before a drop may be lost, nor recorded twice.
#include "CBoxSimulator.h"
#include "application/CTarvexCore.h"
#include "base/CProfile.h"
#include "support/CAppFixture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

int CountCommand(const CBoxSimulator& box, const std::string& command) {
    const auto commands = box.ReceivedCommands();
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

class DropSoakThreadedTest : public CAppFixture {
protected:
    // The window thread's part: runs what the box threads posted until
    // `done` holds; false when `timeout` passed first.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return WaitUntil(done, timeout, [this] { host.RunPending(); });
    }

    void DeclareBox(int port) {
        CProfile::WriteText("IpicoBoxes", "BoxHost0", "127.0.0.1");
        CProfile::WriteInt("IpicoBoxes", "BoxPort0", port);
        CProfile::WriteText("IpicoBoxes", "BoxIdDetector0", "31");
    }

    CRecordingView view;
};

TEST_F(DropSoakThreadedTest, EveryLineSentBeforeEachOfTwentyDropsIsRecordedExactlyOnce) {
    // The box's dates must be the event's first day, so that race times are
    // the box's clock as read.
    host.SetNow(std::chrono::system_clock::now());
    CBoxSimulator box(CBoxSimulator::COptions{});
    std::string error;
    ASSERT_TRUE(box.Start(error)) << error;
    CBoxSimulator::CStream stream;
    stream.chips = 10'000'000;  // no chip comes twice: the repeat filter drops nothing
    stream.rate = 20'000;
    box.SetStream(stream);

    ASSERT_TRUE(Start());
    DeclareBox(box.Port());
    CTarvexCore core(*app, view);
    core.Initialize();
    core.ToggleAcquisition();
    ASSERT_TRUE(PumpUntil([&] { return core.Detections().TotalCount() > 0; }, 10s));

    // Drops right after the first lines of a connection, around the thread's
    // 200-line statistics window, and deep into a stream.
    const int64_t drops[] = {1,  2,    3, 7,   50,   199, 200, 201, 1,    400,
                             13, 1000, 2, 333, 2500, 64,  1,   777, 4096, 5};
    for (size_t i = 0; i < std::size(drops); ++i) {
        const int connections = box.ConnectionCount();
        const int pushes = CountCommand(box, "PUSHTAGS;true");
        box.DropAfterLines(drops[i]);
        // Reconnected: a new connection whose PUSHTAGS;true went out again,
        // and the box thread reading it.
        ASSERT_TRUE(PumpUntil(
            [&] {
                return box.ConnectionCount() > connections &&
                       CountCommand(box, "PUSHTAGS;true") > pushes &&
                       core.Boxes().State(0) == CBoxSlots::EBoxState::Connected &&
                       core.Boxes().Box(0).threadRunning.load();
            },
            15s))
            << "drop " << i << " after " << drops[i] << " lines";
    }

    // One reconnection per drop, none lost and none spurious.
    EXPECT_EQ(box.ConnectionCount(), 1 + static_cast<int>(std::size(drops)));

    // The operator stops the stream; then every line sent must come in.
    ASSERT_TRUE(core.SendBoxCommand(0, "PUSHTAGS;false"));
    ASSERT_TRUE(PumpUntil([&] { return !box.IsPushing(); }, 5s));
    const std::vector<std::string> sent = box.SentDetections();
    ASSERT_GT(sent.size(), 5000u);
    EXPECT_TRUE(PumpUntil(
        [&] { return core.Detections().TotalCount() >= static_cast<int>(sent.size()); }, 10s))
        << core.Detections().TotalCount() << " recorded of " << sent.size() << " sent";
    EXPECT_EQ(core.Detections().TotalCount(), static_cast<int>(sent.size()));

    const std::string text = ReadWholeFile(core.IncomingFilePath());
    ASSERT_TRUE(text.ends_with("\r\n")) << "the incoming file ends with a cut line";
    std::map<std::pair<std::string, std::string>, int> recorded;
    std::vector<std::string> lines = SplitText(text, '\n');
    lines.pop_back();  // after the last line feed
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        ASSERT_TRUE(line.ends_with("\r")) << "line " << i + 1 << " without its CR LF: " << line;
        const auto fields = SplitText(line.substr(0, line.size() - 1), '\t');
        ASSERT_EQ(fields.size(), 6u) << "line " << i + 1 << ": " << line;
        EXPECT_EQ(fields[0], std::to_string(i + 1)) << "numbered in list order";
        EXPECT_EQ(fields[1], "31");
        ++recorded[{fields[2], fields[4]}];
    }

    // "1;AA;000123;2026-06-09;14:03:05.678;1;0;0" is recorded as the chip with
    // the time of day cut to hundredths.
    int missing = 0;
    int repeated = 0;
    for (const std::string& line : sent) {
        const auto fields = SplitText(line, ';');
        ASSERT_GE(fields.size(), 8u) << line;
        const auto found = recorded.find({fields[2], fields[4].substr(0, 11)});
        if (found == recorded.end()) {
            if (++missing <= 5) ADD_FAILURE() << "sent but not recorded: " << line;
        } else if (found->second != 1) {
            if (++repeated <= 5)
                ADD_FAILURE() << "recorded " << found->second << " times: " << line;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(repeated, 0);
    EXPECT_EQ(lines.size(), sent.size());
}

}  // namespace
