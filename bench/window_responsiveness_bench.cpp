// How late the main window's thread answers while a mass start pours in: four
// simulated boxes on loopback stream distinct chips at a steady rate into the
// real Qt window (Detections rows and "Scroll" on, shown), with the race
// software's simulator linked so that its results fill the Summary window too.
// Two probes live on the window thread meanwhile:
// - a 20 ms precise timer, late by its gap less 20 ms;
// - a key press posted every 25 ms from a thread of its own, stamped when
//   posted and timed when the window's event filter sees it, as an operator's
//   key or click would queue behind whatever the window is busy with.
// The operator must never wait more than 100 ms for either. A third probe, a
// process of its own that only wakes every millisecond, tells when the whole
// machine stood still: that part of a wait is not the window's.
//
// With --export, 200,000 detections are recorded before the stream starts
// (5,000 runners, 8 detectors, 5 passes) and a background export of the
// detection lines, zipped, is started every 2 s while the stream runs.
//
// With --silent-box the fourth box accepts its connection and never answers:
// it is connected (START and PUSHTAGS wait out their 5 s each) and, a second
// into the stream, the clocks of every box are synchronised (STOP, SETTIME
// and START: 20 s more on the silent box), while the three others stream. The
// run lasts until the silent box has been sent its last command.
//
// Usage: window_responsiveness_bench [SECONDS] [--no-link] [--export] [--silent-box]
// (default 30 s; --no-link leaves the race software out). The offscreen
// platform is used unless QT_QPA_PLATFORM or a display says otherwise.

#include <QApplication>
#include <QEventLoop>
#include <QInputDevice>
#include <QKeyEvent>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchFiles.h"
#include "BenchJudge.h"
#include "CBoxSimulator.h"
#include "CMachineStallProbe.h"
#include "CRaceSimulator.h"
#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "base/CProfile.h"
#include "ui/CQtHost.h"
#include "ui/CTarvexDlg.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kBoxes = 4;
constexpr double kLinesPerSecondPerBox = 500;
constexpr int kDefaultSeconds = 30;
constexpr const char* kChipPrefix = "AA";
constexpr int kFirstBib = 101;
// The chip table keeps bibs in 16 bits: beyond this many chips the bibs come
// round again (each chip stays distinct, so no read is a repeat).
constexpr int kMaxRunners = 60'000;

constexpr std::chrono::milliseconds kTimerPeriod(20);
constexpr std::chrono::milliseconds kInputPeriod(25);
constexpr double kMaxLatenessMs = 100;

constexpr int kExportRunners = 5000;
constexpr int kExportDetectors = 8;
constexpr int kExportPasses = 5;
constexpr std::chrono::milliseconds kExportEvery(2000);

// The race of the export case, recorded as the box threads would have.
int64_t RecordExportRace(CDetectionList& list) {
    int64_t count = 0;
    for (int pass = 0; pass < kExportPasses; ++pass)
        for (int runner = 0; runner < kExportRunners; ++runner)
            for (int detector = 0; detector < kExportDetectors; ++detector) {
                const int32_t seconds = 9 * 3600 + pass * 900 + detector * 60 + runner / 3;
                list.Add(std::to_string(kFirstBib + runner), std::to_string(41 + detector),
                         CChrono(), CChrono(seconds, 0), false, false);
                ++count;
            }
    return count;
}

void WriteChipTable(const std::string& path, int64_t chips) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int64_t chip = 1; chip <= chips; ++chip) {
        char line[64];
        std::snprintf(line, sizeof line, "%s-%06lld\t%lld\r\n", kChipPrefix,
                      static_cast<long long>(chip),
                      static_cast<long long>(kFirstBib + (chip - 1) % kMaxRunners));
        out << line;
    }
    if (!out.flush()) throw std::runtime_error("cannot write the chip table");
}

