#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chiptable/CChipTable.h"
#include "support/CTempDir.h"

namespace {

// Table t holds the chips "CHIP<i>" for i below kSizes[t], each with bib
// i + 1000 * (t + 1): every answer tells which table gave it.
constexpr int kTables = 3;
constexpr int kSizes[kTables] = {100, 200, 300};
constexpr int kChips = 300;

int BibOf(int table, int chip) { return chip + 1000 * (table + 1); }

std::string ChipOf(int chip) { return "CHIP" + std::to_string(chip); }

// What a box thread does: translate chips, both ways, while the operator
// reloads the table. Every answer must come from one whole table.
struct SReaderState {
    std::set<int> countsSeen;
    // countsSeen.size(), for the reloading thread to watch.
    std::atomic<int> tablesSeen{0};
    // Set when the reader stops early on too many errors.
    std::atomic<bool> gaveUp{false};
    std::vector<std::string> errors;
};

void Reader(const CChipTable& table, const std::atomic<bool>& stop, SReaderState& state) {
    int chip = 0;
    std::string text;
    while (!stop.load()) {
        chip = (chip + 7) % kChips;
        int bib = 0;
        if (table.LookupBib(ChipOf(chip), bib)) {
            const int t = bib / 1000 - 1;
            if (t < 0 || t >= kTables || bib != BibOf(t, chip) || chip >= kSizes[t])
                state.errors.push_back("LookupBib " + ChipOf(chip) + " gave " +
                                       std::to_string(bib));
        } else if (bib != -1 || chip < kSizes[0]) {
            state.errors.push_back("LookupBib " + ChipOf(chip) + " missed with " +
                                   std::to_string(bib));
        }

        const int asked = BibOf(chip % kTables, chip);
        table.LookupChip(asked, text);
        if (text != ChipOf(chip) && text != std::to_string(asked))
            state.errors.push_back("LookupChip " + std::to_string(asked) + " gave " + text);

        const int count = table.ChipTableCount();
        if (count != kSizes[0] && count != kSizes[1] && count != kSizes[2])
            state.errors.push_back("count " + std::to_string(count));
        state.countsSeen.insert(count);
        state.tablesSeen = static_cast<int>(state.countsSeen.size());
        if (state.errors.size() > 10) {
            state.gaveUp = true;
            return;
        }
    }
}

TEST(CChipTableThreaded, LookupsDuringReloadsSeeOneWholeTable) {
    CTempDir dir;
    std::vector<std::string> paths;
    for (int t = 0; t < kTables; ++t) {
        std::string bytes;
        for (int i = 0; i < kSizes[t]; ++i)
            bytes += ChipOf(i) + " " + std::to_string(BibOf(t, i)) + "\r\n";
        paths.push_back(dir.File("table" + std::to_string(t) + ".dtb"));
        WriteWholeFile(paths.back(), bytes);
    }
    // A refused file among the reloads must leave a whole table in place too.
    paths.push_back(dir.File("utf16.dtb"));
    WriteWholeFile(paths.back(),
                   "\xFF\xFE"
                   "C\0");

    CChipTable table;
    std::string reason;
    ASSERT_TRUE(table.LoadChipTableFile(paths[0], reason));

    constexpr int kReaders = 4;
    std::atomic<bool> stop{false};
    std::vector<SReaderState> states(kReaders);
    std::vector<std::thread> readers;
    for (SReaderState& state : states)
        readers.emplace_back(Reader, std::cref(table), std::cref(stop), std::ref(state));

    // Reload until every reader has seen each table, within a bound.
    const auto seenEnough = [&states] {
        bool all = true;
        for (const SReaderState& state : states) {
            if (state.gaveUp.load()) return true;
            all = all && state.tablesSeen.load() >= kTables;
        }
        return all;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int reloads = 0;
    while (std::chrono::steady_clock::now() < deadline && !(reloads >= 400 && seenEnough())) {
        table.LoadChipTableFile(paths[reloads % paths.size()], reason);
        ++reloads;
    }
    stop = true;
    for (std::thread& reader : readers) reader.join();

    for (int r = 0; r < kReaders; ++r) {
        SCOPED_TRACE("reader " + std::to_string(r));
        for (const std::string& error : states[r].errors) ADD_FAILURE() << error;
        EXPECT_EQ(states[r].countsSeen.size(), static_cast<std::size_t>(kTables))
            << "reader did not run during the reloads";
    }
}

}  // namespace
