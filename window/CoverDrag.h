#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

// Where the main window goes while its background is dragged: the pressed point follows the
// pointer, but the window's top edge never rises above the top of the usable screen area.
// Only the top is held; the window may leave the screen sideways or downwards.
//
// Qt coordinates (y grows downward): visible is the screen's available geometry, frame the
// window's current frame, location and anchor are positions in the window, now and at the
// press. Returns the frame's new top-left corner.
QPoint draggedWindowOrigin(const QRect& visible, const QRect& frame, QPointF location,
                           QPointF anchor);

// The window size that keeps the cover below the menu bar (chrome pixels high) square and
// filled: its side follows whichever of width and height changed more from the last square
// size, no smaller than minimum and within the screen's usable size.
QSize squareCoverWindowSize(QSize previous, QSize now, int chrome, QSize available, int minimum);
