#pragma once

#include "base/CMainView.h"

#include <QIcon>

class QPainter;
class QRect;

// The window's small pictures, drawn in code so that the program carries no
// image files: the four box states, the three looks of the race-software
// link and the mark of a removed detection. Window thread only (they paint
// pixmaps).
class CStatusIcons final {
public:
    static constexpr int kBoxIconSize = 32;
    static constexpr int kLinkIconSize = 16;

    static QIcon BoxState(CMainView::EBoxState state);
    static QIcon LinkLook(CMainView::ELinkLook look);
    // The removed mark, centred in `area` (the 20-pixel strip at a row's left).
    static void DrawRemovedMark(QPainter& painter, const QRect& area);
};
