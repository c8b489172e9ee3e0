/*
 * Shows one vector image at a time over its parent: showImage swaps the artwork when the name
 * changes, and paintEvent fits it to the widget. Hiding keeps the artwork, so the same name shows
 * again without loading.
 */
#include "window/FeedView.h"

#include "core/InterfaceThread.h"
#include "resources/Images.h"

#include <QPainter>
#include <QSvgRenderer>

FeedView::FeedView(QWidget* parent) : QWidget(parent), artwork_(new QSvgRenderer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    QWidget::hide();
}

FeedView::~FeedView() = default;

void FeedView::showImage(const QString& name)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (name != name_) {
        name_ = name;
        // An unknown name leaves the renderer empty: the overlay then shows nothing.
        artwork_->load(applicationImagePath(name));
    }
    show();
    // A sibling raised since the last show would otherwise cover the image.
    raise();
    update();
}

void FeedView::hideImage()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    QWidget::hide();
}

void FeedView::paintEvent(QPaintEvent*)
{
    if (!artwork_->isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(Opacity);
    QSizeF size = artwork_->defaultSize();
    // Artwork of 100 by 50 in a 200 by 200 widget is drawn 200 by 100.
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(QRectF(rect()).center());
    artwork_->render(&painter, target);
}
