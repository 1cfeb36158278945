#pragma once

#include <QStringView>
#include <span>

class QFontMetrics;
class QPainter;
class QRect;

// The list rows of the main window are tab-separated fields set out in fixed
// columns, measured in character widths of the list's font (the average
// character, or a digit where that is wider) so that they line up whatever
// the font.
//
// Draws the fields of `text` left to right within `rect`: each one after a
// gap of one character width, field i in a column `widths[i]` characters
// wide (fields beyond the list take the last width). A field wider than its
// column (a long name) widens it for that row rather than lose characters:
// a name or a status cut short would mislead the operator. Only the end of
// the row is cut, with an ellipsis.
void DrawColumns(QPainter& painter, const QRect& rect, QStringView text,
                 std::span<const int> widths);

// The pixels that DrawColumns needs for the whole of `text`, gaps included:
// the columns of `widths`, widened by fields longer than theirs.
int RowWidth(const QFontMetrics& metrics, QStringView text, std::span<const int> widths);

// The pixels that columns of `widths` take, gaps included.
int ColumnsWidth(const QFontMetrics& metrics, std::span<const int> widths);
