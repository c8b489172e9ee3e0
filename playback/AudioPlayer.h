#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class AudioPlayer;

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
    // From the start of the file for a new player, from where it paused for a paused one.
    virtual bool play() = 0;
    // Keeps the position; output falls silent at once.
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // The path the player was created for, exactly as given.
    virtual QString path() const = 0;
    // The track's length in microseconds; -1 when the file does not tell.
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
// file fails here rather than later.
class AudioPlayerFactory {
public:
    enum class Failure { None, CannotOpen, NoSoundOutput };

    virtual ~AudioPlayerFactory() = default;
    // Null on failure, with the reason in *failure when given.
    virtual std::unique_ptr<AudioPlayer> create(const QString& path,
                                                Failure* failure = nullptr) = 0;
    // The track that would play next, so it can be opened and decoded ahead; empty for none.
    virtual void setNextPath(const QString& path) { (void)path; }
    // Tracks that came into the album, which the user may play next: the engine may get ready
    // for them off the interface thread, so that the first play does not wait for it. Called
    // once per burst of edits with the paths that came in; cheap per path.
    virtual void prepareFor(const QStringList& paths) { (void)paths; }
    // The volume of the players' own sound streams (not the device's), 0 to 1: every stream
    // plays at it from its start, and a change reaches the streams playing at once.
    virtual void setVolume(double volume) { (void)volume; }
};
