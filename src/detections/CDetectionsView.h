#pragma once

#include "base/CChrono.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

class CLog;
class CMainView;
struct CKepResult;
struct CSettings;

// One row of the Detections window: the record it shows (owned by the
// detection list) and its text.
struct CDetectionItem {
    const CKepResult* record = nullptr;
    std::string text;
};

// The rows of the Detections window, as the window and the console show them:
// bounded, scrolled, and the operator's remove and restore. Window thread
// only; rows from the box threads arrive as posted batches.
class CDetectionsView final {
public:
    static constexpr int kPurgeAbove = 12000;
    static constexpr int kPurgeCount = 2000;
    // After a purge with scrolling on, the last rows stay in sight.
    static constexpr int kRowsShownAfterPurge = 15;

    enum class ESelection { AllActive, AllRemoved, Mixed };

    CDetectionsView(CMainView& view, CLog& log, const CSettings& settings)
        : m_view(view), m_log(log), m_settings(settings) {}

    // "+24h 01:15:00<TAB>display line", the race time in its day form and the
    // display line with its line breaks made visible.
    static std::string RowText(const CChrono& raceTime, std::string_view displayLine);

    // Appends a row; with "Scroll" on moves the view down one row; beyond
    // 12 000 rows drops the 2 000 oldest (noted in the log file).
    void AddRow(const CKepResult& record, std::string text);
    // "Clear those logs": every row goes; the records stay in the list.
    void Clear();

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const CDetectionItem& Row(int index) const { return m_rows.at(index); }
    // Index of the topmost visible row.
    int TopIndex() const { return m_topIndex; }
    // The operator moved the view.
    void SetTopIndex(int index);
    // "Scroll" switched on: shows the last row.
    void ScrollToEnd();

    // How the selected rows stand; false when `rows` is empty or holds an
    // index that is not a row.
    bool Classify(const std::vector<int>& rows, ESelection& selection) const;
    // "Remove detection %s of runner %s ?" for one row (its time text and bib
    // or chip), "Remove those %d detections?" for several; "Restore" alike.
    std::string Question(const std::vector<int>& rows, bool remove) const;

private:
    CMainView& m_view;
    CLog& m_log;
    const CSettings& m_settings;
    std::deque<CDetectionItem> m_rows;
    int m_topIndex = 0;
};
