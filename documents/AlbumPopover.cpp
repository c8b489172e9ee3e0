#include "documents/AlbumPopover.h"

#include "editing/ListView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int Gap = 6;
}

AlbumPopover::AlbumPopover(ListView* list, QWidget* dish)
    : QWidget(dish ? dish->window() : nullptr, Qt::Popup), dish_(dish)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(list); // owned by this popover through the layout
    resize(480, 320);
}

void AlbumPopover::showBesideDish()
{
    if (!dish_)
        return;
    const QRect dishRect(dish_->mapToGlobal(QPoint(0, 0)), dish_->size());
    const QScreen* screen = dish_->screen();
    const QRect area =
        screen ? screen->availableGeometry() : QRect(dishRect.topLeft(), QSize(4096, 4096));
    setGeometry(placement(dishRect, size(), area));
    show();
    raise();
    activateWindow();
}

QRect AlbumPopover::placement(const QRect& dishRect, QSize size, const QRect& screen)
{
    QRect rect(QPoint(0, 0), size);
    rect.moveLeft(dishRect.right() + 1 + Gap);
    if (rect.right() > screen.right() && dishRect.left() - Gap - size.width() >= screen.left())
        rect.moveRight(dishRect.left() - 1 - Gap);
    rect.moveTop(dishRect.center().y() - size.height() / 2);
    if (rect.bottom() > screen.bottom())
        rect.moveBottom(screen.bottom());
    if (rect.top() < screen.top())
        rect.moveTop(screen.top());
    return rect;
}

void AlbumPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void AlbumPopover::keyPressEvent(QKeyEvent* event)
{
    // Keys the track table leaves alone reach here; Esc closes, as a click outside does.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}
