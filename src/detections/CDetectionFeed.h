#pragma once

#include "detections/CDetectionProcessor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDetectionList;
class CDetectionsView;
class CHost;

// Carries what the box threads record over to the window thread without ever
// making them wait for it. Rows for the Detections window queue up and reach
// the view in batches; the count refresh and the detection sound each travel
// as at most one pending task, however many detections arrive meanwhile (at a
// mass start one task per detection would flood the window thread).
class CDetectionFeed final : public CDetectionOutput {
public:
    static constexpr int kSoundDetection = 133;

    CDetectionFeed(CHost& host, CDetectionList& list, CDetectionsView& view,
                   std::function<void()> refreshCount);
    ~CDetectionFeed() override;
    CDetectionFeed(const CDetectionFeed&) = delete;
    CDetectionFeed& operator=(const CDetectionFeed&) = delete;

    // Where recorded detections go beyond the list (the race-software link).
    // Set before any box thread runs.
    void SetForwarder(std::function<void(const CKepResult&)> forwarder) {
        m_forwarder = std::move(forwarder);
    }

    void ForwardDetection(const CKepResult& record) override;
    void DetectionCountChanged() override;
    void PlayDetectionSound() override;
    void AddDetectionRow(const CKepResult& record, std::string_view displayLine,
                         const CChrono& raceTime) override;

    // Window thread: shows the rows that arrived since the last call. Rows
    // whose record is gone (the list was reset meanwhile) are dropped.
    void FlushRows();

private:
    struct CPendingRow {
        uint32_t identifier;
        std::string text;
    };

    void PostOnce(std::atomic<bool>& pending, std::function<void()> work);

    CHost& m_host;
    CDetectionList& m_list;
    CDetectionsView& m_view;
    const std::function<void()> m_refreshCount;
    std::function<void(const CKepResult&)> m_forwarder;

    std::mutex m_rowsMutex;
    std::vector<CPendingRow> m_pendingRows;
    std::atomic<bool> m_rowsPending{false};
    std::atomic<bool> m_countPending{false};
    std::atomic<bool> m_soundPending{false};
    // Tasks still queued when the feed goes away find this expired.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};
