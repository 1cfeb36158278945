#include "detections/CLastBoxDetectionList.h"

#include <algorithm>

namespace {

// FNV-1a: short chip codes, no need for more.
uint32_t ChipHash(std::string_view chip) {
    uint32_t hash = 2166136261u;
    for (const char c : chip) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

}  // namespace

int CLastBoxDetectionList::Position(std::string_view chip, uint32_t hash) const {
    int at = 0;
    while (at < m_size && (m_hashes[m_order[at]] != hash || m_entries[m_order[at]].chip != chip))
        ++at;
    return at;
}

bool CLastBoxDetectionList::Find(std::string_view chip, CChrono& raceTime) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const int at = Position(chip, ChipHash(chip));
    if (at == m_size) return false;
    raceTime = m_entries[m_order[at]].raceTime;
    return true;
}

void CLastBoxDetectionList::Store(std::string_view chip, const CChrono& raceTime) {
    CChrono previous;
    Replace(chip, raceTime, previous);
}

bool CLastBoxDetectionList::Replace(std::string_view chip, const CChrono& raceTime,
                                    CChrono& previous) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t hash = ChipHash(chip);
    int at = Position(chip, hash);
    const bool known = at < m_size;
    if (known) {
        previous = m_entries[m_order[at]].raceTime;
    } else if (m_size < kLimit) {
        // A new chip takes the oldest slot when the memory is full. The slot's
        // string keeps its buffer, so a box read at full speed does not
        // allocate here once the memory has filled.
        m_order[m_size] = static_cast<unsigned char>(m_size);
        at = m_size++;
    } else {
        at = kLimit - 1;
    }
    // Moving the entry to the head shifts the more recent ones down by one:
    // the order of the remaining entries is the order of their last reads.
    std::rotate(m_order.begin(), m_order.begin() + at, m_order.begin() + at + 1);
    const int slot = m_order[0];
    if (!known) {
        m_entries[slot].chip.assign(chip.data(), chip.size());
        m_hashes[slot] = hash;
    }
    m_entries[slot].raceTime = raceTime;
    return known;
}

void CLastBoxDetectionList::Clear() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_size = 0;
}

int CLastBoxDetectionList::Size() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_size;
}
