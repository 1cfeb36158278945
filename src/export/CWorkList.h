#pragma once

#include "export/CWorkResult.h"

#include <string>
#include <string_view>
#include <vector>

class CDetectionList;

// The exports' working copy of the recorded detections: every active record,
// taken in one pass under the detection list's lock, so that box threads are
// held only for the copy and the computations run on private data.
class CWorkList final {
public:
    CWorkList() = default;

    // Copies every active record whose detector equals `filter` (every active
    // record when `filter` is empty or "*"), in list order.
    static CWorkList Collect(const CDetectionList& detections, std::string_view filter = {});

    // For tests and benchmarks: one record as the detection list would hold it.
    void Add(std::string_view bibOrChip, std::string_view timeText, std::string_view detectorId,
             int timeKind = 0, uint32_t identifier = 0);
    // Sorts the detector table into text order; Collect() does it, callers of
    // Add() do it once they are done.
    void Finish();

    const std::vector<CWorkResult>& Records() const { return m_records; }
    size_t Size() const { return m_records.size(); }
    bool Empty() const { return m_records.empty(); }
    const std::string& Detector(uint32_t index) const { return m_detectors[index]; }
    size_t DetectorCount() const { return m_detectors.size(); }
    // Bytes held for the records, long texts on the heap included.
    size_t MemoryBytes() const;

private:
    uint32_t DetectorIndex(std::string_view detectorId);

    std::vector<CWorkResult> m_records;
    std::vector<std::string> m_detectors;
    uint32_t m_lastDetector = 0;
};
