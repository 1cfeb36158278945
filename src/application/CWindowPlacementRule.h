#pragma once

#include "base/CRect.h"

// When a window's rectangle is worth remembering and when a remembered one may
// be used again. Rectangles are in screen pixels, right and bottom exclusive
// (right - left is the width). The rule keeps a window from coming back off
// screen, squeezed below its minimum size, or larger than the desktop, after
// the screens changed since it was saved.
class CWindowPlacementRule final {
public:
    // A remembered window keeps at least this much of itself inside the work
    // area, measured from each of its edges.
    static constexpr int kMargin = 80;

    // What the window's closing writes.
    struct CSave {
        // Write "save_state" = 1 and "zoomed" = `zoomed`.
        bool writeState = false;
        bool zoomed = false;
        // Write "rect" = `rect`.
        bool writeRect = false;
        CRect rect;
    };

    // `saveState` is the remembered "save_state" flag (true when missing): a
    // window whose flag was turned off in the file is never saved again.
    static CSave Save(bool saveState, bool minimised, bool maximised, const CRect& window,
                      const CRect& workArea);

    // Whether `stored` may become the window's rectangle again: not smaller
    // than the minimum size, inside the work area, and overlapping the work
    // area shrunk by kMargin on each side.
    static bool MayRestore(const CRect& stored, int minimumWidth, int minimumHeight,
                           const CRect& workArea);

    // Wide enough that no rectangle read from the file can overflow them.
    static long long Width(const CRect& rect) {
        return static_cast<long long>(rect.right) - rect.left;
    }
    static long long Height(const CRect& rect) {
        return static_cast<long long>(rect.bottom) - rect.top;
    }
    // Both rectangles have an area and share some of it.
    static bool Overlap(const CRect& a, const CRect& b);
    static CRect Shrunk(const CRect& rect, int margin);
};
