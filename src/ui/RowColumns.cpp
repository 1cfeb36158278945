#include "ui/RowColumns.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <algorithm>

namespace {

// The column unit. The widths were chosen for a font whose average character
// is as wide as a digit; in today's proportional fonts digits are wider than
// the average, and the columns hold mostly digits (times, bibs, ranks).
int ColumnUnit(const QFontMetrics& metrics) {
    return std::max(metrics.averageCharWidth(), metrics.horizontalAdvance(u'0'));
}

}  // namespace

void DrawColumns(QPainter& painter, const QRect& rect, QStringView text,
                 std::span<const int> widths) {
    if (widths.empty()) return;
    const QFontMetrics metrics = painter.fontMetrics();
    const int charWidth = ColumnUnit(metrics);
    int x = rect.left();
    size_t column = 0;
    for (const QStringView field : text.tokenize(u'\t')) {
        if (x >= rect.right()) break;
        const QString shown = field.toString();
        const int width = std::max(widths[std::min(column, widths.size() - 1)] * charWidth,
                                   metrics.horizontalAdvance(shown));
        x += charWidth;
        const QRect cell(x, rect.top(), std::min(width, rect.right() - x + 1), rect.height());
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(shown, Qt::ElideRight, cell.width()));
        x += width;
        ++column;
    }
}

int ColumnsWidth(const QFontMetrics& metrics, std::span<const int> widths) {
    int characters = 0;
    for (const int width : widths) characters += 1 + width;
    return characters * ColumnUnit(metrics);
}

int RowWidth(const QFontMetrics& metrics, QStringView text, std::span<const int> widths) {
    if (widths.empty()) return 0;
    const int charWidth = ColumnUnit(metrics);
    int width = 0;
    size_t column = 0;
    for (const QStringView field : text.tokenize(u'\t')) {
        width += charWidth + std::max(widths[std::min(column, widths.size() - 1)] * charWidth,
                                      metrics.horizontalAdvance(field.toString()));
        ++column;
    }
    return width;
}
