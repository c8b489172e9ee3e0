#include "playback/LyricsFollower.h"

#include "core/InterfaceThread.h"
#include "playback/TrackLyrics.h"
#include "playback/Transport.h"

#include <algorithm>

namespace {
// While the player cannot tell where it is (its output is starting), it is asked again soon.
constexpr int UnknownPositionRetryMs = 20;
} // namespace

LyricsFollower::LyricsFollower(const TrackLyrics& lyrics, const Transport& transport,
                               QObject* parent)
    : QObject(parent), lyrics_(lyrics), transport_(transport)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    timer_.setSingleShot(true);
    // A coarse timer may fire 5 % late: a second late over a 20 s verse.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LyricsFollower::follow);
    connect(&lyrics_, &TrackLyrics::changed, this, &LyricsFollower::follow);
    connect(&transport_, &Transport::stateChanged, this, &LyricsFollower::follow);
    connect(&transport_, &Transport::positionJumped, this, &LyricsFollower::follow);
}

void LyricsFollower::setActive(bool active)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (active == active_)
        return;
    active_ = active;
    follow();
}

void LyricsFollower::follow()
{
    const Lyrics& lyrics = lyrics_.lyrics();
    const Transport::State state = transport_.state();
    qsizetype line = -1;
    std::int64_t next = -1; // microseconds from now to the next line
    if (active_ && lyrics.isSynced() && state != Transport::State::Stopped) {
        const std::int64_t position = transport_.position();
        if (position < 0) {
            line = line_;
            next = UnknownPositionRetryMs * 1000;
        } else {
            line = lyrics.lineAt(position);
            if (line + 1 < lyrics.lines.size())
                next = lyrics.lines.at(line + 1).time - position;
        }
    }
    if (active_ && state == Transport::State::Playing && next >= 0)
        // Rounded up, so that the line has come when the timer fires.
        timer_.start(int(std::min<std::int64_t>((next + 999) / 1000, 24 * 3600 * 1000)));
    else
        timer_.stop();
    if (line != line_) {
        line_ = line;
        Q_EMIT lineChanged(line_);
    }
}
