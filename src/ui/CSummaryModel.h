#pragma once

#include "ui/CMirrorListModel.h"

class CSummaryView;

// The rows of the Summary window ("Detections information"), read straight
// from the core's view: the row's fields joined by tabs, and whether its
// detail is a status text rather than the ranks line.
class CSummaryModel final : public CMirrorListModel {
public:
    // True when the row's detail is a status text (bool).
    static constexpr int kStatusRole = Qt::UserRole + 1;

    using CMirrorListModel::CMirrorListModel;

    void SetSource(const CSummaryView* source);

    QVariant data(const QModelIndex& index, int role) const override;

protected:
    int SourceRowCount() const override;

private:
    const CSummaryView* m_source = nullptr;
};
