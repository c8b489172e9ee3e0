#pragma once

#include "core/InterfaceThread.h"

#include <QObject>
#include <QTimer>

class TrackLyrics;
class Transport;

// Which line of the track's synced lyrics is being sung, while they show. No clock ticks: a
// single timer is set to the next line's time from the player's own position, and the line is
// worked out afresh at each play, pause, seek, new track or new lyrics. Nothing runs while the
// lyrics are hidden or nothing plays.
//
// Interface thread only.
class LyricsFollower : public QObject {
    Q_OBJECT
public:
    LyricsFollower(const TrackLyrics& lyrics, const Transport& transport,
                   QObject* parent = nullptr);

    // Whether anyone looks: off, the line is not followed.
    void setActive(bool active);
    bool isActive() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return active_;
    }
    // The line sung now, -1 before the first (or without synced lyrics).
    qsizetype line() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return line_;
    }
    // Whether the timer to the next line is set.
    bool isWaiting() const
    {
        PLATTERLY_ASSERT_INTERFACE_THREAD();
        return timer_.isActive();
    }

Q_SIGNALS:
    void lineChanged(qsizetype line);

private:
    void follow();

    const TrackLyrics& lyrics_;
    const Transport& transport_;
    QTimer timer_;
    qsizetype line_ = -1;
    bool active_ = false;
};
