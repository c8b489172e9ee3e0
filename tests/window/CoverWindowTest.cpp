/*
 * Table tests for the geometry of the cover window: where a drag puts it, and which size a resize
 * settles on. Each row holds the inputs beside the expected result, and its name is printed on
 * failure. No window is created, so the rectangles and sizes are plain numbers.
 */
#include "window/CoverDrag.h"

#include <gtest/gtest.h>

TEST(CoverDrag, PressedPointFollowsThePointerButTheTopStaysOnScreen)
{
    // A 1000 x 700 usable area below a 30-pixel panel; a 300 x 300 window.
    const QRect visible(0, 30, 1000, 700);
    // The origin is frame origin + location - anchor, with y raised to the visible top of 30 if it
    // falls above. In the second case y is 40 + 10 - 50 = 0 and becomes 30, while x is 100 + 80 -
    // 50 = 130.
    struct Case {
        const char* name;
        QRect frame;
        QPointF location, anchor;
        QPoint origin;
    } cases[] = {
        {"free move", {100, 100, 300, 300}, {60, 70}, {50, 50}, {110, 120}},
        {"up past the top stops there, sideways still follows",
         {100, 40, 300, 300},
         {80, 10},
         {50, 50},
         {130, 30}},
        {"top already on the limit stays", {100, 30, 300, 300}, {50, 20}, {50, 50}, {100, 30}},
        {"down and off the bottom is free", {100, 600, 300, 300}, {50, 350}, {50, 50}, {100, 900}},
        {"off the left edge is free", {10, 100, 300, 300}, {-200, 50}, {50, 50}, {-240, 100}},
        {"taller than the area: top on the visible top",
         {0, 100, 300, 900},
         {50, 0},
         {50, 500},
         {0, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draggedWindowOrigin(visible, c.frame, c.location, c.anchor), c.origin) << c.name;
}

TEST(CoverSquare, TheSideFollowsTheDimensionTheUserChangedMost)
{
    // A 25-pixel menu bar above the cover, on a 1280 x 800 screen.
    const int chrome = 25;
    const QSize screen(1280, 800);
    // The height is the side plus the 25 of chrome. From 360 x 385 to 380 x 600 the height changed
    // most, so the side is 600 - 25 = 575. The screen limits the side to 800 - 25 = 775.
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
