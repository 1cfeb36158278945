#include "ui/CSummaryRowDelegate.h"

#include "ui/CSummaryModel.h"
#include "ui/RowColumns.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <array>

namespace {

const QColor kRanksColour(0, 64, 0);
const QColor kStatusColour(140, 70, 0);
// Bib, runner, time, pass, detail.
constexpr std::array<int, 5> kColumns = {5, 25, 10, 5, 80};

QFont RowFont(const QStyleOptionViewItem& option) {
    QFont font = option.font;
    font.setWeight(QFont::Normal);
    return font;
}

// The row's fields, empty ones left out, as one line a tool-tip shows.
QString ReadableRow(const QString& text) {
    QStringList fields = text.split(u'\t', Qt::SkipEmptyParts);
    return fields.join(QStringLiteral("   "));
}

}  // namespace

void CSummaryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    painter->save();
    painter->fillRect(option.rect, Qt::white);
    painter->setFont(RowFont(option));
    painter->setPen(index.data(CSummaryModel::kStatusRole).toBool() ? kStatusColour : kRanksColour);
    DrawColumns(*painter, option.rect, index.data(Qt::DisplayRole).toString(), kColumns);
    painter->restore();
}

QSize CSummaryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics metrics(RowFont(option));
    return {ColumnsWidth(metrics, kColumns), metrics.height() + 2};
}

bool CSummaryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    const int needed = RowWidth(QFontMetrics(RowFont(option)), text, kColumns);
    // Cut where the row's rectangle ends (the text is elided there) or where
    // the list's viewport does (the operator has not scrolled that far).
    const int shownRight = std::min(option.rect.right(), view->viewport()->rect().right());
    if (option.rect.left() + needed > shownRight + 1)
        QToolTip::showText(event->globalPos(), ReadableRow(text), view->viewport(), option.rect);
    else
        QToolTip::hideText();
    return true;
}
