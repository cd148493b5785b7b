/*
 * Picks a window's top-left corner by plain rectangle arithmetic, flipping a menu at the right and
 * bottom edges and trying four places in turn for a submenu.
 */
#include "client/app/menu/MenuPlacement.h"

namespace {

bool Fits(POINT at, SIZE size, const RECT& desktop) {
    return at.x >= desktop.left && at.y >= desktop.top && at.x + size.cx <= desktop.right &&
           at.y + size.cy <= desktop.bottom;
}

} // namespace

POINT PlaceMenu(int x, int y, SIZE size, const RECT& desktop, UINT uFlags) {
    POINT at{x, y};
    if (uFlags & TPM_RIGHTALIGN)
        at.x -= size.cx;
    if (uFlags & TPM_BOTTOMALIGN)
        at.y -= size.cy;
    // Touching the edge is allowed: with the right edge at 1920, a menu 100 wide stays at x 1820,
    // but one opened at 1900 moves to 1800.
    if (at.x + size.cx > desktop.right)
        at.x -= size.cx;
    if (at.y + size.cy > desktop.bottom)
        at.y -= size.cy;
    return at;
}

POINT PlaceSubmenu(const RECT& item, SIZE size, const RECT& desktop) {
    const POINT tries[] = {
        {item.right, item.top},                       // right, top-aligned
        {item.right, item.bottom - size.cy},          // above-right, bottom-aligned
        {item.left - size.cx, item.top},              // left
        {item.left - size.cx, item.bottom - size.cy}, // left and above
    };
    for (const POINT& at : tries)
        if (Fits(at, size, desktop))
            return at;
    // When no place fits, the last one is used although it crosses an edge.
    return tries[3];
}
