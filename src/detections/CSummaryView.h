#pragma once

#include <deque>
#include <string>

class CLog;
class CMainView;

// One result the race software returned, as the Summary window shows it.
struct CSummaryItem {
    std::string runner;
    int bib = 0;  // 0: none
    std::string time;
    std::string pass;
    std::string detail;
    // false: `detail` is the ranks line; true: it is a status text.
    bool detailIsStatus = false;
};

// The row as one line of text: bib (empty when 0), runner, time, pass and
// detail, joined by tabs.
std::string SummaryRowText(const CSummaryItem& item);

// The rows of the Summary window ("Detections information"). Window thread
// only.
class CSummaryView final {
public:
    static constexpr int kPurgeAt = 8001;
    static constexpr int kPurgeCount = 2000;

    CSummaryView(CMainView& view, CLog& log) : m_view(view), m_log(log) {}

    // Appends a row and shows it; at 8 001 rows drops the 2 000 oldest.
    void AddRow(CSummaryItem item);
    void Clear();
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const CSummaryItem& Row(int index) const { return m_rows.at(index); }

private:
    CMainView& m_view;
    CLog& m_log;
    std::deque<CSummaryItem> m_rows;
};
