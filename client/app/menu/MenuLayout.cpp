/*
 * Turns text widths and row metrics into the rectangles of the menu window, stacking the rows from
 * the top down without gaps; textWidths is read at the index of each button that is not a
 * separator.
 */
#include "client/app/menu/MenuLayout.h"

#include <algorithm>

SMenuLayout LayOutMenu(const std::vector<SMenuButton>& buttons, const std::vector<int>& textWidths,
                       const SMenuMetrics& metrics, int nStripWidth) {
    int nWidest = 0;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (!buttons[i].IsSeparator())
            nWidest = std::max(nWidest,
                               metrics.nCheckWidth + metrics.nTextGap + textWidths[i] + metrics.nTextMargin);
    // With a check width of 16, a gap of 2, a margin of 12 and a widest text of 50, nWidest is 80
    // and the rows are 96 wide.
    const int nWidth = nWidest + metrics.nCheckWidth;

    SMenuLayout layout;
    int nTop = 0;
    for (const SMenuButton& button : buttons) {
        const int nHeight = button.IsSeparator() ? metrics.nSeparatorHeight : metrics.nItemHeight;
        layout.items.push_back(RECT{0, nTop, nWidth, nTop + nHeight});
        nTop += nHeight;
    }
    layout.toolbarSize = SIZE{nWidth, nTop};
    layout.toolbar = POINT{SMenuLayout::kFrame + nStripWidth, SMenuLayout::kFrame};
    layout.window = SIZE{nStripWidth + nWidth + 2 * SMenuLayout::kFrame, nTop + 2 * SMenuLayout::kFrame};
    return layout;
}
