/*
 * Holds the current chip index behind a shared pointer and swaps in a fully built replacement on
 * each load or free, so readers keep whatever table they took. Loads read a file through
 * CChipTableFile, build a CChipIndex aside, then call Publish, which swaps the pointer and updates
 * the count and the generation under the mutex. Bib-to-chip lookups copy the pointer through
 * Current(). Chip-to-bib lookups go through ThreadTable(), which takes a new copy only after the
 * generation has moved on. The constructor publishes an empty table, so m_table is never null.
 */
#include "chiptable/CChipTable.h"

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "chiptable/CChipTableFile.h"

namespace {

// Adds a separator only when the folder lacks a trailing '/': "data/" and "data" both give
// "data/ChipTable.dtb".
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

// Publishing an empty index here means every lookup can dereference m_table without a null check,
// and that the first generation is 1.
CChipTable::CChipTable() { Publish(std::make_shared<const CChipIndex>(std::vector<CKepItem>())); }

std::shared_ptr<const CChipIndex> CChipTable::Current() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_table;
}

const CChipIndex& CChipTable::ThreadTable() const {
    // Starts at 0, which no published generation can equal because the constructor already
    // published generation 1. A thread's first lookup therefore always takes the table. Being
    // function statics, these are shared by every CChipTable instance on the thread, which is why
    // generations must not repeat across instances.
    thread_local uint64_t seenGeneration = 0;
    thread_local std::shared_ptr<const CChipIndex> seenTable;
    const uint64_t generation = m_generation.load(std::memory_order_acquire);
    if (generation != seenGeneration) {
        seenTable = Current();
        seenGeneration = generation;
    }
    // seenTable keeps the table alive until this thread sees a newer generation, so the returned
    // reference stays valid in between.
    return *seenTable;
}

void CChipTable::Publish(std::shared_ptr<const CChipIndex> table) {
    // One counter for the whole process: two CChipTable objects never hand out the same
    // generation.
    static std::atomic<uint64_t> lastGeneration{0};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_table.swap(table);
        // Count and generation change inside the same lock as the pointer, so a reader that sees
        // the new generation and then calls Current() gets at least this table.
        m_count.store(static_cast<int>(m_table->Count()));
        m_generation.store(++lastGeneration, std::memory_order_release);
    }
    // `table` now holds the old one; if no lookup still uses it, it is freed
    // here, outside the lock, so readers never wait for that.
}

bool CChipTable::LoadChipTable(const std::string& sharedDataFolder,
                               const std::string& programFolder, const std::string& boxSpecificName,
                               std::string& resultText) {
    std::vector<std::string> candidates;
    // Folders are tried in this order, and within each folder ChipTable.dtb comes before the
    // box-specific name.
    for (const std::string* folder : {&sharedDataFolder, &programFolder}) {
        if (folder->empty()) continue;
        candidates.push_back(JoinPath(*folder, "ChipTable.dtb"));
        candidates.push_back(JoinPath(*folder, boxSpecificName));
    }

    for (const std::string& path : candidates) {
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(path, ignored)) continue;

        std::string reason;
        int count = 0;
        // Only the first existing file is tried. If it fails to load, the later candidates are not
        // looked at and the detailed reason is dropped.
        if (!LoadFile(path, reason, count)) {
            resultText = "### Error loading file";
            return false;
        }
        resultText = "+++ Chip translation table loaded (" + std::to_string(count) +
                     " entries). File " + path;
        return true;
    }

    resultText =
        "### No chip translation table found (file ChipTable.dtb or " + boxSpecificName + ")";
    return false;
}

bool CChipTable::LoadChipTableFile(const std::string& path, std::string& reason) {
    int count = 0;
    return LoadFile(path, reason, count);
}

bool CChipTable::LoadFile(const std::string& path, std::string& reason, int& count) {
    std::vector<CKepItem> entries;
    if (!CChipTableFile::Read(path, entries, reason)) return false;
    // The count of this load, whatever another load may publish meanwhile.
    count = static_cast<int>(entries.size());
    Publish(std::make_shared<const CChipIndex>(std::move(entries)));
    return true;
}

void CChipTable::FreeChipTable() {
    Publish(std::make_shared<const CChipIndex>(std::vector<CKepItem>()));
}

int CChipTable::ChipTableCount() const { return m_count.load(); }

bool CChipTable::LookupBib(std::string_view chip, int& bib) const {
    const CChipIndex& table = ThreadTable();
    // bib is only written after this check, so an empty table leaves the caller's value untouched.
    if (table.Count() == 0) return false;
    // Starts at -1, the value a miss reports to the caller.
    int found = -1;
    const bool known = table.FindChip(chip, found);
    bib = found;
    return known;
}

bool CChipTable::LookupChip(int bib, std::string& chip) const {
    // The local copy keeps this table alive while FindBib runs, even if a load publishes another
    // one meanwhile.
    std::shared_ptr<const CChipIndex> table = Current();
    const CKepItem* item = table->FindBib(static_cast<std::uint16_t>(bib));
    if (item)
        chip = item->chip;
    else
        chip = std::to_string(bib);
    return true;
}

bool CChipTable::FindChipOfBib(int bib, std::string& chip) const {
    // Not reduced to 16 bits: 70000 must not find the runner with bib 4464.
    if (bib < 0 || bib > 0xFFFF) return false;
    std::shared_ptr<const CChipIndex> table = Current();
    const CKepItem* item = table->FindBib(static_cast<std::uint16_t>(bib));
    if (!item) return false;
    chip = item->chip;
    return true;
}
