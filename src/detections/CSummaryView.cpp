/*
 * Keeps the Summary window's rows in a deque that mirrors the view, and formats a row as
 * tab-joined text.
 */
#include "detections/CSummaryView.h"

#include "base/CLog.h"
#include "base/CMainView.h"

std::string SummaryRowText(const CSummaryItem& item) {
    std::string text = item.bib ? std::to_string(item.bib) : std::string();
    for (const std::string* field : {&item.runner, &item.time, &item.pass, &item.detail}) {
        text += '\t';
        text += *field;
    }
    return text;
}

void CSummaryView::AddRow(CSummaryItem item) {
    m_rows.push_back(std::move(item));
    m_view.AppendSummaryRow(m_rows.back());
    // Row 8 001 triggers the purge down to 6 001 rows; deque and view drop the same 2 000, keeping
    // indices aligned.
    if (RowCount() < kPurgeAt) return;
    m_log.LogFileText("Purge Summary Window content...");
    m_rows.erase(m_rows.begin(), m_rows.begin() + kPurgeCount);
    m_view.RemoveFirstSummaryRows(kPurgeCount);
    m_log.LogFileText("Purge Summary Window done");
}

void CSummaryView::Clear() {
    m_rows.clear();
    m_view.ClearSummaryRows();
}
