#include "detections/CDetectionFeed.h"

#include "base/CHost.h"
#include "detections/CDetectionList.h"
#include "detections/CDetectionsView.h"

CDetectionFeed::CDetectionFeed(CHost& host, CDetectionList& list, CDetectionsView& view,
                               std::function<void()> refreshCount)
    : m_host(host), m_list(list), m_view(view), m_refreshCount(std::move(refreshCount)) {}

void CDetectionFeed::DetectionCountChanged() { m_countChanged.store(true); }

void CDetectionFeed::PlayDetectionSound() { m_soundWanted.store(true); }

void CDetectionFeed::AddDetectionRow(const CKepResult& record, std::string_view displayLine,
                                     const CChrono& raceTime) {
    m_pendingRows.Push({record.identifier, CDetectionsView::RowText(raceTime, displayLine)});
}

void CDetectionFeed::Tick() {
    if (m_countChanged.exchange(false)) m_refreshCount();
    if (m_soundWanted.exchange(false)) m_host.PlaySound(kSoundDetection);
    FlushRows();
}

void CDetectionFeed::FlushRows() {
    std::vector<CPendingRow> rows = m_pendingRows.Take();
    for (CPendingRow& row : rows) {
        if (const CKepResult* record = m_list.Find(row.identifier))
            m_view.AddRow(*record, std::move(row.text));
    }
}
