/*
 * Answers the view's rows from the core's CDetectionsView through the base's SourceRow mapping. It
 * serves two roles: the row's text and whether the row's record is inactive. Before SetSource the
 * model has no rows.
 */
#include "ui/CDetectionsModel.h"

#include "detections/CDetectionsView.h"
#include "detections/CKepResult.h"

void CDetectionsModel::SetSource(const CDetectionsView* source) {
    m_source = source;
    Reset();
}

int CDetectionsModel::SourceRowCount() const { return m_source ? m_source->RowCount() : 0; }

QVariant CDetectionsModel::data(const QModelIndex& index, int role) const {
    // An invalid index, or a row that SourceRow maps below 0, gives an empty QVariant.
    const int row = index.isValid() ? SourceRow(index.row()) : -1;
    if (row < 0) return {};
    const CDetectionItem& item = m_source->Row(row);
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(item.text);
        case kRemovedRole:
            // A row without a record is never marked removed; one whose record's active is 0 is.
            return item.record && item.record->active == 0;
        default:
            return {};
    }
}
