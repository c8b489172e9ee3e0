/*
 * Works out window geometry from its arguments alone; the caller applies the results.
 */
#include "window/CoverDrag.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

QPoint draggedWindowOrigin(const QRect& visible, const QRect& frame, QPointF location,
                           QPointF anchor)
{
    const double x = frame.x() + (location.x() - anchor.x());
    double y = frame.y() + (location.y() - anchor.y());
    if (y < visible.top())
        y = visible.top();
    return QPoint(int(std::lround(x)), int(std::lround(y)));
}

QSize squareCoverWindowSize(QSize previous, QSize now, int chrome, QSize available, int minimum)
{
    const int widthChange = std::abs(now.width() - previous.width());
    const int heightChange = std::abs(now.height() - previous.height());
    // With chrome 20, going from 360x380 to 400x390 changes the width by 40 and the height by 10,
    // so the side is 400; a tie also follows the width.
    int side = widthChange >= heightChange ? now.width() : now.height() - chrome;
    side = std::min({side, available.width(), available.height() - chrome});
    // Applied last, so the minimum wins where the screen is smaller.
    side = std::max(side, minimum);
    return {side, side + chrome};
}
