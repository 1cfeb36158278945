#include "export/CWorkList.h"

#include "detections/CDetectionList.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>

namespace {

size_t HeapBytes(const std::string& text) {
    // Short texts live inside the string object itself.
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

}  // namespace

bool ReadLeadingBib(const std::string& text, int32_t& bib) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<int64_t>(INT_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) return false;
    bib = static_cast<int32_t>(value);
    return true;
}

CWorkList CWorkList::Collect(const CDetectionList& detections, std::string_view filter) {
    // Box threads wait for the lock while a piece is copied: pieces keep that
    // wait short whatever the size of the race.
    constexpr size_t kPiece = 4096;
    CWorkList list;
    const bool all = filter.empty() || filter == "*";
    const auto visit = [&list, all, filter](const CKepResult& record) {
        if (record.active == 0) return;
        if (!all && record.detectorId != filter) return;
        CWorkResult& work = list.m_records.emplace_back();
        work.bibOrChip = record.bibOrChip;
        work.timeText = record.timeText;
        work.detector = list.DetectorIndex(record.detectorId);
        work.timeKind = record.timeKind != 0 ? 1 : 0;
        work.identifier = record.identifier;
    };
    // The records there when the copy starts: those added meanwhile wait for
    // the next export, so that a steady stream cannot keep the copy going.
    size_t total = static_cast<size_t>(detections.TotalCount());
    list.m_records.reserve(total);
    uint64_t generation = 0;
    detections.WalkRange(0, 0, visit, generation);
    for (size_t next = 0; next < total;) {
        uint64_t now = 0;
        const size_t visited =
            detections.WalkRange(next, std::min(kPiece, total - next), visit, now);
        if (now != generation) {
            // The list was reset meanwhile: the copy starts again on the new one.
            list.m_records.clear();
            list.m_detectors.clear();
            generation = now;
            next = 0;
            total = static_cast<size_t>(detections.TotalCount());
            continue;
        }
        if (visited == 0) break;
        next += visited;
    }
    for (CWorkResult& work : list.m_records) {
        work.numericBib = ReadLeadingBib(work.bibOrChip, work.bib);
        work.time.ParseHundredths(work.timeText);
    }
    list.Finish();
    return list;
}

void CWorkList::Add(std::string_view bibOrChip, std::string_view timeText,
                    std::string_view detectorId, int timeKind, uint32_t identifier) {
    CWorkResult& work = m_records.emplace_back();
    work.bibOrChip = bibOrChip;
    work.timeText = timeText;
    work.detector = DetectorIndex(detectorId);
    work.timeKind = timeKind != 0 ? 1 : 0;
    work.identifier = identifier;
    work.numericBib = ReadLeadingBib(work.bibOrChip, work.bib);
    work.time.ParseHundredths(work.timeText);
}

uint32_t CWorkList::DetectorIndex(std::string_view detectorId) {
    // Records come in runs from the same box: the last detector usually matches.
    if (m_lastDetector < m_detectors.size() && m_detectors[m_lastDetector] == detectorId)
        return m_lastDetector;
    for (uint32_t i = 0; i < m_detectors.size(); ++i)
        if (m_detectors[i] == detectorId) return m_lastDetector = i;
    m_detectors.emplace_back(detectorId);
    return m_lastDetector = static_cast<uint32_t>(m_detectors.size() - 1);
}

void CWorkList::Finish() {
    std::vector<uint32_t> order(m_detectors.size());
    std::iota(order.begin(), order.end(), 0u);
    // std::string compares as unsigned bytes, as the detector order wants.
    std::sort(order.begin(), order.end(),
              [this](uint32_t a, uint32_t b) { return m_detectors[a] < m_detectors[b]; });
    std::vector<uint32_t> newIndex(order.size());
    std::vector<std::string> sorted(order.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
        newIndex[order[i]] = i;
        sorted[i] = std::move(m_detectors[order[i]]);
    }
    m_detectors = std::move(sorted);
    for (CWorkResult& work : m_records) work.detector = newIndex[work.detector];
    m_lastDetector = 0;
}

size_t CWorkList::MemoryBytes() const {
    size_t bytes = m_records.capacity() * sizeof(CWorkResult);
    for (const CWorkResult& work : m_records)
        bytes += HeapBytes(work.bibOrChip) + HeapBytes(work.timeText);
    return bytes;
}
