#include "window/CoverImageView.h"

#include "playback/CoverArtFile.h"
#include "resources/Images.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <algorithm>
#include <utility>

CoverImageView::CoverImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(128, 128);
}

CoverImageView::~CoverImageView() = default;

int CoverImageView::largestSide()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const QSize size = screen->size() * screen->devicePixelRatio();
    return std::max(CoverArtFile::MaximumSide, std::min(size.width(), size.height()));
}

void CoverImageView::setImage(const QImage& image)
{
    image_ = image;
    name_.clear();
    delete artwork_;
    artwork_ = nullptr;
    update();
    Q_EMIT imageChanged();
}

void CoverImageView::setImageNamed(const QString& name)
{
    delete artwork_;
    artwork_ = new QSvgRenderer(applicationImagePath(name), this);
    // Drawn when asked for (saving it as an icon), not kept: a megabyte for the drop hint.
    image_ = QImage();
    name_ = name;
    update();
    Q_EMIT imageChanged();
}

QImage CoverImageView::image() const
{
    return name_.isEmpty() ? image_ : renderApplicationImage(name_, QSize(512, 512));
}

void CoverImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(180));
    // The window's first paint is only the background, and the picture follows on the next turn
    // of the event loop: drawing it takes milliseconds, which a key pressed as the window appears
    // (Space, to play) would otherwise wait for.
    if (std::exchange(firstPaint_, false)) {
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
        return;
    }
    if (artwork_ && artwork_->isValid()) {
        QRectF target(QPointF(0, 0),
                      QSizeF(artwork_->defaultSize()).scaled(size(), Qt::KeepAspectRatio));
        target.moveCenter(QRectF(rect()).center());
        artwork_->render(&painter, target);
        return;
    }
    if (image_.isNull())
        return;
    QSize size = image_.size().scaled(this->size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}
