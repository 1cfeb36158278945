#pragma once

#include <QStyledItemDelegate>

// Draws a row of the Detections window: the removed mark in a 20-pixel strip
// at the left, then the race time, box, chip and bib in columns; white on
// navy when selected, black on white otherwise, and a focus rectangle.
class CDetectionRowDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kMarkWidth = 20;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
