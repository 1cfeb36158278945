// End-to-end throughput of the acquisition: simulated Macsha boxes on loopback
// stream distinct chips as fast as the link takes them into a real main-window
// core (box threads, protocol, processing, detection list and its incoming
// file, the window thread's posted tasks), timed until the list holds every
// line. The same lines read by a minimal reader that only appends them to a
// file, one write() a line, give the floor: what the machine costs with no
// acquisition at all. Floor and one box (rows off) are run in turn, several
// times, and judged by their medians; every run prints the heap it grew by
// per line (the simulator's share is what the floor's run grows).
//
// The console runs show the rows on the console's own view, its output going
// to /dev/null through the console's writer thread, the window thread's tasks
// and ticks batched as the console's loop batches them ("unbatched": each
// line leaves as it comes).
//
// The incoming file is synced to the disk in groups, as by default; runs
// "without syncs" turn that off, and their medians give what durability costs.
//
// Usage: box_throughput_bench [LINES [RUN]]   (default 1000000 lines, every run)
// RUN (floor, box1, box1rows, box4, box4rows, box1nosync, box1console,
// box1consoleunbatched, box1field, box1link) runs that one alone, for a
// profiler; box1field and box1link are the pair the link's target compares.

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "BenchJudge.h"
#include "CBoxSimulator.h"
#include "CRaceSimulator.h"
#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "base/CFileDescriptor.h"
#include "base/CHost.h"
#include "base/CMainView.h"
#include "base/CProfile.h"
#include "console/ConsoleHost.h"
#include "console/ConsoleView.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int64_t kDefaultLines = 1'000'000;
constexpr int kChipTableEntries = 10'000;
constexpr const char* kChipPrefix = "AA";

constexpr double kTargetLinesPerSecond = 100'000;
// One box, rows off, against the floor; the rounds of both are interleaved
// and their medians compared, as the load of a shared machine comes and goes.
constexpr double kTargetOneBoxFloorRatio = 2.0;
constexpr int kFloorRounds = 5;
// The console's rows against the floor.
constexpr double kTargetFloorRatio = 3.0;
constexpr double kTargetLinkRatio = 1.5;
constexpr double kTargetBytesPerDetection = 130;
// The runs with and without the link are interleaved and repeated, and their
// medians compared: on a shared machine one pair alone can differ by half
// from the load of the moment.
constexpr int kLinkRounds = 3;
// The most the incoming file's syncs may cost, against the same runs without.
constexpr double kTargetDurableCost = 0.15;
constexpr int kDurableRounds = 5;
constexpr int kConsoleRounds = 3;

// The window thread of the bench: the main thread drains posted tasks and
// fires timers while it waits for the list to fill, as the window's message
// loop would. Questions are answered Yes; messages go to standard error.
class CBenchHost final : public CHost {
public:
    void Post(std::function<void()> task) override {
        {
            std::lock_guard lock(m_mutex);
            m_posted.push_back(std::move(task));
        }
        m_wake.notify_one();
    }
    void StartTimer(ETimer id, int periodMs) override {
        const std::chrono::milliseconds period(periodMs);
        m_timers[id] = CTimer{period, SteadyClock::now() + period};
    }
    void StopTimer(ETimer id) override { m_timers.erase(id); }
    void ShowMessage(const std::string& text, EIcon) override {
        std::fprintf(stderr, "  [message] %s\n", text.c_str());
    }
    bool AskQuestion(const std::string&) override { return true; }
    void PlaySound(ESound) override {}
    bool CreateVoice() override { return false; }
    void Speak(const std::string&) override {}
    bool IsCtrlHeld() override { return false; }
    bool IsScrollLockOn() override { return false; }

    // Runs posted tasks and timers until `done` holds (checked between
    // batches of tasks and at least every millisecond) or `timeout` passes.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = SteadyClock::now() + timeout;
        for (;;) {
            // As the console's loop does: what a task or tick prints leaves at once.
            std::optional<CConsoleOutput::CBatch> held;
            if (batchedOutput) held.emplace(*batchedOutput);
            std::deque<std::function<void()>> batch;
            {
                std::unique_lock lock(m_mutex);
                if (m_posted.empty())
                    m_wake.wait_for(lock, std::chrono::milliseconds(1),
                                    [this] { return !m_posted.empty(); });
                batch.swap(m_posted);
            }
            for (auto& task : batch) task();
            FireDueTimers();
            held.reset();
            if (done()) return true;
            if (SteadyClock::now() >= deadline) return false;
        }
    }

    CConsoleOutput* batchedOutput = nullptr;

