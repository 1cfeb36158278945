// The detection-lines export on a big race: 200,000 recorded detections
// (5,000 runners, 8 detectors, 5 passes each, one runner in ten read twice
// at his last pass), as the export dialog and the background export see them.
// Measured, each the median of several runs:
// - the copy of the detection list (the dialog opening, and every export);
// - "Filtrer": the detector lines with the repeat filter;
// - an export run of detection times (copy included), without and with zip;
// - the work list's memory per record.
//
// Usage: export_bench [RUNS]   (default 5)

#include "BenchFiles.h"
#include "BenchJudge.h"
#include "base/CLog.h"
#include "detections/CDetectionList.h"
#include "export/CExportRun.h"
#include "export/CWorkList.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kRunners = 5000;
constexpr int kDetectors = 8;
constexpr int kPasses = 5;

struct CRead {
    CChrono time;
    int runner;
    int detector;
};

void RecordRace(CDetectionList& list) {
    std::vector<CRead> reads;
    reads.reserve(static_cast<size_t>(kRunners) * kDetectors * kPasses);
    for (int runner = 0; runner < kRunners; ++runner)
        for (int detector = 0; detector < kDetectors; ++detector)
            for (int pass = 0; pass < kPasses; ++pass) {
                // A lap of 15 minutes, the detectors a minute apart, the runners
                // spread over half an hour; the tenth runner's last read comes 5 s
                // after the one before (a repeat).
                int64_t ms =
                    9 * 3600 * 1000LL + runner * 367LL + detector * 60'000LL + pass * 900'000LL;
                if (pass == kPasses - 1 && runner % 10 == 0) ms -= 900'000LL - 5'000LL;
                reads.push_back(
                    {CChrono(static_cast<int32_t>(ms / 1000), static_cast<uint16_t>(ms % 1000)),
                     runner, detector});
            }
    std::sort(reads.begin(), reads.end(),
              [](const CRead& a, const CRead& b) { return a.time < b.time; });
    for (const CRead& read : reads)
        list.Add(std::to_string(101 + read.runner), std::to_string(31 + read.detector), CChrono(),
                 read.time, false, false);
}

double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The median wall time and the median processor time of the runs. The
// machine is shared: when others keep its CPUs busy the wall time grows with
// the wait for a CPU, the processor time does not.
struct CTimes {
    double wall;
    double cpu;
};

CTimes MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> walls, cpus;
    for (int i = 0; i < runs; ++i) {
        const auto start = SteadyClock::now();
        const double cpuStart = CpuMs();
        work();
        cpus.push_back(CpuMs() - cpuStart);
        walls.push_back(
            std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[(walls.size() - 1) / 2], cpus[(cpus.size() - 1) / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    CBenchFolder folder("tarvex-export");
    CLog log(folder.Path() + "/Tarvex.log", [] { return std::chrono::system_clock::now(); });
    CDetectionList list(log);
    RecordRace(list);
    std::printf("Export: %d recorded detections (%d runners, %d detectors, %d passes), %d runs\n",
                list.Count(), kRunners, kDetectors, kPasses, runs);

    CChrono gap;
    gap.ParseHundredths("00:00:30");
    const ExportRun::CHandicapLookup noHandicap = [](const std::string&) { return CChrono(); };

    size_t records = 0, bytes = 0;
    const CTimes copy = MedianMs(runs, [&] {
        const CWorkList work = CWorkList::Collect(list);
        records = work.Size();
        bytes = work.MemoryBytes();
    });
    const CWorkList work = CWorkList::Collect(list);
    int files = 0;
    const CTimes filter = MedianMs(runs, [&] {
        files = 0;
        for (const CDetectorExport& detector : ExportRun::PrepareDetectors(work, gap, noHandicap))
            files += detector.line.maxPasses;
    });

    CExportOptions options;
    options.gap = gap;
    options.folder = folder.Path() + "/plain";
    options.genericName = "export";
    size_t produced = 0;
    const CTimes plain = MedianMs(runs, [&] {
        produced = ExportRun::Produce(CWorkList::Collect(list), options, noHandicap).files.size();
    });
    options.folder = folder.Path() + "/zipped";
    options.zip = true;
    size_t archives = 0;
    const CTimes zipped = MedianMs(runs, [&] {
        const CExportProduct product =
            ExportRun::Produce(CWorkList::Collect(list), options, noHandicap);
        archives = product.files.size() == 1 && product.failures.empty() ? 1 : 0;
    });
    const double perRecord = static_cast<double>(bytes) / static_cast<double>(records);
    const uintmax_t archiveBytes = std::filesystem::file_size(folder.Path() + "/zipped/export.zip");

    std::printf("%-36s %9s %9s %8s\n", "", "wall", "cpu", "target");
    const auto row = [](const char* name, const CTimes& t, double target) {
        std::printf("%-36s %7.1f ms %6.1f ms %5.0f ms  %s\n", name, t.wall, t.cpu, target,
                    target > 0 ? Verdict(t.cpu <= target) : "");
        return target <= 0 || t.cpu <= target;
    };
    bool pass = row("copy of the detection list", copy, 0);
    pass &= row("\"Filtrer\" (lines, repeat filter)", filter, 150);
    pass &= row("open and \"Filtrer\"", {copy.wall + filter.wall, copy.cpu + filter.cpu}, 0);
    pass &= row("export run, detection times", plain, 500);
    pass &= row("export run with zip", zipped, 1500);
    std::printf("files %d (%zu written), archive %ju bytes\n", files, produced, archiveBytes);
    std::printf("work list memory: %.1f bytes per record (%zu records), target 120  %s\n",
                perRecord, records, Verdict(perRecord <= 120));
    std::printf(
        "(judged on processor time: the machine is shared, wall time includes waiting "
        "for a CPU)\n");
    pass = pass && archives == 1 && perRecord <= 120 && produced == static_cast<size_t>(files);
    return pass ? 0 : 1;
}
