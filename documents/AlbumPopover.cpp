#include "documents/AlbumPopover.h"

#include "editing/ListView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int Gap = 6;
}

AlbumPopover::AlbumPopover(ListView* list, QWidget* dish)
    : QWidget(dish ? dish->window() : nullptr, Qt::Popup), list_(list), dish_(dish)
{
    // Its name for screen readers, which read a window by its title.
    setWindowTitle(QCoreApplication::translate("Platterly", "Album Info"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(list); // owned by this popover through the layout
    resize(PreferredSize);
}

void AlbumPopover::showBesideDish()
{
    if (!dish_)
        return;
    const QRect dishRect(dish_->mapToGlobal(QPoint(0, 0)), dish_->size());
    const QScreen* screen = dish_->screen();
    const QRect area =
        screen ? screen->availableGeometry() : QRect(dishRect.topLeft(), QSize(4096, 4096));
    setGeometry(placement(dishRect, PreferredSize, area));
    // Before showing: a popup gives the keyboard to its focus widget as it opens.
    list_->focusSelection();
    show();
    raise();
    activateWindow();
}

void AlbumPopover::prepare()
{
    ensurePolished();
    list_->prepare();
    layout()->activate();
    create();
}

QRect AlbumPopover::placement(const QRect& dishRect, QSize preferred, const QRect& screen)
{
    // Room between the dish, less the gap, and the edges of the screen.
    const int rightRoom = screen.right() - (dishRect.right() + Gap);
    const int leftRoom = dishRect.left() - Gap - screen.left();
    int width = std::min(preferred.width(), screen.width());
    bool right = width <= rightRoom || width > leftRoom;
    if (width > rightRoom && width > leftRoom) {
        right = rightRoom >= leftRoom;
        const int room = right ? rightRoom : leftRoom;
        if (room >= MinimumWidth)
            width = room;
    }

    QRect rect(0, 0, width, std::min(preferred.height(), screen.height()));
    if (right)
        rect.moveLeft(dishRect.right() + 1 + Gap);
    else
        rect.moveRight(dishRect.left() - 1 - Gap);
    // Over the dish when not beside it; inside the screen, also for a dish partly off it.
    if (rect.right() > screen.right())
        rect.moveRight(screen.right());
    if (rect.left() < screen.left())
        rect.moveLeft(screen.left());
    rect.moveTop(dishRect.center().y() - rect.height() / 2);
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
