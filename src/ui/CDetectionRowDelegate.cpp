/*
 * Paints each row by hand. First the background by selection, then the removed mark from
 * kRemovedRole, then the display text split into columns by DrawColumns, then a dotted focus
 * frame. sizeHint always reserves the widest layout.
 */
#include "ui/CDetectionRowDelegate.h"

#include "ui/CDetectionsModel.h"
#include "ui/CStatusIcons.h"
#include "ui/RowColumns.h"

#include <QPainter>
#include <array>

namespace {

const QColor kSelectedBackground(0, 0, 128);

// Race time, box, chip, bib. A time past the first day carries "+24h " in
// front and needs the wider first column.
std::array<int, 4> Columns(const QString& text) {
    // Only the first column varies: 15 for a text starting with '+', 10 otherwise. The other three
    // are fixed.
    return {text.startsWith(u'+') ? 15 : 10, 25, 30, 80};
}

}  // namespace

void CDetectionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QRect rect = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Saving and restoring the painter keeps the fill, font, pen and brush changes from reaching
    // the view's next item.
    painter->save();
    painter->fillRect(rect, selected ? kSelectedBackground : QColor(Qt::white));
    if (index.data(CDetectionsModel::kRemovedRole).toBool())
        CStatusIcons::DrawRemovedMark(*painter,
                                      QRect(rect.left(), rect.top(), kMarkWidth, rect.height()));

    QFont font = option.font;
    // The weight is forced to normal whatever the option's font says, matching the font that
    // sizeHint measures.
    font.setWeight(QFont::Normal);
    painter->setFont(font);
    painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    const QString text = index.data(Qt::DisplayRole).toString();
    // The text always starts after the mark strip, whether or not a mark is drawn, so the columns
    // line up across rows.
    DrawColumns(*painter, rect.adjusted(kMarkWidth, 0, 0, 0), text, Columns(text));

    if (option.state.testFlag(QStyle::State_HasFocus)) {
        painter->setPen(QPen(selected ? QColor(Qt::white) : QColor(Qt::black), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // The rectangle is shrunk by one pixel at the right and bottom so that the one-pixel frame
        // stays inside the row.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QSize CDetectionRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex&) const {
    QFont font = option.font;
    font.setWeight(QFont::Normal);
    const QFontMetrics metrics(font);
    // The wider first column is always counted, so a row's width does not depend on its content.
    // The height is the font's height plus 2.
    constexpr std::array<int, 4> kWidest = {15, 25, 30, 80};
    return {kMarkWidth + ColumnsWidth(metrics, kWidest), metrics.height() + 2};
}
