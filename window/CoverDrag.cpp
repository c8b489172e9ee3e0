#include "window/CoverDrag.h"

#include <cmath>

QPoint draggedWindowOrigin(const QRect& visible, const QRect& frame, QPointF location,
                           QPointF anchor)
{
    const double x = frame.x() + (location.x() - anchor.x());
    double y = frame.y() + (location.y() - anchor.y());
    if (y < visible.top())
        y = visible.top();
    return QPoint(int(std::lround(x)), int(std::lround(y)));
}