private:
    struct CTimer {
        std::chrono::milliseconds period;
        SteadyClock::time_point due;
    };

    void FireDueTimers() {
        const auto now = SteadyClock::now();
        std::vector<ETimer> due;
        for (const auto& [id, timer] : m_timers)
            if (timer.due <= now) due.push_back(id);
        for (const ETimer id : due) {
            auto it = m_timers.find(id);
            if (it == m_timers.end()) continue;
            it->second.due = now + it->second.period;
            FireTimer(id);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_posted;
    std::map<ETimer, CTimer> m_timers;  // main thread only
};

// Displays that cost nothing: what is measured is the acquisition, not a
// toolkit drawing rows.
class CNullView final : public CMainView {
public:
    void AppendLogLine(const std::string&) override {}
    void RemoveFirstLogLines(int) override {}
    void ClearLogLines() override {}
    void SelectLogLevel(int) override {}
    void ShowDayIndicator(const std::string&) override {}
    void ShowCount(const std::string&) override {}
    void ShowVersion(const std::string&) override {}
    void AppendDetectionRow(const std::string&) override { ++rowsShown; }
    void RemoveFirstDetectionRows(int) override {}
    void ClearDetectionRows() override {}
    void ScrollDetectionRows(int) override {}
    void RefreshDetectionRows() override {}
    void ShowDetectionOptions(bool, bool) override {}
    void AppendSummaryRow(const CSummaryItem&) override {}
    void RemoveFirstSummaryRows(int) override {}
    void ClearSummaryRows() override {}
    void ShowBoxState(int, const std::string&, EBoxState) override {}
    void ShowAcquiring(bool) override {}
    void ShowRunner(const std::string&, const std::string&, const std::string&) override {}
    void ShowLinkLook(ELinkLook) override {}
    void ShowLinkNotice(const std::string&, const std::string&) override {}
    void BringToFront() override {}

    int64_t rowsShown = 0;
};

struct CRunResult {
    bool completed = false;
    int64_t lines = 0;
    double seconds = 0;
    // Heap in use (mallinfo2) just before the stream starts and once every
    // line is recorded.
    int64_t heapBefore = 0;
    int64_t heapAfter = 0;
    // VmHWM of the run, in kB (the peak is reset before each run).
    long peakRssKb = 0;
    int64_t fileLines = 0;
    int64_t rowsShown = 0;
    // With the link: AddKepClock commands the race software received, and
    // those among all its commands that were not whole and well formed.
    int64_t commandsReceived = 0;
    int64_t commandsMalformed = 0;
};

int64_t HeapInUse() { return static_cast<int64_t>(mallinfo2().uordblks); }

// Starts a new peak for VmHWM (Linux 4.0 and later).
// Freed memory of earlier runs is handed back first, so that it does not
// count in this run's peak.
void ResetPeakRss() {
    malloc_trim(0);
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

long PeakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void WriteChipTable(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int chip = 1; chip <= kChipTableEntries; ++chip) {
        char line[64];
        std::snprintf(line, sizeof line, "%s-%06d\t%d\r\n", kChipPrefix, chip, 100 + chip);
        out << line;
    }
    if (!out.flush()) throw std::runtime_error("cannot write the chip table");
}

// A box whose stream holds `lines` detections of distinct chips, so that the
// repeat filter never drops one; or, for a `field`, the chip table's runners
// in turn (each comes back after thousands of others, far beyond the filter's
// memory of 50), as a start line with a race software behind it sees them.
std::unique_ptr<CBoxSimulator> StartBox(int number, int64_t lines, int64_t firstChip,
                                        bool field = false) {
    CBoxSimulator::COptions options;
    options.boxId = std::to_string(number);
    options.chipPrefix = kChipPrefix;
    // A million lines kept for SentDetections() would weigh on the heap
    // measured here.
    options.recordSent = false;
    auto box = std::make_unique<CBoxSimulator>(options);
    std::string error;
    if (!box->Start(error)) throw std::runtime_error("box simulator: " + error);
    CBoxSimulator::CStream stream;
    stream.count = lines;
    stream.chips = field ? kChipTableEntries : static_cast<int>(lines);
    stream.firstChip = field ? 1 : static_cast<int>(firstChip);
    box->SetStream(stream);
    return box;
}

std::chrono::milliseconds TimeoutFor(int64_t lines) {
    // Far beyond any sane run: 60 s plus 200 us a line.
    return std::chrono::milliseconds(60'000 + lines / 5);
}

// `link`: with the race software connected; `field`: a field of known
// runners instead of distinct chips (see StartBox); `durable`: the incoming
// file synced in groups.
enum class EConsole { None, Batched, Unbatched };

CRunResult RunCore(int boxes, bool rows, int64_t lines, bool link = false, bool field = false,
                   bool durable = true, EConsole console = EConsole::None) {
    const int64_t perBox = lines / boxes;
    CRunResult result;
    result.lines = perBox * boxes;

    ResetPeakRss();
    CBenchFolder folder("tarvex-e2e");
    WriteChipTable(folder.Path() + "/ChipTable.dtb");
    std::vector<std::unique_ptr<CBoxSimulator>> simulators;
    for (int i = 0; i < boxes; ++i)
        simulators.push_back(StartBox(i + 1, perBox, 1 + i * perBox, field));

    CBenchHost host;
    CStartOptions options;
    options.programFolder = folder.Path();
    options.dataDir = folder.Path();
    options.lockFilePath = folder.Path() + "/Tarvex.mtx";
    CTarvexApp app(host, options);
    if (!app.InitInstance()) throw std::runtime_error("the application did not start");
    for (int i = 0; i < boxes; ++i) {
        const std::string index = std::to_string(i);
        CProfile::WriteText("IpicoBoxes", "BoxHost" + index, "127.0.0.1");
        CProfile::WriteInt("IpicoBoxes", "BoxPort" + index, simulators[i]->Port());
        CProfile::WriteText("IpicoBoxes", "BoxIdDetector" + index, std::to_string(31 + i));
    }
    CProfile::WriteInt("Settings", "BLogDetections", rows ? 1 : 0);
    app.Settings().GDurableIncoming = durable;

    std::unique_ptr<CRaceSimulator> race;
    if (link) {
        CRaceSimulator::COptions raceOptions;
        raceOptions.runners = CRaceSimulator::MakeRunners(kChipTableEntries, 101);
        race = std::make_unique<CRaceSimulator>(raceOptions);
        race->SetRecordCommands(false);
        std::string error;
        if (!race->Start(error)) throw std::runtime_error("race software simulator: " + error);
        app.Settings().Host = "127.0.0.1";
        app.Settings().Port = race->Port();
    }

    CNullView nullView;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> devNull(std::fopen("/dev/null", "w"),
                                                            &std::fclose);
    std::optional<CConsoleHost> consoleOut;
    std::optional<CConsoleView> consoleView;
    if (console != EConsole::None) {
        consoleOut.emplace(devNull.get(), false);
        consoleView.emplace(*consoleOut);
        if (console == EConsole::Batched) host.batchedOutput = &consoleOut->Output();
    }
    CMainView& view = consoleView ? static_cast<CMainView&>(*consoleView) : nullView;
    CTarvexCore core(app, view);
    core.Initialize();
    host.RunUntil([] { return true; }, std::chrono::milliseconds(0));
    if (link) {
        core.SetLinkWanted(true);
        if (!host.RunUntil([&] { return core.Link().IsConnected(); }, std::chrono::seconds(10)))
            throw std::runtime_error("the link did not connect");
    }

    result.heapBefore = HeapInUse();
    const auto start = SteadyClock::now();
    core.ToggleAcquisition();
    result.completed = host.RunUntil([&] { return core.Detections().Count() >= result.lines; },
                                     TimeoutFor(result.lines));
    const auto end = SteadyClock::now();
    result.heapAfter = HeapInUse();
    result.peakRssKb = PeakRssKb();
    result.seconds = std::chrono::duration<double>(end - start).count();

    if (race) {
        // Every detection's command, whole, at the race software; its own
        // count also holds the start-up requests and pings.
        host.RunUntil([&] { return race->CommandCount() >= result.lines; },
                      TimeoutFor(result.lines));
        result.commandsReceived = race->CommandCount();
        result.commandsMalformed = race->MalformedCount();
    }
    // Whatever the posted rows still waiting, then the orderly exit.
    host.RunUntil([] { return true; }, std::chrono::milliseconds(0));
    result.rowsShown = nullView.rowsShown;
    const std::string incoming = core.IncomingFilePath();
    core.Exit(true);
    result.fileLines = CountLines(incoming);
    return result;
}

// The run of median time.
CRunResult Median(std::vector<CRunResult> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const CRunResult& a, const CRunResult& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

bool IsDetectionLine(const char* begin, const char* end) {
    return std::count(begin, end, ';') >= 7;
}

// The least any acquisition must do: read the box's stream and put each line
// into a file, one write() a line, nothing else.
CRunResult RunFloor(int64_t lines) {
    CRunResult result;
    result.lines = lines;
    ResetPeakRss();
    CBenchFolder folder("tarvex-e2e");
    auto box = StartBox(1, lines, 1);
    CFileDescriptor out(
        ::open((folder.Path() + "/floor.dat").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644));
    if (!out.IsOpen()) throw std::runtime_error("floor: cannot open its file");

    result.heapBefore = HeapInUse();
    const auto start = SteadyClock::now();
    CFileDescriptor link(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(box->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!link.IsOpen() ||
        ::connect(link.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("floor: cannot connect");
    int error = 0;
    if (!WriteAll(link.Get(), "PUSHTAGS;true\r\n", error))
        throw std::runtime_error("floor: cannot send PUSHTAGS");

    std::vector<char> buffer(64 * 1024);
    size_t used = 0;
    int64_t written = 0;
    while (written < lines) {
        const ssize_t got = ::recv(link.Get(), buffer.data() + used, buffer.size() - used, 0);
        if (got <= 0) break;
        used += static_cast<size_t>(got);
        const char* begin = buffer.data();
        const char* const stop = buffer.data() + used;
        for (const char* eol; (eol = static_cast<const char*>(
                                   std::memchr(begin, '\n', static_cast<size_t>(stop - begin))));
             begin = eol + 1) {
            if (!IsDetectionLine(begin, eol)) continue;
            if (!WriteAll(out.Get(), std::string_view(begin, static_cast<size_t>(eol + 1 - begin)),
                          error))
                throw std::runtime_error("floor: write failed");
            ++written;
        }
        used = static_cast<size_t>(stop - begin);
        std::memmove(buffer.data(), begin, used);
        if (used == buffer.size()) throw std::runtime_error("floor: line longer than the buffer");
    }
    const auto end = SteadyClock::now();
    result.heapAfter = HeapInUse();
    result.peakRssKb = PeakRssKb();
    result.completed = written >= lines;
    result.seconds = std::chrono::duration<double>(end - start).count();
    result.fileLines = written;
    return result;
}

// The heap a run grew by, per line: the acquisition's records and the
// simulator's own, which the floor's figure alone measures.
double HeapPerLine(const CRunResult& run) {
    return run.lines > 0 ? static_cast<double>(run.heapAfter - run.heapBefore) / run.lines : 0;
}

void PrintRun(const char* name, const CRunResult& run, double floorSeconds) {
    std::printf(
        "%-22s lines %9lld  %8.3f s  %10.0f lines/s  x%5.2f floor  peak RSS %7ld kB  heap %6.1f "
        "B/line",
        name, static_cast<long long>(run.lines), run.seconds,
        run.seconds > 0 ? run.lines / run.seconds : 0.0,
        floorSeconds > 0 ? run.seconds / floorSeconds : 0.0, run.peakRssKb, HeapPerLine(run));
    if (!run.completed) std::printf("  INCOMPLETE");
    if (run.fileLines != run.lines)
        std::printf("  (file holds %lld lines)", static_cast<long long>(run.fileLines));
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int64_t lines = kDefaultLines;
    if (argc > 1) {
        lines = std::strtoll(argv[1], nullptr, 10);
        if (lines < 4) {
            std::fprintf(stderr, "usage: %s [LINES]   (at least 4)\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    try {
        if (argc > 2) {
            const std::string run = argv[2];
            if (run == "floor")
                PrintRun(argv[2], RunFloor(lines), 0);
            else if (run == "box1")
                PrintRun(argv[2], RunCore(1, false, lines), 0);
            else if (run == "box1rows")
                PrintRun(argv[2], RunCore(1, true, lines), 0);
            else if (run == "box4")
                PrintRun(argv[2], RunCore(4, false, lines), 0);
            else if (run == "box4rows")
                PrintRun(argv[2], RunCore(4, true, lines), 0);
            else if (run == "box1field")
                PrintRun(argv[2], RunCore(1, false, lines, false, true), 0);
            else if (run == "box1nosync")
                PrintRun(argv[2], RunCore(1, false, lines, false, false, false), 0);
            else if (run == "box1console")
                PrintRun(argv[2], RunCore(1, true, lines, false, false, true, EConsole::Batched),
                         0);
            else if (run == "box1consoleunbatched")
                PrintRun(argv[2], RunCore(1, true, lines, false, false, true, EConsole::Unbatched),
                         0);
            else if (run == "box1field")
                PrintRun(argv[2], RunCore(1, false, lines, false, true), 0);
            else if (run == "box1link")
                PrintRun(argv[2], RunCore(1, false, lines, true, true), 0);
            else {
                std::fprintf(stderr, "unknown run %s\n", argv[2]);
                return 2;
            }
            return 0;
        }
        std::printf("End-to-end acquisition, %lld distinct detections per run\n",
                    static_cast<long long>(lines));
        std::vector<CRunResult> relayFloors;
        std::vector<CRunResult> oneBoxes;
        for (int round = 0; round < kFloorRounds; ++round) {
            relayFloors.push_back(RunFloor(lines));
            PrintRun("floor (read + write)", relayFloors.back(), relayFloors.back().seconds);
            oneBoxes.push_back(RunCore(1, false, lines));
            PrintRun("1 box, rows off", oneBoxes.back(), relayFloors.back().seconds);
        }
        const CRunResult floor = Median(relayFloors);
        const CRunResult one = Median(oneBoxes);
        const auto fastest = [](const std::vector<CRunResult>& runs) {
            double seconds = runs.front().seconds;
            for (const CRunResult& run : runs) seconds = std::min(seconds, run.seconds);
            return seconds;
        };
        std::printf("floor %.3f s, 1 box rows off %.3f s (medians); fastest %.3f s and %.3f s\n",
                    floor.seconds, one.seconds, fastest(relayFloors), fastest(oneBoxes));
        bool oneBoxRunsWhole = true;
        for (const auto* runs : {&relayFloors, &oneBoxes})
            for (const CRunResult& run : *runs)
                oneBoxRunsWhole = oneBoxRunsWhole && run.completed && run.fileLines == run.lines;
        const CRunResult oneRows = RunCore(1, true, lines);
        PrintRun("1 box, rows on", oneRows, floor.seconds);
        const CRunResult four = RunCore(4, false, lines);
        PrintRun("4 boxes, rows off", four, floor.seconds);
        const CRunResult fourRows = RunCore(4, true, lines);
        PrintRun("4 boxes, rows on", fourRows, floor.seconds);
        std::vector<CRunResult> fields;
        std::vector<CRunResult> links;
        for (int round = 0; round < kLinkRounds; ++round) {
            fields.push_back(RunCore(1, false, lines, false, true));
            PrintRun("1 box, rows off, runners", fields.back(), floor.seconds);
            links.push_back(RunCore(1, false, lines, true, true));
            PrintRun("1 box, rows off, runners, link", links.back(), floor.seconds);
        }
        std::vector<CRunResult> floors{floor};
        std::vector<CRunResult> consoles;
        std::vector<CRunResult> unbatched;
        for (int round = 0; round < kConsoleRounds; ++round) {
            if (round > 0) {
                floors.push_back(RunFloor(lines));
                PrintRun("floor (read + write)", floors.back(), floor.seconds);
            }
            consoles.push_back(RunCore(1, true, lines, false, false, true, EConsole::Batched));
            PrintRun("1 box, console rows", consoles.back(), floors.back().seconds);
            unbatched.push_back(RunCore(1, true, lines, false, false, true, EConsole::Unbatched));
            PrintRun("1 box, console unbatched", unbatched.back(), floors.back().seconds);
        }
        const CRunResult floorMedian = Median(floors);
        const CRunResult oneConsole = Median(consoles);
        const CRunResult oneUnbatched = Median(unbatched);
        bool consoleRunsWhole = true;
        for (const auto* runs : {&consoles, &unbatched})
            for (const CRunResult& run : *runs)
                consoleRunsWhole = consoleRunsWhole && run.completed && run.fileLines == run.lines;
        std::vector<CRunResult> synced;
        std::vector<CRunResult> unsynced;
        for (int round = 0; round < kDurableRounds; ++round) {
            unsynced.push_back(RunCore(1, false, lines, false, false, false));
            PrintRun("1 box, without syncs", unsynced.back(), floor.seconds);
            synced.push_back(RunCore(1, false, lines));
            PrintRun("1 box, with syncs", synced.back(), floor.seconds);
        }
        const CRunResult oneSynced = Median(synced);
        const CRunResult oneUnsynced = Median(unsynced);
        bool durableRunsWhole = true;
        for (const auto* runs : {&synced, &unsynced})
            for (const CRunResult& run : *runs)
                durableRunsWhole = durableRunsWhole && run.completed && run.fileLines == run.lines;
        const CRunResult oneField = Median(fields);
        const CRunResult oneLink = Median(links);
        bool linkRunsWhole = true;
        for (const CRunResult& run : links)
            linkRunsWhole = linkRunsWhole && run.completed && run.fileLines == run.lines &&
                            run.commandsReceived >= run.lines && run.commandsMalformed == 0;
        for (const CRunResult& run : fields) linkRunsWhole = linkRunsWhole && run.completed;

        // Whatever the simulator itself holds for its stream, measured by the
        // floor's run where nothing else grows, is not the acquisition's.
        const double simulatorBytes =
            static_cast<double>(floor.heapAfter - floor.heapBefore) / floor.lines;
        const double grossBytes = static_cast<double>(one.heapAfter - one.heapBefore) / one.lines;
        const double netBytes = grossBytes - simulatorBytes;
        std::printf(
            "heap per detection (1 box, rows off): %.1f bytes gross, %.1f of them the "
            "simulator's own record, %.1f for the acquisition\n",
            grossBytes, simulatorBytes, netBytes);

        const double rate = one.lines / one.seconds;
        const double ratio = one.seconds / floor.seconds;
        const double linkRatio = oneLink.seconds / oneField.seconds;
        const bool everyFileWhole =
            one.fileLines == one.lines && oneRows.fileLines == oneRows.lines &&
            four.fileLines == four.lines && fourRows.fileLines == fourRows.lines;
        const bool allComplete = oneBoxRunsWhole && oneRows.completed && four.completed &&
                                 fourRows.completed && linkRunsWhole && durableRunsWhole &&
                                 consoleRunsWhole;
        CBenchJudge judge("box_throughput_bench");
        judge.Target("1-box rate", rate, ">=", kTargetLinesPerSecond, "lines/s",
                     one.completed && rate >= kTargetLinesPerSecond);
        judge.Target("1-box time against the floor (medians)", ratio, "<=", kTargetOneBoxFloorRatio,
                     "x", oneBoxRunsWhole && ratio <= kTargetOneBoxFloorRatio);
        // A sanitizer's allocator reports no heap through mallinfo2.
        if (one.heapAfter == 0)
            std::printf("target: <= %.0f bytes per detection: NOT MEASURED\n",
                        kTargetBytesPerDetection);
        else
            judge.Target("heap per detection", netBytes, "<=", kTargetBytesPerDetection, "bytes",
                         one.completed && netBytes <= kTargetBytesPerDetection);
        judge.Target("1 box with the link against without (medians)", linkRatio,
                     "<=", kTargetLinkRatio, "x", linkRunsWhole && linkRatio <= kTargetLinkRatio);
        const double consoleRatio = oneConsole.seconds / floorMedian.seconds;
        std::printf("1 box with console rows, unbatched: x%.2f the floor\n",
                    oneUnbatched.seconds / floorMedian.seconds);
        judge.Target("1 box with console rows against the floor (medians)", consoleRatio,
                     "<=", kTargetFloorRatio, "x",
                     consoleRunsWhole && consoleRatio <= kTargetFloorRatio);
        const double durableCost = oneSynced.seconds / oneUnsynced.seconds - 1;
        std::printf("1 box with syncs %.0f lines/s, without %.0f lines/s (medians)\n",
                    oneSynced.lines / oneSynced.seconds, oneUnsynced.lines / oneUnsynced.seconds);
        judge.Target("1 box with syncs, cost against without", durableCost * 100,
                     "<=", kTargetDurableCost * 100, "%",
                     durableRunsWhole && durableCost <= kTargetDurableCost);
        std::printf(
            "race software received %lld commands (median run), %lld not whole and well formed\n",
            static_cast<long long>(oneLink.commandsReceived),
            static_cast<long long>(oneLink.commandsMalformed));
        judge.Check("every link run whole (each line recorded, sent and well formed)",
                    linkRunsWhole);
        judge.Check("every run complete, incoming file holding every line",
                    allComplete && everyFileWhole);
        return judge.ExitStatus();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "box_throughput_bench: %s\n", e.what());
        return 1;
    }
}
