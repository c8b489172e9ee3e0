/*
 * Shows the named image through the overlay and arms a one-shot timer, bound to this object, that
 * hides it again.
 */
#include "playback/Feedback.h"

#include "core/InterfaceThread.h"

#include <QTimer>

Feedback::Feedback(FeedbackOverlay& feed, QObject* parent) : QObject(parent), feed_(feed) {}

void Feedback::acts(const QString& name)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    feed_.showImage(name);
    QTimer::singleShot(ShowMilliseconds, this, &Feedback::fade);
}

void Feedback::fade()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    feed_.hideImage();
}
