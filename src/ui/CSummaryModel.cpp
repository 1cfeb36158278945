/*
 * Exposes the core's summary view as a list model. Each row's tab-joined text and its status flag
 * are read from the source every time data is asked for.
 */
#include "ui/CSummaryModel.h"

#include "detections/CSummaryView.h"

void CSummaryModel::SetSource(const CSummaryView* source) {
    m_source = source;
    Reset();
}

int CSummaryModel::SourceRowCount() const { return m_source ? m_source->RowCount() : 0; }

QVariant CSummaryModel::data(const QModelIndex& index, int role) const {
    const int row = index.isValid() ? SourceRow(index.row()) : -1;
    if (row < 0) return {};
    const CSummaryItem& item = m_source->Row(row);
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(SummaryRowText(item));
        case kStatusRole:
            return item.detailIsStatus;
        default:
            return {};
    }
}