double Milliseconds(SteadyClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

int64_t Nanoseconds(SteadyClock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
}

// One wait of the window: from the moment it should have answered to the
// moment it did.
struct CWait {
    SteadyClock::time_point due;
    SteadyClock::time_point answered;
};

std::vector<double> Milliseconds(const std::vector<CWait>& waits) {
    std::vector<double> values;
    values.reserve(waits.size());
    for (const CWait& wait : waits) values.push_back(Milliseconds(wait.answered - wait.due));
    return values;
}

// The waits less the time the whole machine stood still meanwhile.
std::vector<double> MillisecondsBeyondStalls(const std::vector<CWait>& waits,
                                             const std::vector<CStallInterval>& stalls) {
    std::vector<double> values;
    values.reserve(waits.size());
    for (const CWait& wait : waits) {
        const int64_t stalled = CMachineStallProbe::OverlapNs(stalls, Nanoseconds(wait.due),
                                                              Nanoseconds(wait.answered));
        values.push_back(Milliseconds(wait.answered - wait.due) -
                         static_cast<double>(stalled) / 1e6);
    }
    return values;
}

struct CFigures {
    size_t samples = 0;
    double median = 0;
    double p99 = 0;
    double worst = 0;
    // When the worst came, counted from the first sample, so that a late
    // moment can be matched with what the window was doing then.
    double worstAtSeconds = 0;
};

CFigures Summarise(std::vector<double> values, std::chrono::milliseconds period) {
    CFigures figures;
    figures.samples = values.size();
    if (values.empty()) return figures;
    const auto worst = std::max_element(values.begin(), values.end());
    figures.worstAtSeconds =
        static_cast<double>(worst - values.begin()) * static_cast<double>(period.count()) / 1000;
    std::sort(values.begin(), values.end());
    figures.median = values[(values.size() - 1) / 2];
    const size_t p99 = (values.size() * 99 + 99) / 100;  // the ceiling of 99 %
    figures.p99 = values[std::min(values.size(), p99) - 1];
    figures.worst = values.back();
    return figures;
}

// Window thread: each tick of a repeating precise timer, due one period
// after the one before.
class CTimerProbe final {
public:
    CTimerProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(static_cast<int>(kTimerPeriod.count()));
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = SteadyClock::now();
            m_ticks.push_back({m_last + kTimerPeriod, now});
            m_last = now;
        });
    }
    void Start() {
        m_last = SteadyClock::now();
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }
    const std::vector<CWait>& Ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    SteadyClock::time_point m_last;
    std::vector<CWait> m_ticks;
};

// A key no command of the window listens to, stamped when it was posted.
// `keyboard` is given: left out, the event would look the keyboard up, and the
// first look-up creates it, a QObject, on whichever thread asks.
class CStampedKeyEvent final : public QKeyEvent {
public:
    CStampedKeyEvent(SteadyClock::time_point posted, const QInputDevice* keyboard)
        : QKeyEvent(QEvent::KeyPress, Qt::Key_F35, Qt::NoModifier, 0, 0, 0, QString(), false, 1,
                    keyboard),
          m_posted(posted) {}
    SteadyClock::time_point Posted() const { return m_posted; }

private:
    SteadyClock::time_point m_posted;
};

// Window thread: sees the stamped keys before the window does, notes how long
// each waited and keeps it from the window.
class CInputProbe final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            if (auto* stamped = dynamic_cast<CStampedKeyEvent*>(event)) {
                m_keys.push_back({stamped->Posted(), SteadyClock::now()});
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
    const std::vector<CWait>& Keys() const { return m_keys; }

private:
    std::vector<CWait> m_keys;
};

