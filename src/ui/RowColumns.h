#pragma once

#include <QStringView>
#include <span>

class QFontMetrics;
class QPainter;
class QRect;

// The list rows of the main window are tab-separated fields set out in fixed
// columns, measured in average character widths of the list's font so that
// they line up whatever the font.
//
// Draws the fields of `text` left to right within `rect`: each one after a
// gap of one average character width, field i in a column `widths[i]`
// characters wide (fields beyond the list take the last width). A field
// longer than its column is cut with an ellipsis rather than run into the
// next one.
void DrawColumns(QPainter& painter, const QRect& rect, QStringView text,
                 std::span<const int> widths);

// The pixels that columns of `widths` take, gaps included.
int ColumnsWidth(const QFontMetrics& metrics, std::span<const int> widths);
