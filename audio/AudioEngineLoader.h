#pragma once

#include "audio/EngineModule.h"
#include "core/Mailbox.h"
#include "playback/AudioPlayer.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// The audio engine (the decoders and the sound server client) is a module of its own, loaded on
// a thread of its own while the window is built: loading it costs about as much as the rest of
// the launch. Until it is in, a player request waits for it; only a command given in the first
// instant after launch ever does.
//
// Interface thread only, apart from the loading thread it runs itself.
class AudioEngineLoader final : public AudioPlayerFactory {
public:
    // Module files to try in order; the first that loads is the engine, which applies the
    // gains that `gain` chooses.
    explicit AudioEngineLoader(GainMode gain, QStringList candidates = defaultCandidates());
    ~AudioEngineLoader() override;
    AudioEngineLoader(const AudioEngineLoader&) = delete;
    AudioEngineLoader& operator=(const AudioEngineLoader&) = delete;

    // Where an installed player or an update bundle keeps the engine, and next to the
    // executable (the build tree).
    static QStringList defaultCandidates();

    // Starts loading, once; `loaded` then runs on the interface thread when the engine is in
    // (or could not be loaded).
    void startLoading(std::function<void()> loaded = {});
    // `loaded` runs on the interface thread, from the event loop, once the engine is in (or
    // could not be loaded), loading it if nothing has yet.
    void whenLoaded(std::function<void()> loaded);
    bool isLoaded() const { return state_ == State::Loaded; }

    // No engine means no sound output: create() fails with NoSoundOutput.
    std::unique_ptr<AudioPlayer> create(const TrackSource& source,
                                        Failure* failure = nullptr) override;
    void setNext(const TrackSource& next) override;
    // Kept until the engine is in, then passed on.
    void prepareFor(const QString& path) override;
    bool wantsPaths() const override;
    void setVolume(double volume) override;

private:
    enum class State { Idle, Loading, Loaded, Failed };
    void load();   // on the loading thread
    void settle(); // on the interface thread: joins the loading thread and takes its result
    AudioPlayerFactory* engine();

    const GainMode gain_;
    const QStringList candidates_;
    State state_ = State::Idle;
    std::thread loading_;
    Mailbox mailbox_; // "loaded", to the interface thread
    std::function<void()> loaded_;
    // Written by the loading thread before it ends, read after the join.
    EngineMaker make_ = nullptr;
    void* started_ = nullptr; // the engine's start, for make_ to take over
    QString error_;
    std::unique_ptr<AudioPlayerFactory> engine_;
    TrackSource next_;
    QStringList prepared_;
    std::optional<double> volume_; // set before the engine was in
};
