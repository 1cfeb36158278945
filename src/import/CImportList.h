#pragma once

#include "base/CChrono.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The detections a box-file search retained, kept compact: a record is a
// date-time stamp and the number of its chip text, each distinct chip text is
// stored once. A search of a million lines keeps sixteen bytes per detection
// and one string per runner.
class CImportList final {
public:
    // The number of `chip`, added when new. Call AddChip() for every distinct
    // text first (the search interns them), then Add() with the numbers.
    uint32_t AddChip(std::string_view chip);
    void Add(uint32_t chip, int64_t stamp) { m_records.push_back({stamp, chip, 0}); }
    void Clear();

    size_t Count() const { return m_records.size(); }
    bool Empty() const { return m_records.empty(); }
    const std::string& Chip(size_t i) const { return m_chips[m_records[i].chip]; }
    // The text of chip number `number`, as AddChip() returned it.
    const std::string& ChipText(uint32_t number) const { return m_chips[number]; }
    // Milliseconds since 1970-01-01 of the box's civil date and time.
    int64_t Stamp(size_t i) const { return m_records[i].stamp; }
    int32_t Date(size_t i) const;
    // The box's time of day (no day correction).
    CChrono TimeOfDay(size_t i) const;

    // Drops near-duplicates: sorted by chip text (byte order) then time, an
    // item goes when its chip is the previous item's and its time equals the
    // previous time or follows it by less than `windowMs`. The previous item
    // moves on at every item, dropped or kept, so a burst of reads each less
    // than the window after the one before keeps only its first. A window of
    // 0 or less keeps everything. The list ends sorted by time (equal times
    // by chip).
    void PurgeDuplicates(int windowMs);

    // Bytes held by the list, for the memory budget of a search.
    size_t MemoryBytes() const;

private:
    struct SRecord {
        int64_t stamp;
        uint32_t chip;
        uint32_t spare;
    };
    static_assert(sizeof(SRecord) == 16);

    // Renumbers the chips in byte order of their texts, so that comparing
    // numbers compares texts.
    void NumberChipsInTextOrder();

    std::vector<SRecord> m_records;
    std::vector<std::string> m_chips;
};
