// The live status page under load, against the real console program: one
// simulated box streams into `tarvex --console --status-port 0 --connect`
// while 20 clients each read /status.json 50 times a second.
//
// 1. Latency: the box at 2,000 detections/s for SECONDS; every answer timed
//    from the request's start to its last byte. Then every detection the box
//    sent must be in the incoming detection file. Meanwhile a Prometheus
//    scrape of /metrics every 100 ms (a server's is every 15 s or so), timed
//    the same way and held to the same p99.
// 2. Throughput: the same program, the box as fast as the link takes it,
//    page off against page on with the 20 clients, interleaved rounds; the
//    medians compared.
//
// Usage: status_page_bench [SECONDS [LINES]]   (default 20 s, 1000000 lines:
// with fewer, a throughput run lasts well under a second and the ratio is
// the machine's noise)
// Exits 1 when a target is missed, naming the figure and its limit.

#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFiles.h"
#include "CBoxSimulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kClients = 20;
constexpr int kRequestsPerSecond = 50;
constexpr double kLatencyRate = 2000;
constexpr double kTargetP99Ms = 20;
constexpr double kTargetThroughputRatio = 1.10;
constexpr int kThroughputRounds = 3;

// `tarvex --console` in a fresh data folder with one box declared.
class CTarvexProcess final {
public:
    CTarvexProcess(const std::string& program, const std::string& dataDir, int boxPort, bool page) {
        std::filesystem::create_directories(dataDir);
        std::ofstream ini(dataDir + "/Tarvex.ini");
        ini << "[IpicoBoxes]\r\nBoxHost0=127.0.0.1\r\nBoxPort0=" << boxPort
            << "\r\nBoxIdDetector0=31\r\n[Settings]\r\nBLogDetections=0\r\n";
        ini.close();
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            std::vector<std::string> args = {program,     "--console",  "--force",
                                             "--connect", "--data-dir", dataDir};
            if (page) {
                args.push_back("--status-port");
                args.push_back("0");
            }
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        m_out = fdopen(out[0], "r");
        // Reads every line so that the console never waits on its output.
        m_reader = std::thread([this] {
            char line[4096];
            while (std::fgets(line, sizeof line, m_out)) {
                const std::string text = line;
                if (text.rfind("[Page] http://127.0.0.1:", 0) == 0)
                    m_pagePort = std::atoi(text.c_str() + text.rfind(':') + 1);
            }
        });
    }
    ~CTarvexProcess() {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_reader.join();
        std::fclose(m_out);
    }

    // The page's port once announced; 0 until then.
    int PagePort() const { return m_pagePort.load(); }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    std::thread m_reader;
    std::atomic<int> m_pagePort{0};
};

std::string IncomingFile(const std::string& dataDir) {
    for (const auto& entry : std::filesystem::directory_iterator(dataDir + "/logfiles"))
        if (entry.path().extension() == ".dat") return entry.path().string();
    return {};
}

int64_t IncomingLines(const std::string& dataDir) {
    std::error_code ignored;
    if (!std::filesystem::exists(dataDir + "/logfiles", ignored)) return 0;
    const std::string path = IncomingFile(dataDir);
    return path.empty() ? 0 : CountLines(path);
}