// Its own thread: posts a stamped key to the window every 25 ms until
// stopped. Blocks on its stop condition between posts; a stop takes effect at
// once. Made on the window thread.
class CInputPoster final {
public:
    explicit CInputPoster(QObject* target)
        : m_keyboard(QInputDevice::primaryKeyboard()), m_thread([this, target] {
              auto next = SteadyClock::now();
              std::unique_lock lock(m_mutex);
              while (!m_stop) {
                  next += kInputPeriod;
                  if (m_wake.wait_until(lock, next, [this] { return m_stop; })) break;
                  QCoreApplication::postEvent(target,
                                              new CStampedKeyEvent(SteadyClock::now(), m_keyboard));
                  m_posted.fetch_add(1);
              }
          }) {}
    ~CInputPoster() { Stop(); }
    CInputPoster(const CInputPoster&) = delete;
    CInputPoster& operator=(const CInputPoster&) = delete;

    void Stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) m_thread.join();
    }
    int64_t Posted() const { return m_posted.load(); }

private:
    const QInputDevice* const m_keyboard;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<int64_t> m_posted{0};
    std::thread m_thread;  // last: starts once the rest exists
};

// Runs the window's event loop. Nobody is there to answer a question or a
// message: a modal window that opens (the configuration dialog at start, an
// error) would hold the loop inside its own for good, so it is noted and
// closed at once.
class CEventRunner final {
public:
    // Until `done` holds (checked every 10 ms) or `timeout` passes; true if it
    // held.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        if (done()) return true;
        const auto deadline = SteadyClock::now() + timeout;
        bool held = false;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            CloseModalWindow();
            held = done();
            if (held || SteadyClock::now() >= deadline) loop.quit();
        });
        poll.start(10);
        loop.exec();
        return held;
    }
    void Run(std::chrono::milliseconds duration) {
        RunUntil([] { return false; }, duration);
    }
    const std::vector<std::string>& ModalTitles() const { return m_modalTitles; }

private:
    void CloseModalWindow() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        m_modalTitles.push_back(modal->windowTitle().toStdString());
        modal->close();
    }

    std::vector<std::string> m_modalTitles;
};

// Counts the rows a list of the window ever received (its purges aside) into
// `counter`, which must outlive the window.
void CountInsertedRows(QWidget& window, const char* listName, int64_t& counter) {
    auto* list = window.findChild<QListView*>(QString::fromLatin1(listName));
    if (!list || !list->model()) throw std::runtime_error(std::string("no list ") + listName);
    QObject::connect(
        list->model(), &QAbstractItemModel::rowsInserted, list,
        [&counter](const QModelIndex&, int first, int last) { counter += last - first + 1; });
}

void PrintFigures(const char* name, const CFigures& figures) {
    std::printf("%-34s %6zu samples  median %7.2f ms  p99 %7.2f ms  worst %7.2f ms (%.1f s in)\n",
                name, figures.samples, figures.median, figures.p99, figures.worst,
                figures.worstAtSeconds);
}

// The offscreen platform says so each time the window's layout changes its
// size limits, dozens of times a second here; every other message goes on.
QtMessageHandler g_previousHandler = nullptr;

void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    if (g_previousHandler) g_previousHandler(type, context, message);
}

struct COptions {
    int seconds = kDefaultSeconds;
    bool link = true;
    bool exportLines = false;
    bool silentBox = false;
};

bool ParseArguments(int argc, char** argv, COptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--no-link") {
            options.link = false;
            continue;
        }
        if (argument == "--export") {
            options.exportLines = true;
            continue;
        }
        if (argument == "--silent-box") {
            options.silentBox = true;
            continue;
        }
        char* end = nullptr;
        const long seconds = std::strtol(argument.c_str(), &end, 10);
        if (end == argument.c_str() || *end != '\0' || seconds < 1 || seconds > 3600) return false;
        options.seconds = static_cast<int>(seconds);
    }
    return true;
}

