// Cost of one chip translation, the work done for every detection, against the
// size of the table. Tables are loaded from real files, as the program does.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BenchFiles.h"
#include "chiptable/CChipTable.h"

namespace {

enum EKind { kEpc = 0, kShort = 1 };

// 24 hex digits as UHF tags report them, or a short code of a letter and digits.
std::string ChipCode(EKind kind, int i) {
    char text[32];
    if (kind == kEpc)
        std::snprintf(text, sizeof text, "E28011606000%012X", 0x3A5C0000u + i * 2654435761u);
    else
        std::snprintf(text, sizeof text, "K%06d", i);
    return text;
}

CBenchFolder& Folder() {
    static CBenchFolder folder("tarvex-bench");
    return folder;
}

// Entry i holds ChipCode(kind, i) with bib i + 1, written bib first so that
// numeric-looking codes stay codes.
const CChipTable& Table(int entries, EKind kind) {
    static std::map<std::pair<int, int>, std::unique_ptr<CChipTable>> tables;
    std::unique_ptr<CChipTable>& table = tables[{entries, kind}];
    if (!table) {
        const std::string path = Folder().Path() + "/table-" + std::to_string(entries) + "-" +
                                 std::to_string(kind) + ".dtb";
        {
            std::ofstream out(path, std::ios::binary);
            for (int i = 0; i < entries; ++i) out << (i + 1) << ' ' << ChipCode(kind, i) << "\r\n";
        }
        table = std::make_unique<CChipTable>();
        std::string reason;
        if (!table->LoadChipTableFile(path, reason) || table->ChipTableCount() != entries)
            throw std::runtime_error("table not loaded: " + reason);
    }
    return *table;
}

// A few dozen codes spread over the whole table, looked up in turn.
constexpr int kProbes = 64;

std::vector<std::string> Probes(int entries, EKind kind, bool present) {
    std::vector<std::string> probes;
    for (int p = 0; p < kProbes; ++p) {
        const int i = static_cast<int>(static_cast<long long>(p) * entries / kProbes);
        probes.push_back(ChipCode(kind, present ? i : entries + 1000 + i));
    }
    return probes;
}

void SetLabel(benchmark::State& state, EKind kind) {
    state.SetLabel(kind == kEpc ? "epc" : "short");
}

void BM_LookupBib(benchmark::State& state, bool present) {
    const int entries = static_cast<int>(state.range(0));
    const EKind kind = static_cast<EKind>(state.range(1));
    const CChipTable& table = Table(entries, kind);
    const std::vector<std::string> probes = Probes(entries, kind, present);
    std::size_t next = 0;
    for (auto _ : state) {
        int bib = 0;
        bool found = table.LookupBib(probes[next], bib);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(bib);
        next = (next + 1) % probes.size();
    }
    SetLabel(state, kind);
}

void BM_LookupChip(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const EKind kind = static_cast<EKind>(state.range(1));
    const CChipTable& table = Table(entries, kind);
    std::vector<int> bibs;
    for (int p = 0; p < kProbes; ++p)
        bibs.push_back(static_cast<int>(static_cast<long long>(p) * entries / kProbes) + 1);
    std::string chip;
    chip.reserve(64);
    std::size_t next = 0;
    for (auto _ : state) {
        table.LookupChip(bibs[next], chip);
        benchmark::DoNotOptimize(chip.data());
        next = (next + 1) % bibs.size();
    }
    SetLabel(state, kind);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"entries", "kind"});
    b->ArgsProduct({{50, 5000, 50000}, {kEpc, kShort}});
}

}  // namespace

BENCHMARK_CAPTURE(BM_LookupBib, Hit, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LookupBib, Miss, false)->Apply(Sizes);
BENCHMARK(BM_LookupChip)->Apply(Sizes);

BENCHMARK_MAIN();
