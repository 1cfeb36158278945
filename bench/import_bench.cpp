// Box-file import: the search of a million-line box file against mawk running
// a comparable one-pass filter over the same file, side by side in one run;
// the memory kept per retained detection; and the merge of 100,000 imported
// detections into the live list. Prints the figures and exits 1 when a target
// is missed.
#include "BenchFiles.h"
#include "application/CMacshaImport.h"
#include "base/CLog.h"
#include "chiptable/CChipTable.h"
#include "detections/CDetectionList.h"
#include "import/CImportSearch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Chip numbers in the box file run from 0 to kChips − 1. Each timing is the median of kRounds
// runs.
constexpr int kLines = 1000000;
constexpr int kChips = 50000;
constexpr int kMergeCount = 100000;
constexpr int kRounds = 3;

// Counts the log lines and returns true for every progress step, so the search runs without any
// display.
class CQuietSink final : public CImportSink {
public:
    void Log(const std::string&) override { ++lines; }
    void Begin(const std::string&, const std::string&) override {}
    bool Step(const std::string&) override { return true; }
    void End() override {}
    long lines = 0;
};

// One day of reads spread evenly; every twentieth line repeats the chip of
// the line before 20 ms later, for the purge to drop.
void WriteBoxFile(const std::string& path, int lines) {
    std::ofstream out(path, std::ios::binary);
    char line[128];
    int chip = 0;
    long ms = 0;
    for (int i = 0; i < lines; ++i) {
        if (i % 20 == 1) {
            ms += 20;
        } else {
            chip = static_cast<int>((static_cast<long>(i) * 7919) % kChips);
            ms = static_cast<long>(i) * 86399000L / lines;
        }
        // The date is fixed to the day the search options ask for. Hours, minutes and seconds are
        // zero-padded, so mawk's string comparisons of the time follow time order.
        const int n = std::snprintf(line, sizeof line,
                                    "1;AB;CHIP%05d;2026-12-13;%02ld:%02ld:%02ld.%03ld;-72;1;0\n",
                                    chip, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        out.write(line, n);
    }
}

void WriteChipTable(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (int chip = 0; chip < kChips; ++chip) out << chip + 1 << " AB-CHIP" << chip << "\n";
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// With kRounds of 3, index 1 is the true middle of the three runs.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The time covers starting mawk, its whole pass and reading its answer. The k[] set makes mawk
// keep a key per box and chip as well as counting. n+0 prints 0 rather than an empty line when
// nothing matches. A failed popen or output that cannot be read gives a count of −1.
double RunMawk(const std::string& file, long& count) {
    const std::string command =
        "mawk -F';' 'NF>=8 && $4==\"2026-12-13\" && $5>=\"00:00:00\" && $5<=\"23:59:59.999\" "
        "{n++; k[$2\"-\"$3]=1} END {print n+0}' " +
        file;
    const auto start = Clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe || std::fscanf(pipe, "%ld", &count) != 1) count = -1;
    if (pipe) ::pclose(pipe);
    return Milliseconds(Clock::now() - start);
}

}  // namespace

int main() {
    CBenchFolder folder("import-bench");
    const std::string file = folder.Path() + "/box.csv";
    const std::string table = folder.Path() + "/ChipTable.dtb";
    WriteBoxFile(file, kLines);
    WriteChipTable(table);
    CChipTable chips;
    std::string reason;
    if (!chips.LoadChipTableFile(table, reason)) {
        std::fprintf(stderr, "chip table: %s\n", reason.c_str());
        return 1;
    }

    CImportOptions options;
    options.path = file;
    options.day = 20261213;
    // 86399 s is 23:59:59; with 999 ms the window covers the whole day, as in mawk's bounds.
    options.toSeconds = 86399;
    options.toMilliseconds = 999;
    options.chipTable = &chips;

    std::vector<double> ours;
    std::vector<double> mawk;
    size_t retained = 0;
    size_t bytes = 0;
    long mawkCount = 0;
    // Each round runs the search and then mawk back to back, so both see the same machine load.
    // The count and memory reported come from the last round.
    for (int round = 0; round < kRounds; ++round) {
        CQuietSink sink;
        const auto start = Clock::now();
        const CImportResult result = CImportSearch::Run(options, sink);
        ours.push_back(Milliseconds(Clock::now() - start));
        retained = result.list.Count();
        bytes = result.list.MemoryBytes();
        mawk.push_back(RunMawk(file, mawkCount));
    }
    const double perDetection = static_cast<double>(bytes) / static_cast<double>(retained);
    std::printf("search of %d lines (%d chips, one day, purge included), median of %d:\n", kLines,
                kChips, kRounds);
    std::printf("  import search  %8.1f ms  (%zu detections kept after purge)\n", Median(ours),
                retained);
    std::printf("  mawk filter    %8.1f ms  (%ld lines matched)\n", Median(mawk), mawkCount);
    std::printf("  memory kept    %8.1f bytes per retained detection\n", perDetection);

    // The merge: a search's first 100,000 detections into a live list.
    const std::string small = folder.Path() + "/merge.csv";
    // 2,000,000 / 19 + 1 gives 105,264 lines. Of these, 5,264 have i % 20 == 1 and repeat the line
    // before, leaving 100,000 once those repeats are purged.
    WriteBoxFile(small, kMergeCount * 20 / 19 + 1);
    options.path = small;
    CQuietSink sink;
    const CImportResult result = CImportSearch::Run(options, sink);
    CLog log(folder.Path() + "/bench.log", [] { return std::chrono::system_clock::now(); });
    std::vector<double> merges;
    size_t merged = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A fresh list each round, so every merge starts empty and the rounds time the same work.
        CDetectionList live(log);
        const auto start = Clock::now();
        // In the merge's batches of a hundred, one progress step each.
        const size_t count = result.list.Count();
        // The last range is cut at count, so a count that is not a multiple of 100 ends with a
        // shorter batch.
        for (size_t first = 0; first < count; first += 100)
            CMacshaImport::MergeRange(result.list, first, std::min(count, first + 100), live, "31",
                                      1, false);
        merges.push_back(Milliseconds(Clock::now() - start));
        merged = static_cast<size_t>(live.Count());
    }
    std::printf("merge of %zu imported detections: %8.1f ms (median of %d)\n", merged,
                Median(merges), kRounds);

    bool ok = true;
    if (Median(ours) > Median(mawk)) {
        std::printf("FAIL: the search is slower than mawk\n");
        ok = false;
    }
    if (perDetection > 100) {
        std::printf("FAIL: more than 100 bytes per retained detection\n");
        ok = false;
    }
    // This check also fails when fewer than kMergeCount detections reach the live list, whatever
    // the time.
    if (merged < kMergeCount || Median(merges) > 300) {
        std::printf("FAIL: merging %d detections takes more than 300 ms\n", kMergeCount);
        ok = false;
    }
    if (ok) std::printf("ok\n");
    return ok ? 0 : 1;
}
