#pragma once

#include "audio/CaptureLog.h"
#include "audio/pcm/ReplayGain.h"
#include "core/OncePerTurn.h"
#include "playback/AudioPlayer.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class AudioSink;
class NextTrack;
class PulseConnection;
class PulseVolume;

// Makes players that decode (audio/pcm/Decoder.h) and play through one kind of output, chosen
// when the factory is made: the sound server (the application's), a capture that keeps the exact
// PCM (tests), or nothing (a null output that still keeps time).
//
// The sound server connection starts when the factory is made and never blocks anything:
// create() fails with NoSoundOutput while there is no server (after trying once more at once),
// unless the server went less than the output's grace period ago. A player made while the
// connection is being set up, or while the server is away for that moment, plays once it is
// ready. A server that goes away while a player plays is waited for (PulseSink): the player
// plays on where it was when the server is back within the grace period, and reports the lost
// output otherwise.
//
// Interface thread only; players report on the thread that created them.
class EnginePlayerFactory final : public AudioPlayerFactory {
public:
    enum class Output { Pulse, Capture, Null };
    // How the capture and null outputs take PCM: at a real device's pace, or as fast as it is
    // decoded (tests that only look at the samples).
    enum class Pace { RealTime, AsFastAsPossible };

    // Every track plays with the loudness gain that `mode` chooses from its tags.
    // `outputGrace`: how long the sound server may stay away while a player plays (tests
    // shorten it). `connection`: one already started (on the module's loading thread); the
    // sound server output starts its own otherwise.
    explicit EnginePlayerFactory(Output output = Output::Pulse, Pace pace = Pace::RealTime,
                                 GainMode mode = GainMode::Album,
                                 std::chrono::milliseconds outputGrace = std::chrono::seconds(30),
                                 std::shared_ptr<PulseConnection> connection = nullptr);
    ~EnginePlayerFactory() override;
    EnginePlayerFactory(const EnginePlayerFactory&) = delete;
    EnginePlayerFactory& operator=(const EnginePlayerFactory&) = delete;

    // A player for the track that the stream under way already plays behind the one that just
    // ended takes that stream over; any other path lets it go and opens the file afresh.
    std::unique_ptr<AudioPlayer> create(const TrackSource& source,
                                        Failure* failure = nullptr) override;
    // Opens the track off the interface thread and queues it behind the one playing when it
    // plays in the same output format, so that it follows without a gap; the next part of the
    // file playing now is queued at once and opens nothing (audio/NextTrack.h).
    void setNext(const TrackSource& next) override;
    // Loads FFmpeg on a thread of its own, on the next turn of the event loop, when a path is
    // not MPEG audio by its name. The factory waits for that thread when it goes.
    void prepareFor(const QString& path) override;
    bool wantsPaths() const override { return !ffmpegWanted_; }
    // The sound server's streams only: the capture and null outputs keep every sample as it is.
    void setVolume(double volume) override;

    // What the capture output played; null for the other outputs.
    std::shared_ptr<CaptureLog> capture() const { return capture_; }

private:
    bool soundOutputAvailable();
    void startLoadingFfmpeg();
    std::function<std::unique_ptr<AudioSink>()> sinkMaker() const;

    const Output output_;
    const Pace pace_;
    const GainMode mode_;
    const std::chrono::milliseconds outputGrace_;
    std::shared_ptr<PulseConnection> connection_;
    std::shared_ptr<PulseVolume> volume_; // with the connection
    std::shared_ptr<CaptureLog> capture_;
    std::shared_ptr<NextTrack> next_; // shared with the players
    // Loads FFmpeg, once; joined when the factory goes (FFmpeg may not unload under it).
    std::thread ffmpegLoader_;
    bool ffmpegWanted_ = false;
    OncePerTurn ffmpegStart_{[this] { startLoadingFfmpeg(); }};
};
