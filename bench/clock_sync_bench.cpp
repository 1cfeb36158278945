// How close the box clocks come to the computer's: a simulated box on
// loopback whose clock is off (and drifts), driven by the real box slots and
// their threads.
//
// 1. Synchronisation: the box starts each round 700 ms ahead; after the
//    synchronisation (STOP, SETTIME, START) its true offset is read from the
//    simulator. 20 rounds; target: the worst within 5 ms. The same rounds with
//    a SETTIME sent at whatever moment (the box menu's raw command) show what
//    an untimed SETTIME leaves.
// 2. Measurement: a box 412 ms ahead measured 20 times ("Display boxes
//    clocks"); target: every measurement within 10 ms of the truth.
// 3. Drift: a box gaining 50 ppm, measured, then an hour of its drift added at
//    once, measured again: the offset should have grown by 180 ms.
//
// Usage: clock_sync_bench [ROUNDS]   (default 20)

#include "CBoxSimulator.h"
#include "base/CDayStamps.h"
#include "base/CHost.h"
#include "base/CLog.h"
#include "base/CProfile.h"
#include "base/CSettings.h"
#include "boxes/CBoxProtocol.h"
#include "boxes/CBoxSlots.h"
#include "chiptable/CChipTable.h"
#include "detections/CDetectionList.h"
#include "detections/CDetectionProcessor.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Worst absolute box offset, in milliseconds, allowed after a timed synchronisation; any round
// above it sets the exit status to 1.
constexpr int64_t kTargetSyncMs = 5;
// Worst allowed gap between a measured offset and the simulator's true offset; missing it also
// sets the exit status to 1.
constexpr int64_t kTargetMeasureMs = 10;

// The window thread of the bench: the main thread runs what the box threads
// post while it waits.
class CBenchHost final : public CHost {
public:
    // The task is queued under the mutex and the lock is released before the wake, so RunUntil
    // takes the queue at once. Posted tasks run only on the thread inside RunUntil, in the order
    // they were posted.
    void Post(std::function<void()> task) override {
        {
            std::lock_guard lock(m_mutex);
            m_posted.push_back(std::move(task));
        }
        m_wake.notify_one();
    }
    // Timers, sounds and voice do nothing, so the box code can call them freely while the bench
    // runs.
    void StartTimer(ETimer, int) override {}
    void StopTimer(ETimer) override {}
    void ShowMessage(const std::string& text, EIcon) override {
        std::fprintf(stderr, "  [message] %s\n", text.c_str());
    }
    // Every question is answered yes, so no run stops to wait for an answer.
    bool AskQuestion(const std::string&) override { return true; }
    void PlaySound(ESound) override {}
    bool CreateVoice() override { return false; }
    void Speak(const std::string&) override {}
    bool IsCtrlHeld() override { return false; }
    bool IsScrollLockOn() override { return false; }

