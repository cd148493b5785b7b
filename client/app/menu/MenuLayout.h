#pragma once

// The sizes of a bitmap menu: its tool bar holds one row per button; every
// button is as wide as the widest plus a check mark's width (room for a
// submenu's arrow); the window is the picture strip, then the tool bar,
// inside a frame of 3 pixels on each side.

#include "client/app/menu/MenuButtons.h"

#include <vector>

struct SMenuMetrics {
    int nCheckWidth;      // the check area of a row, square
    int nItemHeight;      // a row with text
    int nSeparatorHeight; // a separator's row
    int nTextGap;         // between the check area and the text
    int nTextMargin;      // after the text
};

struct SMenuLayout {
    static constexpr int kFrame = 3;
    SIZE window;             // the whole window
    POINT toolbar;           // the tool bar's place in the window
    SIZE toolbarSize;        // the tool bar
    std::vector<RECT> items; // each button, in tool bar coordinates
};

// textWidths: each button's text as drawn, in pixels.
SMenuLayout LayOutMenu(const std::vector<SMenuButton>& buttons, const std::vector<int>& textWidths,
                       const SMenuMetrics& metrics, int nStripWidth);
