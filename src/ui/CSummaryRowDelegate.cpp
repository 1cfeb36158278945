#include "ui/CSummaryRowDelegate.h"

#include "ui/CSummaryModel.h"
#include "ui/RowColumns.h"

#include <QPainter>
#include <array>

namespace {

const QColor kRanksColour(0, 64, 0);
const QColor kStatusColour(140, 70, 0);
// Bib, runner, time, pass, detail.
constexpr std::array<int, 5> kColumns = {5, 25, 10, 5, 80};

}  // namespace

void CSummaryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    painter->save();
    painter->fillRect(option.rect, Qt::white);
    QFont font = option.font;
    font.setWeight(QFont::Normal);
    painter->setFont(font);
    painter->setPen(index.data(CSummaryModel::kStatusRole).toBool() ? kStatusColour : kRanksColour);
    DrawColumns(*painter, option.rect, index.data(Qt::DisplayRole).toString(), kColumns);
    painter->restore();
}

QSize CSummaryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    QFont font = option.font;
    font.setWeight(QFont::Normal);
    const QFontMetrics metrics(font);
    return {ColumnsWidth(metrics, kColumns), metrics.height() + 2};
}
