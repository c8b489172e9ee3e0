#pragma once

#include "audio/OutputStream.h"
#include "audio/TrackOpener.h"
#include "core/Mailbox.h"

#include <QString>
#include <memory>
#include <optional>

// The track that would play next, opened ahead and queued right behind the last sample of the
// one playing, in the same output stream, when its format is the stream's. Shared by a factory
// and its players:
//  - the factory passes on the announced path (setPath) and, when asked for a player, whether
//    the stream can be taken over for that path (claim);
//  - a player says which segment of which stream it plays (playing) and when that segment has
//    been played to its end (ended): from then on the stream plays the next track, and it is
//    kept for a claim until the end of the current event-loop turn, then let go (silenced).
// Whatever the transport chooses instead (another path or none, a player for another path, a
// stop) drops the queued track at once.
//
// Interface thread only.
class NextTrack {
public:
    // Tracks opened ahead carry the gain the mode asks for.
    explicit NextTrack(GainMode mode = GainMode::Album);
    ~NextTrack();
    NextTrack(const NextTrack&) = delete;
    NextTrack& operator=(const NextTrack&) = delete;

    // The track that would follow the one playing; an empty path for none. The part of the file
    // playing now that plays on from its end is queued at once, with the file's decoder that
    // the playing part hands on: nothing is opened for it.
    void setNext(const TrackSource& next);

    void playing(const std::shared_ptr<OutputStream>& stream, unsigned segment);
    // The player playing now went on in a new stream (a seek): the next track is queued again
    // behind that one.
    void requeue() { update(); }
    void ended(const std::shared_ptr<OutputStream>& stream, unsigned segment);

    struct Claim {
        std::shared_ptr<OutputStream> stream;
        unsigned segment;
    };
    // The stream under way, already playing `source`; nullopt lets a stream held for a claim go.
    std::optional<Claim> claim(const TrackSource& source);

private:
    void update();
    void forgetAhead(bool another = false);
    void opened(TrackOpener::Result opened);
    void letGo();

    const GainMode mode_;
    TrackSource next_;
    std::weak_ptr<OutputStream> live_; // the stream of the player playing now
    unsigned liveSegment_ = 0;
    // What is being opened or queued, for which stream, after which segment.
    std::weak_ptr<OutputStream> aheadStream_;
    unsigned aheadSegment_ = 0;
    TrackSource ahead_;
    // A stream whose player heard its end, playing on into the next track.
    std::shared_ptr<OutputStream> held_;
    unsigned heldSegment_ = 0;
    Mailbox mailbox_; // a held stream's let-go; a claim makes it stale
    TrackOpener opener_;
};