int Run(const COptions& options, CMachineStallProbe& machine) {
    const int64_t perBox = static_cast<int64_t>(kLinesPerSecondPerBox * options.seconds);
    const int streaming = options.silentBox ? kBoxes - 1 : kBoxes;
    const int64_t planned = perBox * streaming;

    CBenchFolder folder("tarvex-window");
    WriteChipTable(folder.Path() + "/ChipTable.dtb", planned);
    std::vector<std::unique_ptr<CBoxSimulator>> boxes;
    for (int i = 0; i < kBoxes; ++i) {
        CBoxSimulator::COptions boxOptions;
        boxOptions.boxId = std::to_string(i + 1);
        boxOptions.chipPrefix = kChipPrefix;
        boxOptions.recordSent = false;
        auto box = std::make_unique<CBoxSimulator>(boxOptions);
        std::string error;
        if (!box->Start(error)) throw std::runtime_error("box simulator: " + error);
        CBoxSimulator::CStream stream;
        if (i < streaming) {
            stream.count = perBox;
            stream.chips = static_cast<int>(perBox);
            stream.firstChip = static_cast<int>(1 + i * perBox);
            stream.rate = kLinesPerSecondPerBox;
        } else {
            // Acts on PUSHTAGS without a word: an empty line, which readers skip.
            stream.scriptLines = {""};
            box->SetSilent(true);
        }
        box->SetStream(stream);
        boxes.push_back(std::move(box));
    }

    std::unique_ptr<CRaceSimulator> race;
    if (options.link) {
        CRaceSimulator::COptions raceOptions;
        raceOptions.runners = CRaceSimulator::MakeRunners(
            static_cast<int>(std::min<int64_t>(planned, kMaxRunners)), kFirstBib);
        race = std::make_unique<CRaceSimulator>(raceOptions);
        race->SetRecordCommands(false);
        std::string error;
        if (!race->Start(error)) throw std::runtime_error("race software simulator: " + error);
    }

    CQtHost host(false);
    CStartOptions startOptions;
    startOptions.programFolder = folder.Path();
    startOptions.dataDir = folder.Path();
    startOptions.lockFilePath = folder.Path() + "/Tarvex.mtx";
    CTarvexApp app(host, startOptions);
    if (!app.InitInstance()) throw std::runtime_error("the application did not start");
    for (int i = 0; i < kBoxes; ++i) {
        const std::string index = std::to_string(i);
        CProfile::WriteText("IpicoBoxes", "BoxHost" + index, "127.0.0.1");
        CProfile::WriteInt("IpicoBoxes", "BoxPort" + index, boxes[i]->Port());
        CProfile::WriteText("IpicoBoxes", "BoxIdDetector" + index, std::to_string(31 + i));
    }
    CProfile::WriteInt("Settings", "BLogDetections", 1);
    CProfile::WriteInt("Settings", "BScrollDetections", 1);
    if (options.exportLines) {
        CProfile::WriteText("ExportDetectionLines", "Delta", "00:00:30");
        CProfile::WriteText("ExportDetectionLines", "ExportPath", folder.Path() + "/lines");
        CProfile::WriteInt("ExportDetectionLines", "BZip", 1);
    }
    if (race) {
        app.Settings().Host = "127.0.0.1";
        app.Settings().Port = race->Port();
    }

    std::printf(
        "Window responsiveness: %d boxes x %.0f detections/s for %d s%s, race software %s, "
        "platform %s\n",
        streaming, kLinesPerSecondPerBox, options.seconds,
        options.silentBox ? ", a silent box connected and synchronised" : "",
        race ? "linked" : "not linked", QGuiApplication::platformName().toUtf8().constData());
    std::fflush(stdout);

    int64_t detectionRows = 0;
    int64_t summaryRows = 0;
    auto window = std::make_unique<CTarvexDlg>(app, host);
    window->SetConfigurationAtStart(false);
    CTarvexCore& core = window->Core();
    CountInsertedRows(*window, "detections", detectionRows);
    CountInsertedRows(*window, "summary", summaryRows);
    const int64_t preloaded = options.exportLines ? RecordExportRace(core.Detections()) : 0;
    int exportsStarted = 0;
    QTimer exportTimer;
    QObject::connect(&exportTimer, &QTimer::timeout, [&] {
        if (core.Export().IsBackgroundRunning()) return;
        core.Export().RunBackgroundExport();
        if (core.Export().IsBackgroundRunning()) ++exportsStarted;
    });
    window->show();
    CEventRunner events;
    events.Run(std::chrono::milliseconds(300));
    if (race) {
        core.SetLinkWanted(true);
        if (!events.RunUntil([&] { return core.Link().IsConnected(); }, std::chrono::seconds(10)))
            throw std::runtime_error("the link did not connect");
        // Past the start-up requests and the version check.
        events.Run(std::chrono::milliseconds(500));
    }

    CInputProbe inputProbe;
    window->installEventFilter(&inputProbe);
    CTimerProbe timerProbe;
    timerProbe.Start();
    auto poster = std::make_unique<CInputPoster>(window.get());

    const auto start = SteadyClock::now();
    if (options.exportLines) exportTimer.start(static_cast<int>(kExportEvery.count()));
    core.ToggleAcquisition();
    auto linesSent = [&] {
        int64_t sent = 0;
        for (const auto& box : boxes) sent += box->LinesSent();
        return sent;
    };
    // The silent box's commands: START, PUSHTAGS;true, STOP, SETTIME, START.
    constexpr size_t kSilentBoxCommands = 5;
    bool silentBoxDone = true;
    if (options.silentBox) {
        events.Run(std::chrono::seconds(1));
        core.Boxes().SynchronizeBoxes();  // as after the operator's Yes
        events.Run(std::chrono::seconds(options.seconds - 1));
        silentBoxDone = events.RunUntil(
            [&] { return boxes.back()->ReceivedCommands().size() >= kSilentBoxCommands; },
            // 30 s of waits counted in 5 ms empty tests: longer on a busy machine.
            std::chrono::seconds(120));
    } else {
        // The stream's own length.
        events.Run(std::chrono::seconds(options.seconds));
    }
    // Then whatever the window still has to catch up.
    const bool complete = events.RunUntil(
        [&] {
            return linesSent() >= planned && core.Detections().Count() - preloaded >= planned &&
                   detectionRows >= planned;
        },
        std::chrono::seconds(15));
    const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();

    exportTimer.stop();
    poster->Stop();
    timerProbe.Stop();
    // Keys posted last are still queued: let the window reach them.
    events.RunUntil(
        [&] { return static_cast<int64_t>(inputProbe.Keys().size()) >= poster->Posted(); },
        std::chrono::seconds(5));
    window->removeEventFilter(&inputProbe);

    const int64_t sent = linesSent();
    const int64_t recorded = core.Detections().Count() - preloaded;
    // The last export's outcome is handled on the window thread, as any other.
    events.RunUntil([&] { return !core.Export().IsBackgroundRunning(); }, std::chrono::seconds(10));
    events.Run(std::chrono::milliseconds(20));
    const std::string incoming = core.IncomingFilePath();
    const int64_t commands = race ? race->CommandCount() : 0;
    const int64_t malformed = race ? race->MalformedCount() : 0;
    const int64_t dropped = race ? race->DroppedAnswers() : 0;
    const int64_t keysPosted = poster->Posted();
    core.Exit(true);  // the orderly exit, without its question
    const int64_t fileLines = CountLines(incoming);
    window.reset();

    const std::vector<CStallInterval> stalls = machine.Stop();
    const CFigures timer = Summarise(Milliseconds(timerProbe.Ticks()), kTimerPeriod);
    const CFigures input = Summarise(Milliseconds(inputProbe.Keys()), kInputPeriod);
    const CFigures ownTimer =
        Summarise(MillisecondsBeyondStalls(timerProbe.Ticks(), stalls), kTimerPeriod);
    const CFigures ownInput =
        Summarise(MillisecondsBeyondStalls(inputProbe.Keys(), stalls), kInputPeriod);
    PrintFigures("timer 20 ms, lateness:", timer);
    PrintFigures("input every 25 ms, wait:", input);
    double longestStall = 0;
    for (const CStallInterval& stall : stalls)
        longestStall = std::max(longestStall, static_cast<double>(stall.to - stall.from) / 1e6);
    std::printf(
        "machine stalls (an idle process woken over %.0f ms late, not for want of a CPU): %zu, "
        "longest %.2f ms\n",
        static_cast<double>(CMachineStallProbe::kNotedNs) / 1e6, stalls.size(), longestStall);
    PrintFigures("timer lateness, stalls aside:", ownTimer);
    PrintFigures("input wait, stalls aside:", ownInput);
    std::printf("input events posted %lld, handled %zu\n", static_cast<long long>(keysPosted),
                input.samples);
    std::printf(
        "detections: planned %lld, sent by the boxes %lld, in the detection list %lld, lines in "
        "the incoming file %lld (%.1f s from the start of the stream)\n",
        static_cast<long long>(planned), static_cast<long long>(sent),
        static_cast<long long>(recorded), static_cast<long long>(fileLines), elapsed);
    std::printf("rows added: Detections %lld, Summary %lld\n",
                static_cast<long long>(detectionRows), static_cast<long long>(summaryRows));
    if (options.silentBox) {
        std::string commands;
        for (const std::string& command : boxes.back()->ReceivedCommands())
            commands += (commands.empty() ? "" : ", ") + command.substr(0, command.find(';'));
        std::printf("silent box: commands received %s%s\n", commands.c_str(),
                    silentBoxDone ? "" : " (not all of them)");
    }
    if (race)
        std::printf(
            "race software: %lld commands received, %lld not well formed, %lld answers dropped\n",
            static_cast<long long>(commands), static_cast<long long>(malformed),
            static_cast<long long>(dropped));

    if (options.exportLines)
        std::printf(
            "background exports of %lld detections recorded before the stream: %d started, "
            "archive %s\n",
            static_cast<long long>(preloaded), exportsStarted,
            std::filesystem::exists(folder.Path() + "/lines/export.zip") ? "written" : "missing");
    for (const std::string& title : events.ModalTitles())
        std::printf("a modal window opened and was closed: \"%s\"\n", title.c_str());

    const double worst = std::max(timer.worst, input.worst);
    const double ownWorst = std::max(ownTimer.worst, ownInput.worst);
    const bool responsive = timer.samples > 0 && input.samples > 0 &&
                            input.samples == static_cast<size_t>(keysPosted) &&
                            ownWorst <= kMaxLatenessMs && events.ModalTitles().empty();
    // A window that stays quick because the detections stopped reaching it
    // has not passed.
    const bool whole = complete && silentBoxDone && sent == planned && recorded == sent &&
                       fileLines == sent && detectionRows == sent;
    std::printf(
        "target: never late by more than %.0f ms, the machine's own stalls aside: worst %.2f ms "
        "(%.2f ms with them)  %s\n",
        kMaxLatenessMs, ownWorst, worst, Verdict(responsive));
    std::printf(
        "target: every detection sent in the list, the incoming file and the Detections window: "
        "%s\n",
        Verdict(whole));
    std::fflush(stdout);
    return responsive && whole ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    COptions options;
    if (!ParseArguments(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [SECONDS] [--no-link] [--export] [--silent-box]   (1 to 3600 s, "
                     "default %d)\n",
                     argv[0], kDefaultSeconds);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::signal(SIGPIPE, SIG_IGN);
    g_previousHandler = qInstallMessageHandler(FilterMessages);
    try {
        // Forks: before Qt or anything else starts a thread.
        CMachineStallProbe machine;
        QApplication application(argc, argv);
        return Run(options, machine);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_responsiveness_bench: %s\n", e.what());
        return 1;
    }
}
