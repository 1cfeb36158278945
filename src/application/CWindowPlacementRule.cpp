/*
 * Decides what a closing window writes and whether a stored rectangle may be used again. Both
 * checks compare against the work area shrunk by kMargin, through Overlap and Shrunk.
 */
#include "application/CWindowPlacementRule.h"

CWindowPlacementRule::CSave CWindowPlacementRule::Save(bool saveState, bool minimised,
                                                       bool maximised, const CRect& window,
                                                       const CRect& workArea) {
    CSave save;
    // A minimised window's rectangle says nothing about where it should open.
    if (minimised || !saveState) return save;
    save.writeState = true;
    save.zoomed = maximised;
    // The rectangle before maximising is the one to keep.
    if (maximised) return save;
    // A window larger than the work area keeps its state but not its rectangle.
    if (Width(window) > Width(workArea) || Height(window) > Height(workArea)) return save;
    // Example: a work area of 0,0,1920,1080 shrinks to 80,80,1840,1000. A window whose left edge
    // is at 1850 does not overlap it, so its rectangle is not saved.
    if (!Overlap(window, Shrunk(workArea, kMargin))) return save;
    save.writeRect = true;
    save.rect = window;
    return save;
}

bool CWindowPlacementRule::MayRestore(const CRect& stored, int minimumWidth, int minimumHeight,
                                      const CRect& workArea) {
    // An empty or inverted rectangle, as read from a damaged entry, is refused outright.
    if (Width(stored) <= 0 || Height(stored) <= 0) return false;
    if (Width(stored) < minimumWidth || Height(stored) < minimumHeight) return false;
    const bool inside = stored.left >= workArea.left && stored.top >= workArea.top &&
                        stored.right <= workArea.right && stored.bottom <= workArea.bottom;
    return inside && Overlap(stored, Shrunk(workArea, kMargin));
}

bool CWindowPlacementRule::Overlap(const CRect& a, const CRect& b) {
    if (Width(a) <= 0 || Height(a) <= 0 || Width(b) <= 0 || Height(b) <= 0) return false;
    // Strict comparisons mean that rectangles which only touch at an edge do not overlap.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

CRect CWindowPlacementRule::Shrunk(const CRect& rect, int margin) {
    return {rect.left + margin, rect.top + margin, rect.right - margin, rect.bottom - margin};
}
