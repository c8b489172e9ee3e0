#pragma once

#include "core/TrackRecord.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>

class AudioPlayer;

// What a player plays: a whole file, or the part of it that a track of a CUE sheet is, with the
// loudness the track's record gives in place of the file's own tags.
struct TrackSource {
    TrackSource() = default;
    // The whole file, at its own tags' loudness.
    TrackSource(QString wholeFile) : path(std::move(wholeFile)) {}

    QString path;
    TrackRange range;
    // The record's ReplayGain values, as written ("-6.20 dB"); all empty: the file's tags.
    QString trackGain, trackPeak, albumGain, albumPeak;

    bool isPart() const { return !range.wholeFile(); }
    bool hasOwnGain() const
    {
        return !trackGain.isEmpty() || !trackPeak.isEmpty() || !albumGain.isEmpty() ||
               !albumPeak.isEmpty();
    }
    // Whether `next` plays on from this one's last sample in the same file.
    bool continuesInto(const TrackSource& next) const
    {
        return range.endFrame >= 0 && next.path == path && next.range.startFrame == range.endFrame;
    }
    friend bool operator==(const TrackSource&, const TrackSource&) = default;

    static TrackSource of(const TrackRecord& record)
    {
        TrackSource source(record.value(TrackKey::Path));
        source.range = trackRange(record);
        source.trackGain = record.value(TrackKey::TrackGain);
        source.trackPeak = record.value(TrackKey::TrackPeak);
        source.albumGain = record.value(TrackKey::AlbumGain);
        source.albumPeak = record.value(TrackKey::AlbumPeak);
        return source;
    }
};

// Receives the end of a player's track.
class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // Called once per player, on the interface thread, after the last sample has been played
    // (not merely decoded); successfully is false when decoding failed part-way.
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) = 0;
    // Called on the interface thread when the sound output went away while the player played
    // and did not come back in time (a shorter absence goes unnoticed: the player plays on where
    // it was). The player has paused at the first sample not heard; play() goes on from there.
    virtual void audioPlayerLostOutput(AudioPlayer& player) { (void)player; }
};

// One track file being played. The transport holds at most one; destroying a player ends
// its playback at once, and a destroyed player never reports.
//
// Interface thread only: no call blocks on decoding or on the sound server.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    virtual void setDelegate(AudioPlayerDelegate* delegate) = 0;
    // Gets output and decoding under way so that play starts without delay.
    virtual bool prepareToPlay() = 0;
    // From the start of the track for a new player, from where it paused for a paused one.
    virtual bool play() = 0;
    // Keeps the position; output falls silent at once.
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // What the player was created for, exactly as given.
    virtual const TrackSource& source() const = 0;
    QString path() const { return source().path; }
    // The track's length in microseconds (a part's own); -1 when the file does not tell.
    virtual std::int64_t lengthMicroseconds() const { return -1; }
    // Where the listener is in the track, in microseconds: what the output has played, less its
    // latency, not what was decoded. For a player not yet playing, where play would start. -1
    // when unknown.
    virtual std::int64_t positionMicroseconds() const { return -1; }
    // Moves to `microseconds` from the start of the track (0 up to below its length; the caller
    // clamps). What was queued is dropped at once and the player goes on from the new place in
    // the state it was in: a playing player plays on there, a paused or new one starts there at
    // its next play. The decoding runs off the interface thread. False when it cannot seek.
    virtual bool seek(std::int64_t microseconds)
    {
        (void)microseconds;
        return false;
    }
};

// Makes players. Creation opens and probes the file, so a missing, unreadable or non-audio
// file fails here rather than later. A part of a file plays exactly its samples, from the first
// one of its start to the one before its end, at the file's own rate; its position and length
// are its own, from 0.
class AudioPlayerFactory {
public:
    enum class Failure { None, CannotOpen, NoSoundOutput };

    virtual ~AudioPlayerFactory() = default;
    // Null on failure, with the reason in *failure when given.
    virtual std::unique_ptr<AudioPlayer> create(const TrackSource& source,
                                                Failure* failure = nullptr) = 0;
    // The track that would play next, so it can be decoded ahead; an empty path for none. The
    // next part of the file that plays now continues its decoding: nothing is opened for it.
    virtual void setNext(const TrackSource& next) { (void)next; }
    // A track that came into the album, which the user may play next: the engine may get ready
    // for it off the interface thread, once the burst of edits it came with is over, so that the
    // first play does not wait for it. Cheap; asked only while wantsPaths().
    virtual void prepareFor(const QString& path) { (void)path; }
    // Whether prepareFor could still get anything ready: false once all it gets ready for is
    // under way, and the tracks that come need not be looked at.
    virtual bool wantsPaths() const { return false; }
    // The volume of the players' own sound streams (not the device's), 0 to 1: every stream
    // plays at it from its start, and a change reaches the streams playing at once.
    virtual void setVolume(double volume) { (void)volume; }
};
