#pragma once

#include "audio/NextTrack.h"
#include "audio/OutputStream.h"
#include "audio/pcm/AudioSink.h"
#include "audio/pcm/Decoder.h"
#include "playback/AudioPlayer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A track (a file, or a part of one) played through one output stream. A playthrough is the track's
// segment of a stream: prepare makes a stream of its own (paused, so decoding and the output's
// buffer fill ahead), or the player takes over a stream that is already playing its track behind
// the one before (a gapless join); play and pause only switch the output, stop lets the stream go.
//
// Interface thread only. The end of the player's segment reaches it on the interface thread, so
// the delegate hears it there, once; a player that is stopped or destroyed first never reports.
// After its report a player is spent: play() gives false. After stop() play starts afresh.
// When the output stays away too long while it plays, the player pauses where the listener
// stopped hearing and tells the delegate; play() goes on from there.
class EnginePlayer final : public AudioPlayer {
public:
    using SinkMaker = std::function<std::unique_ptr<AudioSink>()>;

    // The decoder is opened with the gain of `mode`, which a replay after stop() opens with too.
    EnginePlayer(TrackSource source, OpenedSource opened, SinkMaker makeSink,
                 std::shared_ptr<NextTrack> next, GainMode mode = GainMode::Album);
    // Takes over the claimed stream, which already plays this track.
    EnginePlayer(TrackSource source, NextTrack::Claim claim, SinkMaker makeSink,
                 std::shared_ptr<NextTrack> next, GainMode mode = GainMode::Album);
    ~EnginePlayer() override;

    void setDelegate(AudioPlayerDelegate* delegate) override { delegate_ = delegate; }
    bool prepareToPlay() override;
    bool play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override { return playing_; }
    const TrackSource& source() const override { return source_; }
    std::int64_t lengthMicroseconds() const override { return length_; }
    std::int64_t positionMicroseconds() const override;
    // A new stream from the new place, decoded from there on its own thread; the old one goes
    // silent at once with all it held, and the next track is queued behind the new one.
    bool seek(std::int64_t microseconds) override;

    // When the current playthrough's output first handed PCM over.
    std::optional<std::chrono::steady_clock::time_point> firstSampleHandedOver() const;

private:
    bool startPlaythrough();
    // Moves a decoder to startAt_ on its decoding thread.
    DecodeThread::Prepare startThere() const;
    void attach(std::shared_ptr<OutputStream> stream, unsigned segment);
    void endPlaythrough();
    void segmentPlayed();
    void outputInterrupted();

    const TrackSource source_;
    const SinkMaker makeSink_;
    const std::shared_ptr<NextTrack> next_;
    const GainMode mode_;
    OpenedSource opened_;                   // waiting for a playthrough
    std::optional<FileHandoff::File> file_; // a part's file, for the handoff of a seek
    std::shared_ptr<OutputStream> stream_;
    unsigned segment_ = 0;
    std::int64_t length_ = -1;
    std::int64_t startAt_ = 0; // microseconds: where the playthrough started in the track
    AudioPlayerDelegate* delegate_ = nullptr; // not owned
    bool playing_ = false;
    bool reported_ = false;
};
