/*
 * Box threads call the three overrides, which only raise atomic flags or queue a row of identifier
 * and formatted text. The window thread's Tick drains them: it refreshes the count, plays one
 * sound, then FlushRows looks up every queued identifier in one FindAll call and shows each row
 * whose record remains.
 */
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
    // exchange clears the flag as it reads it, so a detection raised during the refresh sets it
    // again for the next tick.
    if (m_countChanged.exchange(false)) m_refreshCount();
    if (m_soundWanted.exchange(false)) m_host.PlaySound(ESound::Detection);
    FlushRows();
}

void CDetectionFeed::FlushRows() {
    std::vector<CPendingRow> rows = m_pendingRows.Take();
    if (rows.empty()) return;
    std::vector<uint32_t> identifiers;
    identifiers.reserve(rows.size());
    for (const CPendingRow& row : rows) identifiers.push_back(row.identifier);
    const std::vector<const CKepResult*> records = m_list.FindAll(identifiers);
    // FindAll returns one entry per identifier in the same order, so index i pairs each row with
    // its record; null means the list was cleared.
    for (size_t i = 0; i < rows.size(); ++i)
        if (records[i]) m_view.AddRow(*records[i], std::move(rows[i].text));
}
