/*
 * Stores detections as 16-byte records that point to interned chip texts, and removes
 * near-duplicates. PurgeDuplicates first renumbers the chips so that their numbers sort like their
 * texts. It then sorts by chip and time to find duplicates, compacts the records in place, and
 * sorts them by time. Date and TimeOfDay derive the calendar fields back from the stamp.
 */
#include "import/CImportList.h"

#include "import/CImportCalendar.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr int64_t kMsPerDay = 86400 * 1000;

// Rounds toward negative infinity. FloorDiv(-1, 86400000) is -1, so a stamp one millisecond before
// 1970 falls on 1969-12-31 at 23:59:59.999 rather than on day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

uint32_t CImportList::AddChip(std::string_view chip) {
    // Always appends, with no search for an equal text; the number is the new index.
    m_chips.emplace_back(chip);
    return static_cast<uint32_t>(m_chips.size() - 1);
}

void CImportList::Clear() {
    m_records = {};
    m_chips = {};
}

int32_t CImportList::Date(size_t i) const {
    return CImportCalendar::DateFromDays(FloorDiv(m_records[i].stamp, kMsPerDay));
}

CChrono CImportList::TimeOfDay(size_t i) const {
    const int64_t inDay = m_records[i].stamp - FloorDiv(m_records[i].stamp, kMsPerDay) * kMsPerDay;
    return CChrono(static_cast<int32_t>(inDay / 1000), static_cast<uint16_t>(inDay % 1000));
}

void CImportList::NumberChipsInTextOrder() {
    // For example, chips {"B", "A"} sort to order {1, 0}, so rank[1] = 0 and rank[0] = 1. The
    // texts move to their new places, and each record's number is mapped through rank.
    std::vector<uint32_t> order(m_chips.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [this](uint32_t a, uint32_t b) { return m_chips[a] < m_chips[b]; });
    std::vector<uint32_t> rank(m_chips.size());
    std::vector<std::string> sorted(m_chips.size());
    for (uint32_t r = 0; r < order.size(); ++r) {
        rank[order[r]] = r;
        sorted[r] = std::move(m_chips[order[r]]);
    }
    m_chips = std::move(sorted);
    for (SRecord& record : m_records) record.chip = rank[record.chip];
}

void CImportList::PurgeDuplicates(int windowMs) {
    if (m_records.empty()) return;
    NumberChipsInTextOrder();
    // Both sorts are in place: a large import needs no second array.
    std::sort(m_records.begin(), m_records.end(), [](const SRecord& a, const SRecord& b) {
        return a.chip != b.chip ? a.chip < b.chip : a.stamp < b.stamp;
    });
    if (windowMs > 0) {
        size_t kept = 0;
        uint32_t previousChip = 0;
        int64_t previousStamp = 0;
        for (size_t i = 0; i < m_records.size(); ++i) {
            // The record is copied before the write. `kept` never exceeds i, so writing at index
            // kept cannot overwrite a record not yet read.
            const SRecord record = m_records[i];
            const bool duplicate =
                i > 0 && record.chip == previousChip && record.stamp - previousStamp < windowMs;
            previousChip = record.chip;
            previousStamp = record.stamp;
            if (!duplicate) m_records[kept++] = record;
        }
        m_records.resize(kept);
        // Asks to release the memory of the dropped records, which MemoryBytes counts through the
        // capacity.
        m_records.shrink_to_fit();
    }
    std::sort(m_records.begin(), m_records.end(), [](const SRecord& a, const SRecord& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.chip < b.chip;
    });
}

size_t CImportList::MemoryBytes() const {
    size_t bytes = sizeof *this + m_records.capacity() * sizeof(SRecord) +
                   m_chips.capacity() * sizeof(std::string);
    for (const std::string& chip : m_chips)
        if (chip.capacity() > 15) bytes += chip.capacity() + 1;
    return bytes;
}
