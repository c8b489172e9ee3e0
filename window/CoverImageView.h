#pragma once

#include "core/DesktopServices.h"

#include <QImage>
#include <QWidget>

class QSvgRenderer;

// The cover, `pics`: fills its widget, keeping the picture's proportions. Application images
// are drawn from their vector artwork, so they stay sharp at any scale.
class CoverImageView : public QWidget, public CoverView {
    Q_OBJECT
public:
    explicit CoverImageView(QWidget* parent = nullptr);
    ~CoverImageView() override;

    void setImage(const QImage& image) override;
    void setImageNamed(const QString& name) override;
    QImage image() const override;

    QString imageName() const override { return name_; }

    // The largest a cover is ever shown, in device pixels: the screen's shorter side, and no
    // less than the desktop's media widgets are given; 0 without a screen. Pictures are decoded
    // no larger.
    static int largestSide();

Q_SIGNALS:
    // A new image or application image is set.
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QString name_;
    QSvgRenderer* artwork_ = nullptr; // owned, set while an application image shows
    bool firstPaint_ = true;
};
