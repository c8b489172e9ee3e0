/*
 * Checks two pieces of window arithmetic, each from a table of cases and without a real window:
 * where a dragged cover window goes, and which square a resize ends in. Dragging limits only the
 * top edge, while resizing keeps the cover square below the menu bar and within a least and a
 * greatest size.
 */
#include "window/CoverDrag.h"

#include <gtest/gtest.h>

TEST(CoverDrag, PressedPointFollowsThePointerButTheTopStaysOnScreen)
{
    // A 1000 x 700 usable area below a 30-pixel panel; a 300 x 300 window.
    const QRect visible(0, 30, 1000, 700);
    // clang-format off
    struct Case {
        const char* name;
        QRect frame;
        // Both points are measured from the window's top left, y downwards, so the new origin is
        // frame origin + location - anchor: 100 + 60 - 50 = 110. In the second case y would be 40
        // + 10 - 50 = 0 and is raised to 30.
        QPointF location, anchor;
        QPoint origin;
    } cases[] = {
        {.name = "free move", .frame = {100, 100, 300, 300}, .location = {60, 70},
         .anchor = {50, 50}, .origin = {110, 120}},
        {.name = "up past the top stops there, sideways still follows",
         .frame = {100, 40, 300, 300}, .location = {80, 10}, .anchor = {50, 50},
         .origin = {130, 30}},
        {.name = "top already on the limit stays", .frame = {100, 30, 300, 300},
         .location = {50, 20}, .anchor = {50, 50}, .origin = {100, 30}},
        {.name = "down and off the bottom is free", .frame = {100, 600, 300, 300},
         .location = {50, 350}, .anchor = {50, 50}, .origin = {100, 900}},
        {.name = "off the left edge is free", .frame = {10, 100, 300, 300}, .location = {-200, 50},
         .anchor = {50, 50}, .origin = {-240, 100}},
        {.name = "taller than the area: top on the visible top", .frame = {0, 100, 300, 900},
         .location = {50, 0}, .anchor = {50, 500}, .origin = {0, 30}},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(draggedWindowOrigin(visible, c.frame, c.location, c.anchor), c.origin) << c.name;
}

// Changes are compared by size, not sign: from 640 x 665 to 500 x 660 the width moved 140 and the
// height 5, so the side is 500 and the window 500 x 525. When the height leads, the bar comes off
// first: 600 - 25 = 575. The limits apply to the side as well: at most 800 - 25 = 775, at least
// 128.
TEST(CoverSquare, TheSideFollowsTheDimensionTheUserChangedMost)
{
    // A 25-pixel menu bar above the cover, on a 1280 x 800 screen.
    const int chrome = 25;
    const QSize screen(1280, 800);
    struct Case {
        const char* name;
        QSize previous, now, square;
    } cases[] = {
        {"wider", {360, 385}, {640, 420}, {640, 665}},
        {"taller", {360, 385}, {380, 600}, {575, 600}},
        {"narrower", {640, 665}, {500, 660}, {500, 525}},
        {"already square stays", {360, 385}, {360, 385}, {360, 385}},
        {"equal change: the width", {360, 385}, {400, 425}, {400, 425}},
        {"no taller than the screen", {360, 385}, {1200, 400}, {775, 800}},
        {"no smaller than the least cover", {360, 385}, {40, 380}, {128, 153}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(squareCoverWindowSize(c.previous, c.now, chrome, screen, 128), c.square)
            << c.name;
}
