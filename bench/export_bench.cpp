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
#include "base/CLog.h"
#include "detections/CDetectionList.h"
#include "export/CExportRun.h"
#include "export/CWorkList.h"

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
                int64_t ms = 9 * 3600 * 1000LL + runner * 367LL + detector * 60'000LL +
                             pass * 900'000LL;
                if (pass == kPasses - 1 && runner % 10 == 0) ms -= 900'000LL - 5'000LL;
                reads.push_back({CChrono(static_cast<int32_t>(ms / 1000),
                                         static_cast<uint16_t>(ms % 1000)),
                                 runner, detector});
            }
    std::sort(reads.begin(), reads.end(),
              [](const CRead& a, const CRead& b) { return a.time < b.time; });
    for (const CRead& read : reads)
        list.Add(std::to_string(101 + read.runner), std::to_string(31 + read.detector), CChrono(),
                 read.time, false, false);
}

double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = SteadyClock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[(times.size() - 1) / 2];
}

const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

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
    const double copy = MedianMs(runs, [&] {
        const CWorkList work = CWorkList::Collect(list);
        records = work.Size();
        bytes = work.MemoryBytes();
    });
    const CWorkList work = CWorkList::Collect(list);
    int files = 0;
    const double filter = MedianMs(runs, [&] {
        files = 0;
        for (const CDetectorExport& detector : ExportRun::PrepareDetectors(work, gap, noHandicap))
            files += detector.line.maxPasses;
    });

    CExportOptions options;
    options.gap = gap;
    options.folder = folder.Path() + "/plain";
    options.genericName = "export";
    size_t produced = 0;
    const double plain = MedianMs(runs, [&] {
        produced = ExportRun::Produce(CWorkList::Collect(list), options, noHandicap).files.size();
    });
    options.folder = folder.Path() + "/zipped";
    options.zip = true;
    size_t archives = 0;
    const double zipped = MedianMs(runs, [&] {
        const CExportProduct product = ExportRun::Produce(CWorkList::Collect(list), options, noHandicap);
        archives = product.files.size() == 1 && product.failures.empty() ? 1 : 0;
    });
    const double perRecord = static_cast<double>(bytes) / static_cast<double>(records);
    const uintmax_t archiveBytes = std::filesystem::file_size(folder.Path() + "/zipped/export.zip");

    std::printf("copy of the detection list:          %8.1f ms (%zu records)\n", copy, records);
    std::printf("\"Filtrer\" (lines, repeat filter):    %8.1f ms  target 150 ms  %s (%d files)\n",
                filter, Verdict(filter <= 150), files);
    std::printf("open and \"Filtrer\":                  %8.1f ms\n", copy + filter);
    std::printf("export run, detection times:         %8.1f ms  target 500 ms  %s (%zu files)\n",
                plain, Verdict(plain <= 500), produced);
    std::printf("export run with zip:                 %8.1f ms  target 1500 ms %s (%ju bytes)\n",
                zipped, Verdict(zipped <= 1500 && archives == 1), archiveBytes);
    std::printf("work list memory:                    %8.1f bytes per record  target 120  %s\n",
                perRecord, Verdict(perRecord <= 120));
    const bool pass = filter <= 150 && plain <= 500 && zipped <= 1500 && archives == 1 &&
                      perRecord <= 120 && produced == static_cast<size_t>(files);
    return pass ? 0 : 1;
}
