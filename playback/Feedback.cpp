/*
 * Shows the image, then lets a timer bound to this object hide it; destruction cancels that.
 */
#include "playback/Feedback.h"

#include <QTimer>

Feedback::Feedback(FeedbackOverlay& feed, QObject* parent) : QObject(parent), feed_(feed) {}

void Feedback::acts(const QString& name)
{
    feed_.showImage(name);
    QTimer::singleShot(ShowMilliseconds, this, &Feedback::fade);
}

void Feedback::fade()
{
    feed_.hideImage();
}
