#include "audio/AudioEngineLoader.h"

#include "audio/EngineModule.h"
#include "core/InterfaceThread.h"
#include "core/ModuleFile.h"

#include <QtGlobal>
#include <dlfcn.h>

AudioEngineLoader::AudioEngineLoader(GainMode gain, QStringList candidates)
    : gain_(gain), candidates_(std::move(candidates))
{
}

AudioEngineLoader::~AudioEngineLoader()
{
    if (loading_.joinable())
        loading_.join();
    // Gone before the engine was made: a factory made and let go at once closes the connection
    // that loading started.
    if (started_ && make_)
        delete make_(PLATTERLY_VERSION, std::exchange(started_, nullptr), gain_);
    // The module stays loaded: its libraries may still have threads or exit handlers running.
}

QStringList AudioEngineLoader::defaultCandidates()
{
    return helperFileCandidates(QStringLiteral(PLATTERLY_ENGINE_FILE));
}

void AudioEngineLoader::startLoading(std::function<void()> loaded)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (state_ != State::Idle)
        return;
    state_ = State::Loading;
    loaded_ = std::move(loaded);
    loading_ = std::thread([this] {
        load();
        mailbox_.post([this] { settle(); });
    });
}

void AudioEngineLoader::whenLoaded(std::function<void()> loaded)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (state_ == State::Loaded || state_ == State::Failed) {
        mailbox_.post(std::move(loaded));
        return;
    }
    if (state_ == State::Idle)
        startLoading(std::move(loaded));
    else
        loaded_ = std::move(loaded);
}

void AudioEngineLoader::load()
{
    const ModuleFile module = openModuleFile(candidates_, PLATTERLY_ENGINE_ENTRY);
    if (!module.handle) {
        error_ = module.error;
        return;
    }
    make_ = reinterpret_cast<EngineMaker>(module.entry);
    // The sound server's connection is set up here rather than on the interface thread.
    if (const auto start =
            reinterpret_cast<EngineStarter>(dlsym(module.handle, PLATTERLY_ENGINE_START)))
        started_ = start(PLATTERLY_VERSION);
}

void AudioEngineLoader::settle()
{
    if (state_ != State::Loading)
        return;
    loading_.join();
    // Made here, not on the loading thread: the engine's objects belong to the interface
    // thread, which their reports are queued to.
    if (make_) {
        engine_.reset(make_(PLATTERLY_VERSION, std::exchange(started_, nullptr), gain_));
        if (!engine_)
            error_ = QStringLiteral("the engine module is not of version " PLATTERLY_VERSION);
    }
    state_ = engine_ ? State::Loaded : State::Failed;
    if (engine_) {
        for (const QString& path : std::exchange(prepared_, {})) {
            if (!engine_->wantsPaths())
                break;
            engine_->prepareFor(path);
        }
        if (!next_.path.isEmpty())
            engine_->setNext(next_);
        if (volume_)
            engine_->setVolume(*volume_);
    } else {
        qWarning("Platterly: the audio engine could not be loaded: %s", qPrintable(error_));
    }
    if (auto loaded = std::move(loaded_))
        loaded();
}

AudioPlayerFactory* AudioEngineLoader::engine()
{
    if (state_ == State::Idle)
        startLoading();
    // A command that came before the engine was in: wait for the rest of the load.
    settle();
    return engine_.get();
}

std::unique_ptr<AudioPlayer> AudioEngineLoader::create(const TrackSource& source, Failure* failure)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (AudioPlayerFactory* factory = engine())
        return factory->create(source, failure);
    if (failure)
        *failure = Failure::NoSoundOutput;
    return nullptr;
}

void AudioEngineLoader::setNext(const TrackSource& next)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    next_ = next;
    if (state_ == State::Loaded)
        engine_->setNext(next);
}

void AudioEngineLoader::setVolume(double volume)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    volume_ = volume;
    if (state_ == State::Loaded)
        engine_->setVolume(volume);
}

void AudioEngineLoader::prepareFor(const QString& path)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (state_ == State::Loaded)
        engine_->prepareFor(path);
    else if (state_ != State::Failed)
        prepared_ << path;
}

bool AudioEngineLoader::wantsPaths() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (state_ == State::Loaded)
        return engine_->wantsPaths();
    return state_ != State::Failed;
}
