#include "detections/CDetectionFeed.h"

#include "core/CHost.h"
#include "detections/CDetectionList.h"
#include "detections/CDetectionsView.h"

CDetectionFeed::CDetectionFeed(CHost& host, CDetectionList& list, CDetectionsView& view,
                               std::function<void()> refreshCount)
    : m_host(host), m_list(list), m_view(view), m_refreshCount(std::move(refreshCount)) {}

CDetectionFeed::~CDetectionFeed() = default;

void CDetectionFeed::PostOnce(std::atomic<bool>& pending, std::function<void()> work) {
    if (pending.exchange(true)) return;
    std::weak_ptr<char> alive = m_alive;
    m_host.Post([alive, &pending, work = std::move(work)] {
        if (alive.expired()) return;
        pending.store(false);
        work();
    });
}

void CDetectionFeed::ForwardDetection(const CKepResult& record) {
    if (m_forwarder) m_forwarder(record);
}

void CDetectionFeed::DetectionCountChanged() {
    PostOnce(m_countPending, [this] { m_refreshCount(); });
}

void CDetectionFeed::PlayDetectionSound() {
    PostOnce(m_soundPending, [this] { m_host.PlaySound(kSoundDetection); });
}

void CDetectionFeed::AddDetectionRow(const CKepResult& record, std::string_view displayLine,
                                     const CChrono& raceTime) {
    CPendingRow row{record.identifier, CDetectionsView::RowText(raceTime, displayLine)};
    {
        std::lock_guard lock(m_rowsMutex);
        m_pendingRows.push_back(std::move(row));
    }
    PostOnce(m_rowsPending, [this] { FlushRows(); });
}

void CDetectionFeed::FlushRows() {
    std::vector<CPendingRow> rows;
    {
        std::lock_guard lock(m_rowsMutex);
        rows.swap(m_pendingRows);
    }
    for (CPendingRow& row : rows) {
        if (const CKepResult* record = m_list.Find(row.identifier))
            m_view.AddRow(*record, std::move(row.text));
    }
}
