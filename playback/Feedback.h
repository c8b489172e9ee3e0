#pragma once

#include "playback/FeedbackOverlay.h"

#include <QObject>

// Flashes a feedback image for a second. Every acts schedules its own hide and cancels none,
// so an image that follows within a second hides one second after the first.
//
// Interface thread only; the hide runs on the main loop after the command has finished.
class Feedback : public QObject {
    Q_OBJECT
public:
    static constexpr int ShowMilliseconds = 1000;

    explicit Feedback(FeedbackOverlay& feed, QObject* parent = nullptr);

    void acts(const QString& name);
    void fade();

private:
    FeedbackOverlay& feed_;
};
