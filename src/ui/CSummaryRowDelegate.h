#pragma once

#include <QStyledItemDelegate>

// Draws a row of the Summary window: bib, runner, time, pass and detail in
// columns on white, dark green for a ranks line and brown for a status text.
// A row cut by the list's edge or elided shows its whole text as a tool-tip.
class CSummaryRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
