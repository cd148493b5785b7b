// Where a bitmap menu opens: at the point, and moved by its size near the
// desktop's right and bottom edges (near each corner); a submenu beside its
// item, trying the other sides in order when it does not fit.
#include "client/app/menu/MenuPlacement.h"

#include <gtest/gtest.h>

namespace {

constexpr RECT kDesktop{0, 0, 1024, 768};
constexpr SIZE kMenu{150, 200};

TEST(MenuPlacement, AMenuOpensAtThePointAndAwayFromTheEdgesItWouldReach) {
    struct Case {
        const char* where;
        int x, y;
        UINT flags;
        POINT at;
    } cases[] = {
        {"top left", 10, 10, 0, {10, 10}},
        {"top right", 1000, 10, 0, {850, 10}},
        {"bottom left", 10, 760, 0, {10, 560}},
        {"bottom right: up and to the left", 1020, 765, 0, {870, 565}},
        {"just fitting", 874, 568, 0, {874, 568}},
        {"one pixel over the right edge", 875, 100, 0, {725, 100}},
        {"one pixel over the bottom edge", 100, 569, 0, {100, 369}},
        {"right-aligned", 500, 100, TPM_RIGHTALIGN, {350, 100}},
        {"right- and bottom-aligned in the corner", 1020, 765, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {870, 565}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const POINT at = PlaceMenu(c.x, c.y, kMenu, kDesktop, c.flags);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
    }
}

TEST(MenuPlacement, ASubmenuTriesRightThenAboveRightThenLeftThenLeftAbove) {
    struct Case {
        const char* where;
        RECT item;
        POINT at;
    } cases[] = {
        {"room on the right", {100, 100, 250, 120}, {250, 100}},
        {"the bottom is near: above-right", {100, 700, 250, 720}, {250, 520}},
        {"the right edge is near: left", {850, 100, 1000, 120}, {700, 100}},
        {"the bottom-right corner: left and above", {850, 700, 1000, 720}, {700, 520}},
        {"no side fits: left and above anyway", {0, 0, 1024, 768}, {-150, 568}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const POINT at = PlaceSubmenu(c.item, kMenu, kDesktop);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
    }
}

} // namespace
