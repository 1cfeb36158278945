/*
 * Stores the log lines in a deque and tells the mirror base after each change, so its views see
 * rows appended, dropped from the front, or reset.
 */
#include "ui/CLogModel.h"

#include <algorithm>

void CLogModel::Append(const QString& line) {
    m_lines.push_back(line);
    RowsAppended();
}

void CLogModel::RemoveFirst(int count) {
    // A count outside 0 to the line count is clamped, so removing more lines than exist empties
    // the log.
    count = std::clamp(count, 0, static_cast<int>(m_lines.size()));
    m_lines.erase(m_lines.begin(), m_lines.begin() + count);
    FirstRowsRemoved(count);
}

void CLogModel::Clear() {
    m_lines.clear();
    Reset();
}

QVariant CLogModel::data(const QModelIndex& index, int role) const {
    const int row = index.isValid() ? SourceRow(index.row()) : -1;
    // SourceRow gives -1 for a row the source no longer holds; such rows and every other role
    // return an empty value.
    if (row < 0 || role != Qt::DisplayRole) return {};
    return m_lines[row];
}
