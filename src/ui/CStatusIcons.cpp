/*
 * Paints the window's status pictures with QPainter onto transparent pixmaps: a box case whose
 * lamp colour follows the box state, a single lamp for the link, and a red cross for removed rows.
 * The two icon builders share one lamp painter. Each call paints a fresh pixmap, and nothing is
 * cached between calls.
 */
#include "ui/CStatusIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Lamp colours read at a glance from across a timing tent: green works,
// amber is on its way, red needs the operator, grey is not set up.
const QColor kGreen(0, 170, 0);
const QColor kAmber(240, 160, 0);
const QColor kRed(210, 0, 0);
const QColor kGrey(160, 160, 160);

// Undefined falls out of the switch to grey, and so does any value not listed.
QColor BoxLampColour(CMainView::EBoxState state) {
    switch (state) {
        case CMainView::EBoxState::Connected:
            return kGreen;
        case CMainView::EBoxState::Reconnecting:
            return kAmber;
        case CMainView::EBoxState::NotConnected:
            return kRed;
        case CMainView::EBoxState::Undefined:
            break;
    }
    return kGrey;
}

void DrawLamp(QPainter& painter, const QPointF& centre, qreal radius, const QColor& colour) {
    // The gradient's focus sits a third of a radius up and to the left, and it spreads to 1.4
    // radii, so the highlight falls at the top left. For example, the box lamp's radius of 5.5
    // puts the light point about 1.83 pixels up and left of the centre.
    QRadialGradient glow(centre - QPointF(radius / 3, radius / 3), radius * 1.4);
    glow.setColorAt(0, colour.lighter(170));
    glow.setColorAt(1, colour);
    painter.setPen(QPen(colour.darker(180), 1));
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius, radius);
}

}  // namespace

QIcon CStatusIcons::BoxState(CMainView::EBoxState state) {
    const int size = kBoxIconSize;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // An undefined box gets a pale dashed outline and a "?"; every other state gets the dark solid
    // case and the grille.
    const bool defined = state != CMainView::EBoxState::Undefined;

    // The box: a case with its antenna.
    const QRectF body(3, 10, 26, 18);
    painter.setPen(QPen(defined ? QColor(40, 40, 40) : kGrey, 2, Qt::SolidLine, Qt::RoundCap));
    // The antenna rises from the body's top edge at y 10 to near the icon's top right corner.
    painter.drawLine(QPointF(24, 10), QPointF(27, 3));
    painter.setPen(
        QPen(defined ? QColor(30, 30, 30) : kGrey, 1.5, defined ? Qt::SolidLine : Qt::DashLine));
    painter.setBrush(defined ? QColor(70, 70, 80) : QColor(235, 235, 235));
    painter.drawRoundedRect(body, 3, 3);

    DrawLamp(painter, QPointF(11, 19), 5.5, BoxLampColour(state));
    if (!defined) {
        painter.setPen(QColor(90, 90, 90));
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(17, 10, 12, 18), Qt::AlignCenter, QStringLiteral("?"));
    } else {
        // Two slots of a grille, so a lit box still reads as a box.
        painter.setPen(QPen(QColor(150, 150, 160), 1.5));
        painter.drawLine(QPointF(20, 15), QPointF(26, 15));
        painter.drawLine(QPointF(20, 19), QPointF(26, 19));
        painter.drawLine(QPointF(20, 23), QPointF(26, 23));
    }
    return QIcon(pixmap);
}

QIcon CStatusIcons::LinkLook(CMainView::ELinkLook look) {
    const int size = kLinkIconSize;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Any look other than Connected or Connecting is drawn red.
    const QColor colour = look == CMainView::ELinkLook::Connected    ? kGreen
                          : look == CMainView::ELinkLook::Connecting ? kAmber
                                                                     : kRed;
    // On the 16-pixel icon this is centre (8, 8) with radius 6.5, which leaves 1.5 pixels around
    // the lamp for its outline.
    DrawLamp(painter, QPointF(size / 2.0, size / 2.0), size / 2.0 - 1.5, colour);
    return QIcon(pixmap);
}

void CStatusIcons::DrawRemovedMark(QPainter& painter, const QRect& area) {
    // The side is capped at 12 and kept 4 pixels smaller than the area in each direction. For
    // example, a 20×16 area gives min(12, 16, 12) = 12, and a 20×6 area gives 2, so nothing is
    // drawn.
    const int side = std::min({12, area.width() - 4, area.height() - 4});
    if (side <= 2) return;
    const QRectF mark(area.center().x() - side / 2.0 + 0.5, area.center().y() - side / 2.0 + 0.5,
                      side, side);
    // save and restore put the caller's pen and render hints back, because the painter is the
    // caller's.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(mark.topLeft(), mark.bottomRight());
    painter.drawLine(mark.topRight(), mark.bottomLeft());
    painter.restore();
}
