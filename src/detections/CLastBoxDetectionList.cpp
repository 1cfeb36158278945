#include "detections/CLastBoxDetectionList.h"

#include <algorithm>

bool CLastBoxDetectionList::Find(std::string_view chip, CChrono& raceTime) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < m_size; ++i) {
        const CBoxDetection& entry = m_entries[m_order[i]];
        if (entry.chip == chip) {
            raceTime = entry.raceTime;
            return true;
        }
    }
    return false;
}

void CLastBoxDetectionList::Store(std::string_view chip, const CChrono& raceTime) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    int at = 0;
    while (at < m_size && m_entries[m_order[at]].chip != chip) ++at;
    const bool known = at < m_size;
    if (!known) {
        // A new chip takes the oldest slot when the memory is full. The slot's
        // string keeps its buffer, so a box read at full speed does not
        // allocate here once the memory has filled.
        if (m_size < kLimit) {
            m_order[m_size] = static_cast<unsigned char>(m_size);
            at = m_size++;
        } else {
            at = kLimit - 1;
        }
    }
    // Moving the entry to the head shifts the more recent ones down by one:
    // the order of the remaining entries is the order of their last reads.
    std::rotate(m_order.begin(), m_order.begin() + at, m_order.begin() + at + 1);
    CBoxDetection& entry = m_entries[m_order[0]];
    if (!known) entry.chip.assign(chip.data(), chip.size());
    entry.raceTime = raceTime;
}

void CLastBoxDetectionList::Clear() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_size = 0;
}

int CLastBoxDetectionList::Size() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_size;
}