template <class TPredicate>
bool WaitFor(TPredicate done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// kClients threads, each sending kRequestsPerSecond requests a second on
// their own keep-alive connection, as a phone's browser does.
class CLoadClients final {
public:
    explicit CLoadClients(int port) {
        for (int i = 0; i < kClients; ++i)
            m_threads.emplace_back([this, port, i] { Run(port, i); });
    }
    ~CLoadClients() { Stop(); }
    void Stop() {
        m_stop = true;
        for (auto& thread : m_threads)
            if (thread.joinable()) thread.join();
    }
    std::vector<double> Latencies() const {
        std::vector<double> all;
        for (const auto& mine : m_latencies) all.insert(all.end(), mine.begin(), mine.end());
        return all;
    }
    int Errors() const { return m_errors.load(); }

private:
    void Run(int port, int index) {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_connection_timeout(2);
        client.set_read_timeout(2);
        const auto period = std::chrono::microseconds(1'000'000 / kRequestsPerSecond);
        // Spread the clients over the period instead of all at once.
        auto next = Clock::now() + period * index / kClients;
        std::vector<double>& latencies = m_latencies[index];
        while (!m_stop) {
            std::this_thread::sleep_until(next);
            next += period;
            const auto start = Clock::now();
            auto answer = client.Get("/status.json");
            const auto end = Clock::now();
            if (!answer || answer->status != 200 ||
                answer->body.find("\"count\":") == std::string::npos)
                ++m_errors;
            else
                latencies.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_errors{0};
    std::vector<std::vector<double>> m_latencies = std::vector<std::vector<double>>(kClients);
    std::vector<std::thread> m_threads;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

struct CRun {
    std::unique_ptr<CBoxSimulator> box;
    std::unique_ptr<CTarvexProcess> tarvex;
};

CRun StartRun(const std::string& program, const std::string& dataDir, bool page, double rate,
              int64_t count) {
    CRun run;
    CBoxSimulator::COptions options;
    options.recordSent = false;
    run.box = std::make_unique<CBoxSimulator>(options);
    CBoxSimulator::CStream stream;
    stream.count = count;
    stream.chips = 1'000'000;
    stream.rate = rate;
    run.box->SetStream(stream);
    std::string error;
    if (!run.box->Start(error)) throw std::runtime_error("box simulator: " + error);
    run.tarvex = std::make_unique<CTarvexProcess>(program, dataDir, run.box->Port(), page);
    if (page && !WaitFor([&] { return run.tarvex->PagePort() != 0; }, 20s))
        throw std::runtime_error("the status page was never announced");
    return run;
}

// Seconds from the first line in the incoming file to the last.
double TimeThroughput(const std::string& program, const std::string& dataDir, bool page,
                      int64_t lines) {
    CRun run = StartRun(program, dataDir, page, 0, lines);
    std::unique_ptr<CLoadClients> clients;
    if (page) clients = std::make_unique<CLoadClients>(run.tarvex->PagePort());
    if (!WaitFor([&] { return IncomingLines(dataDir) > 0; }, 30s))
        throw std::runtime_error("no detection arrived");
    const auto start = Clock::now();
    if (!WaitFor([&] { return IncomingLines(dataDir) >= lines; }, 300s))
        throw std::runtime_error("detections missing after 300 s");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int64_t lines = argc > 2 ? std::max(1000LL, std::atoll(argv[2])) : 1'000'000;
    const std::string program =
        (std::filesystem::path(argv[0]).parent_path().parent_path() / "tarvex").string();
    if (!std::filesystem::exists(program)) {
        std::fprintf(stderr, "status_page_bench: %s is not built\n", program.c_str());
        return 2;
    }
    CBenchFolder folder("tarvex-page-bench");
    bool pass = true;

    // 1. Latency under a steady stream.
    {
        const std::string dataDir = folder.Path() + "/latency";
        // The stream ends by itself as the clients stop.
        const int64_t count = static_cast<int64_t>(kLatencyRate * seconds);
        CRun run = StartRun(program, dataDir, true, kLatencyRate, count);
        CLoadClients clients(run.tarvex->PagePort());
        std::atomic<bool> scraping{true};
        std::vector<double> scrapes;
        int scrapeErrors = 0;
        std::thread scraper([&, port = run.tarvex->PagePort()] {
            httplib::Client client("127.0.0.1", port);
            client.set_connection_timeout(2);
            client.set_read_timeout(2);
            while (scraping) {
                const auto start = Clock::now();
                auto answer = client.Get("/metrics");
                const auto end = Clock::now();
                if (!answer || answer->status != 200 ||
                    answer->body.find("\ntarvex_detections_total ") == std::string::npos)
                    ++scrapeErrors;
                else
                    scrapes.push_back(
                        std::chrono::duration<double, std::milli>(end - start).count());
                std::this_thread::sleep_for(100ms);
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        clients.Stop();
        scraping = false;
        scraper.join();
        const bool whole = WaitFor([&] { return IncomingLines(dataDir) >= count; }, 30s) &&
                           run.box->LinesSent() == count;
        const int64_t sent = run.box->LinesSent();
        const int64_t recorded = IncomingLines(dataDir);
        const std::vector<double> latencies = clients.Latencies();
        const double p99 = Percentile(latencies, 0.99);
        std::printf("latency: %d clients x %d/s for %d s, box at %.0f/s: %zu answers, %d errors\n",
                    kClients, kRequestsPerSecond, seconds, kLatencyRate, latencies.size(),
                    clients.Errors());
        std::printf("  median %.2f ms, p99 %.2f ms, worst %.2f ms (target p99 <= %.0f ms)\n",
                    Percentile(latencies, 0.5), p99, Percentile(latencies, 1.0), kTargetP99Ms);
        const double scrapeP99 = Percentile(scrapes, 0.99);
        std::printf(
            "  /metrics: %zu scrapes, %d errors, median %.2f ms, p99 %.2f ms (target p99 "
            "<= %.0f ms)\n",
            scrapes.size(), scrapeErrors, Percentile(scrapes, 0.5), scrapeP99, kTargetP99Ms);
        if (scrapeP99 > kTargetP99Ms || scrapeErrors > 0 || scrapes.empty()) {
            std::printf("FAIL: /metrics p99 %.2f ms > %.0f ms or %d failed scrapes\n", scrapeP99,
                        kTargetP99Ms, scrapeErrors);
            pass = false;
        }
        std::printf("  detections sent %lld, in the incoming file %lld\n",
                    static_cast<long long>(sent), static_cast<long long>(recorded));
        if (p99 > kTargetP99Ms) {
            std::printf("FAIL: p99 %.2f ms > %.0f ms\n", p99, kTargetP99Ms);
            pass = false;
        }
        if (clients.Errors() > 0) {
            std::printf("FAIL: %d failed requests > 0\n", clients.Errors());
            pass = false;
        }
        if (!whole || recorded != sent) {
            std::printf("FAIL: %lld detections recorded of %lld sent\n",
                        static_cast<long long>(recorded), static_cast<long long>(sent));
            pass = false;
        }
    }

    // 2. Throughput with the page off and on, interleaved.
    std::vector<double> off, on;
    for (int round = 0; round < kThroughputRounds; ++round) {
        const std::string base = folder.Path() + "/round" + std::to_string(round);
        off.push_back(TimeThroughput(program, base + "-off", false, lines));
        on.push_back(TimeThroughput(program, base + "-on", true, lines));
        std::printf("round %d: page off %.0f/s, page on with %d clients %.0f/s\n", round + 1,
                    lines / off.back(), kClients, lines / on.back());
    }
    const double ratio = Percentile(on, 0.5) / Percentile(off, 0.5);
    std::printf(
        "throughput: median page off %.0f/s, page on %.0f/s, time ratio %.3f "
        "(target <= %.2f)\n",
        lines / Percentile(off, 0.5), lines / Percentile(on, 0.5), ratio, kTargetThroughputRatio);
    if (ratio > kTargetThroughputRatio) {
        std::printf("FAIL: time ratio %.3f > %.2f\n", ratio, kTargetThroughputRatio);
        pass = false;
    }
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
