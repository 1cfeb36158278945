/*
 * Shows a tool-tip-style frame that ShowNotice fills, fits to its text, places under the anchor
 * and shows. A single-shot timer hides it after the given time, and a click hides it sooner.
 */
#include "ui/CBalloonNotice.h"

#include <QLabel>
#include <QVBoxLayout>

CBalloonNotice::CBalloonNotice(QWidget* anchor)
    : QFrame(anchor, Qt::ToolTip | Qt::FramelessWindowHint),
      m_anchor(anchor),
      m_title(new QLabel(this)),
      m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("balloonNotice"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setPalette(QPalette(QColor(255, 255, 225)));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    m_hideTimer.setSingleShot(true);
    // Because the timer is single-shot, each ShowNotice restarts it. A notice shown while another
    // is up replaces the other's text and gets its own full duration.
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void CBalloonNotice::ShowNotice(const QString& title, const QString& text, int durationMs) {
    m_title->setText(title);
    m_text->setText(text);
    adjustSize();
    // The position is a quarter of the anchor's width in from its left edge, just under its bottom
    // edge. It is mapped to screen coordinates because the frame is a top-level tool-tip window.
    // adjustSize comes first so that the size fits the new text.
    move(m_anchor->mapToGlobal(QPoint(m_anchor->width() / 4, m_anchor->height())));
    show();
    raise();
    m_hideTimer.start(durationMs);
}

QString CBalloonNotice::Title() const { return m_title->text(); }

QString CBalloonNotice::Text() const { return m_text->text(); }

void CBalloonNotice::mousePressEvent(QMouseEvent*) {
    // The timer is stopped too, so no countdown is left running.
    m_hideTimer.stop();
    hide();
}