    // Each pass swaps the whole queue out under the lock and runs it outside the lock, so a task
    // that posts again adds to the next batch instead of blocking. An empty queue waits at most 1
    // ms, so done() and the deadline are checked about every millisecond even when nothing is
    // posted. done() is tested before the deadline, so a condition met at the deadline still
    // returns true. With a done() that is always false it only pumps tasks for the timeout, which
    // the sync rounds use as a pause.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = SteadyClock::now() + timeout;
        for (;;) {
            std::deque<std::function<void()>> batch;
            {
                std::unique_lock lock(m_mutex);
                if (m_posted.empty())
                    m_wake.wait_for(lock, 1ms, [this] { return !m_posted.empty(); });
                batch.swap(m_posted);
            }
            for (auto& task : batch) task();
            if (done()) return true;
            if (SteadyClock::now() >= deadline) return false;
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_posted;
};

// Discards every detection output and forward; the one object fills both parameters of the
// processor.
class CNoOutput final : public CDetectionOutput, public CDetectionForwarder {
public:
    void ForwardDetection(const CKepResult&, const CIncomingLine&) override {}
    void DetectionCountChanged() override {}
    void PlayDetectionSound() override {}
    void AddDetectionRow(const CKepResult&, std::string_view, const CChrono&) override {}
};

class CNoEvents final : public CAcquisitionEvents {
public:
    void AcquisitionStarting() override {}
    void AcquisitionStopped() override {}
    void AcquisitionStartSettled(int) override {}
    void BoxStateChanged(int) override {}
};

struct CFigures {
    int64_t worst = 0;
    int64_t median = 0;
};

// Works on its own copy and sorts it. worst is the largest value and median is the element at size
// / 2, so for 20 values it is the eleventh smallest. The vector must not be empty, because back()
// is read; main checks this before calling.
CFigures Summarise(std::vector<int64_t> values) {
    std::sort(values.begin(), values.end());
    return {values.back(), values[values.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric or negative argument gives at most 0 from atoi, which is raised to 1 round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // The process id in the folder name keeps runs that overlap from sharing a profile or log
    // file.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("clock_sync_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    CProfile::SetProfileFile((dir / "Tarvex.ini").string());

    CBenchHost host;
    CLog log((dir / "Tarvex.log").string(), [] { return std::chrono::system_clock::now(); });
    log.SetLevel(0);
    CSettings settings;
    settings.GMacshaBeepDetections = false;
    CDetectionList list(log);
    CChipTable chips;
    CDayStamps dayStamps;
    dayStamps.Compute(std::chrono::system_clock::now(), 0);
    CNoOutput output;
    CDetectionProcessor processor(list, chips, dayStamps, settings, log, output, output);
    CBoxProtocol protocol(log, settings, processor);
    CNoEvents events;

    CBoxSimulator simulator(CBoxSimulator::COptions{});
    CBoxSimulator::CStream quiet;
    quiet.scriptLines = {""};
    simulator.SetStream(quiet);
    std::string error;
    if (!simulator.Start(error)) {
        std::fprintf(stderr, "boxsim: %s\n", error.c_str());
        return 1;
    }

    int status = 0;
    {
        // The slots live only in this block, so they are destroyed before simulator.Stop is called
        // below.
        CBoxSlots slots(host, log, settings, protocol, processor, events);
        slots.ChooseTransports();
        // Only slot 0 is pointed at the simulator's loopback port. Every other slot gets an empty
        // address and port 0.
        slots.Box(0).Transport().SetParameters("31", "127.0.0.1", simulator.Port());
        for (int i = 1; i < CBoxSlots::kSlots; ++i)
            slots.Box(i).Transport().SetParameters("31", "", 0);
        slots.ConnectBox(0);
        // Connected, and past the measurement that every connection makes.
        if (!host.RunUntil([&] { return slots.Box(0).ClockState().offset.has_value(); }, 20s)) {
            std::fprintf(stderr, "the box did not connect\n");
            return 1;
        }

        // Each round puts the box 700 ms ahead and notes how many commands it has already
        // received. Only commands after that count are searched for the SETTIME, so a SETTIME from
        // an earlier round cannot end the wait.
        const auto syncRounds = [&](bool timed) {
            std::vector<int64_t> offsets;
            for (int round = 0; round < rounds; ++round) {
                simulator.SetClockOffset(700ms);
                const size_t before = simulator.ReceivedCommands().size();
                const auto setTimeSent = [&] {
                    const auto commands = simulator.ReceivedCommands();
                    for (size_t i = before; i < commands.size(); ++i)
                        if (commands[i].starts_with("SETTIME;")) return true;
                    return false;
                };
                if (timed)
                    slots.SynchronizeBoxes();
                else
                    slots.SendMenuCommand(
                        0, "SETTIME;" + FormatBoxClock(std::chrono::system_clock::now()));
                // When no SETTIME arrives within 20 s, the offsets gathered so far are returned.
                // The shorter vector is what the size check after both runs catches.
                if (!host.RunUntil(setTimeSent, 20s)) return offsets;
                // The rest of the sequence, so that the rounds do not overlap.
                host.RunUntil(
                    [&] { return simulator.ReceivedCommands().back() == "START" || !timed; }, 10s);
                offsets.push_back(std::llabs(simulator.ClockOffset().count()));
                // Rounds fall at different moments of the second.
                host.RunUntil([] { return false; },
                              std::chrono::milliseconds(137 + 71 * round % 500));
            }
            return offsets;
        };
        // The untimed rounds are only printed for comparison and never set the status. That is why
        // one untimed offset is enough, while the timed run must complete every round.
        const std::vector<int64_t> untimed = syncRounds(false);
        const std::vector<int64_t> timed = syncRounds(true);
        if (timed.size() != static_cast<size_t>(rounds) || untimed.empty()) {
            std::fprintf(stderr, "a synchronisation did not complete\n");
            return 1;
        }
        const CFigures untimedFigures = Summarise(untimed);
        const CFigures timedFigures = Summarise(timed);
        std::printf("synchronisation, box 700 ms ahead, %d rounds:\n", rounds);
        std::printf("  SETTIME at any moment:  worst %lld ms, median %lld ms\n",
                    static_cast<long long>(untimedFigures.worst),
                    static_cast<long long>(untimedFigures.median));
        std::printf("  SETTIME timed:          worst %lld ms, median %lld ms (target %lld ms) %s\n",
                    static_cast<long long>(timedFigures.worst),
                    static_cast<long long>(timedFigures.median),
                    static_cast<long long>(kTargetSyncMs),
                    timedFigures.worst <= kTargetSyncMs ? "ok" : "MISSED");
        // The status is only recorded here, so the measurement and drift parts still run and
        // print.
        if (timedFigures.worst > kTargetSyncMs) status = 1;

        // Returns nullopt when no new offset arrives within 10 s; each caller then exits with 1.
        const auto measure = [&]() -> std::optional<CClockOffset> {
            // Cleared first, so that the wait sees this measurement's offset.
            CIpicoBox::CClockState cleared = slots.Box(0).ClockState();
            cleared.offset.reset();
            slots.Box(0).SetClockState(cleared);
            slots.RequestBoxTimes();
            if (!host.RunUntil([&] { return slots.Box(0).ClockState().offset.has_value(); }, 10s))
                return std::nullopt;
            return slots.Box(0).ClockState().offset;
        };

        simulator.SetClockOffset(412ms);
        std::vector<int64_t> errors;
        std::vector<int64_t> uncertainties;
        for (int round = 0; round < rounds; ++round) {
            const std::optional<CClockOffset> offset = measure();
            if (!offset) {
                std::fprintf(stderr, "a measurement failed\n");
                return 1;
            }
            // The truth is the simulator's offset, read right after each measurement. The
            // uncertainty the box code gives is printed but not judged.
            errors.push_back(std::llabs(offset->offsetMs - simulator.ClockOffset().count()));
            uncertainties.push_back(offset->uncertaintyMs);
        }
        const CFigures errorFigures = Summarise(errors);
        const CFigures uncertaintyFigures = Summarise(uncertainties);
        std::printf("measurement, box 412 ms ahead, %d rounds:\n", rounds);
        std::printf("  error worst %lld ms, median %lld ms (target %lld ms) %s\n",
                    static_cast<long long>(errorFigures.worst),
                    static_cast<long long>(errorFigures.median),
                    static_cast<long long>(kTargetMeasureMs),
                    errorFigures.worst <= kTargetMeasureMs ? "ok" : "MISSED");
        std::printf("  uncertainty given: worst ±%lld ms, median ±%lld ms\n",
                    static_cast<long long>(uncertaintyFigures.worst),
                    static_cast<long long>(uncertaintyFigures.median));
        if (errorFigures.worst > kTargetMeasureMs) status = 1;

        // An hour at 50 ppm is 3,600,000 ms × 50 / 1,000,000 = 180 ms, the growth printed as
        // expected. The drift figures are printed only; only a failed measurement ends the run
        // with 1.
        simulator.SetClockOffset(0ms);
        simulator.SetClockDrift(50);
        const std::optional<CClockOffset> start = measure();
        simulator.AdvanceClockDrift(1h);
        const std::optional<CClockOffset> hour = measure();
        if (!start || !hour) {
            std::fprintf(stderr, "a measurement failed\n");
            return 1;
        }
        std::printf(
            "drift, box gaining 50 ppm: offset %lld ms ±%lld, an hour later %lld ms ±%lld "
            "(truth %lld ms): grew by %lld ms, expected 180 ms\n",
            static_cast<long long>(start->offsetMs), static_cast<long long>(start->uncertaintyMs),
            static_cast<long long>(hour->offsetMs), static_cast<long long>(hour->uncertaintyMs),
            static_cast<long long>(simulator.ClockOffset().count()),
            static_cast<long long>(hour->offsetMs - start->offsetMs));
    }
    // This point is reached only when nothing returned early; the status reflects the sync and
    // measurement targets.
    simulator.Stop();
    std::filesystem::remove_all(dir);
    return status;
}
