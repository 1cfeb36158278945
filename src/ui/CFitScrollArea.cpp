#include "ui/CFitScrollArea.h"

#include <QScrollBar>

CFitScrollArea::CFitScrollArea(QWidget* body, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(body);
}

QSize CFitScrollArea::Around(QSize contents) const {
    // Room for the vertical scroll bar always: a width that changes with it
    // would make the contents jump.
    return contents +
           QSize(2 * frameWidth() + verticalScrollBar()->sizeHint().width(), 2 * frameWidth());
}

QSize CFitScrollArea::sizeHint() const {
    return widget() ? Around(widget()->sizeHint()) : QScrollArea::sizeHint();
}

QSize CFitScrollArea::minimumSizeHint() const {
    if (!widget()) return QScrollArea::minimumSizeHint();
    return Around({widget()->minimumSizeHint().width(), 4 * fontMetrics().height()});
}
