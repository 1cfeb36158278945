#pragma once

#include "ui/CMirrorListModel.h"

class CDetectionsView;

// The rows of the Detections window, read straight from the core's view:
// the row text, and whether the operator removed the row's detection.
class CDetectionsModel final : public CMirrorListModel {
public:
    // True when the row's detection is removed (bool).
    static constexpr int kRemovedRole = Qt::UserRole + 1;

    using CMirrorListModel::CMirrorListModel;

    // The core's view, once the core exists; its rows so far are taken in.
    void SetSource(const CDetectionsView* source);

    QVariant data(const QModelIndex& index, int role) const override;

protected:
    int SourceRowCount() const override;

private:
    const CDetectionsView* m_source = nullptr;
};
