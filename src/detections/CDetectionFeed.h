#pragma once

#include "base/CWindowQueue.h"
#include "detections/CDetectionProcessor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDetectionList;
class CDetectionsView;
class CHost;

// Carries what the box threads record over to the window thread without ever
// making them wait for it, or wake it. Box threads only queue rows and raise
// flags; the window thread collects them on its tick (Tick). Waking the
// window thread for each detection cost more than the rest of a detection's
// handling at a mass start, and a refresh every few hundredths of a second is
// as live as an operator can see.
class CDetectionFeed final : public CDetectionOutput {
public:
    static constexpr int kSoundDetection = 133;
    static constexpr int kTimerTick = 17741;
    static constexpr int kTickPeriodMs = 40;

    CDetectionFeed(CHost& host, CDetectionList& list, CDetectionsView& view,
                   std::function<void()> refreshCount);
    CDetectionFeed(const CDetectionFeed&) = delete;
    CDetectionFeed& operator=(const CDetectionFeed&) = delete;

    void DetectionCountChanged() override;
    void PlayDetectionSound() override;
    void AddDetectionRow(const CKepResult& record, std::string_view displayLine,
                         const CChrono& raceTime) override;

    // Window thread, every kTickPeriodMs: refreshes the count, plays the
    // detection sound once for all detections since the last tick, and shows
    // the rows that arrived.
    void Tick();
    // Window thread: shows the rows that arrived since the last call. Rows
    // whose record is gone (the list was reset meanwhile) are dropped.
    void FlushRows();

private:
    struct CPendingRow {
        uint32_t identifier;
        std::string text;
    };

    CHost& m_host;
    CDetectionList& m_list;
    CDetectionsView& m_view;
    const std::function<void()> m_refreshCount;

    CWindowQueue<CPendingRow> m_pendingRows;
    std::atomic<bool> m_countChanged{false};
    std::atomic<bool> m_soundWanted{false};
};
