#pragma once

// Where a bitmap menu's window goes on the desktop. A menu opened at a
// point sits below and right of it, and moves left by its width when it
// would reach the desktop's right edge and up by its height when it would
// reach the bottom edge, so that near the bottom-right corner it opens up
// and to the left. A submenu sits right of its item, top-aligned with it;
// when that does not fit it tries above-right (bottom-aligned with the
// item), then left of the item, then left and above.

#include <platform/menus.h>

// The window's top-left corner for a menu of size opened at (x, y).
// TPM_RIGHTALIGN and TPM_BOTTOMALIGN make the point its right or bottom
// edge before the edges are looked at.
POINT PlaceMenu(int x, int y, SIZE size, const RECT& desktop, UINT uFlags = 0);

// The window's top-left corner for a submenu of size beside its item.
POINT PlaceSubmenu(const RECT& item, SIZE size, const RECT& desktop);
