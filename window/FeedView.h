#pragma once

#include "playback/FeedbackOverlay.h"

#include <QWidget>

class QSvgRenderer;

// The feedback overlay, `feed`: an application image drawn semi-transparent over the cover
// from its vector artwork, so it is sharp at any size. Clicks pass through to the view below.
class FeedView : public QWidget, public FeedbackOverlay {
    Q_OBJECT
public:
    static constexpr double Opacity = 0.8;

    explicit FeedView(QWidget* parent = nullptr);
    ~FeedView() override;

    void showImage(const QString& name) override;
    void hideImage() override;

    QString imageName() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QSvgRenderer* artwork_ = nullptr; // owned by this widget
};
