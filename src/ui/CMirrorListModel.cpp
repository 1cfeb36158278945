#include "ui/CMirrorListModel.h"

#include <algorithm>

int CMirrorListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int CMirrorListModel::SourceRow(int row) const {
    const int sourceRow = row - m_droppedAhead;
    return sourceRow >= 0 && row < m_rows && sourceRow < SourceRowCount() ? sourceRow : -1;
}

void CMirrorListModel::RowsAppended() {
    const int total = SourceRowCount();
    if (total <= m_rows) {
        if (total < m_rows) Reset();
        return;
    }
    beginInsertRows({}, m_rows, total - 1);
    m_rows = total;
    endInsertRows();
}

void CMirrorListModel::FirstRowsRemoved(int count) {
    count = std::clamp(count, 0, m_rows);
    if (count > 0) {
        // Views look at the rows about to go while the removal is announced:
        // they must still find the rows they knew, not the ones now in front.
        m_droppedAhead = count;
        beginRemoveRows({}, 0, count - 1);
        m_droppedAhead = 0;
        m_rows -= count;
        endRemoveRows();
    }
    if (m_rows != SourceRowCount()) Reset();
}

void CMirrorListModel::Reset() {
    beginResetModel();
    m_rows = SourceRowCount();
    m_droppedAhead = 0;
    endResetModel();
}

void CMirrorListModel::AllRowsChanged(int role) {
    if (m_rows > 0) emit dataChanged(index(0), index(m_rows - 1), {role});
}
