/*
 * Keeps the Detections window's rows next to the view widget: each row pairs a record owned by the
 * detection list with its text, and every change to m_rows is repeated on the CMainView in the
 * same order, so that a row index means the same row in both. AddRow appends, may scroll, and
 * purges the oldest rows once past the limit, then recomputes the top index. Classify checks a
 * selection against the records' active flag, and Question builds the operator's confirmation text
 * from it.
 */
#include "detections/CDetectionsView.h"

#include "base/CLog.h"
#include "base/CMainView.h"
#include "base/CSettings.h"
#include "detections/CKepResult.h"

#include <algorithm>
#include <cstdio>

std::string CDetectionsView::RowText(const CChrono& raceTime, std::string_view displayLine) {
    return raceTime.FormatDayTime() + "\t" + EscapeLineBreaks(displayLine);
}

void CDetectionsView::AddRow(const CKepResult& record, std::string text) {
    const int previousTop = m_topIndex;
    m_rows.push_back({&record, std::move(text)});
    m_view.AppendDetectionRow(m_rows.back().text);
    const bool scroll = m_settings.BScrollDetections.load();
    if (scroll) {
        // The top row moves down by one but never past the last row: with a top of 9 and 10 rows,
        // min(10, 9) keeps 9.
        m_topIndex = std::min(previousTop + 1, RowCount() - 1);
        m_view.ScrollDetectionRows(m_topIndex);
    }
    if (RowCount() <= kPurgeAbove) return;

    m_log.LogFileText("Purge Detections Window content...");
    // The rows and the view lose the same first rows together, so indexes stay aligned.
    m_rows.erase(m_rows.begin(), m_rows.begin() + kPurgeCount);
    m_view.RemoveFirstDetectionRows(kPurgeCount);
    // Without scrolling the operator keeps the rows he was looking at, now
    // 2 000 places higher.
    m_topIndex = scroll ? RowCount() - 1 - kRowsShownAfterPurge : m_topIndex - kPurgeCount;
    // From 12 001 rows the purge leaves 10 001; with scrolling the top becomes 10 001 - 1 - 15 = 9
    // 985, and without it a top of 500 becomes -1 500, clamped to 0.
    m_topIndex = std::clamp(m_topIndex, 0, RowCount() - 1);
    m_view.ScrollDetectionRows(m_topIndex);
    m_log.LogFileText("Purge Detections Window done");
}

void CDetectionsView::Clear() {
    m_rows.clear();
    m_topIndex = 0;
    m_view.ClearDetectionRows();
}

void CDetectionsView::SetTopIndex(int index) {
    m_topIndex = std::clamp(index, 0, std::max(0, RowCount() - 1));
}

void CDetectionsView::ScrollToEnd() {
    m_topIndex = std::max(0, RowCount() - 1);
    m_view.ScrollDetectionRows(m_topIndex);
}

bool CDetectionsView::Classify(const std::vector<int>& rows, ESelection& selection) const {
    if (rows.empty()) return false;
    bool anyActive = false;
    bool anyRemoved = false;
    for (int index : rows) {
        if (index < 0 || index >= RowCount() || !m_rows[index].record) return false;
        (m_rows[index].record->active ? anyActive : anyRemoved) = true;
    }
    selection = anyActive && anyRemoved ? ESelection::Mixed
                : anyActive             ? ESelection::AllActive
                                        : ESelection::AllRemoved;
    return true;
}

std::string CDetectionsView::Question(const std::vector<int>& rows, bool remove) const {
    ESelection ignored;
    // Classify serves only as validation here, so the dereference below meets an index in range
    // with a non-null record.
    if (!Classify(rows, ignored)) return {};
    const char* verb = remove ? "Remove" : "Restore";
    if (rows.size() == 1) {
        const CKepResult& record = *m_rows[rows.front()].record;
        return std::string(verb) + " detection " + record.timeText + " of runner " +
               record.bibOrChip + " ?";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s those %d detections?", verb,
                  static_cast<int>(rows.size()));
    return text;
}
