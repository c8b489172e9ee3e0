/*
 * Turns tracks into players for one kind of output fixed at construction. A request first tries to
 * claim a stream already playing the track, and only then checks for a sound server and opens the
 * file. Every player gets a function that makes its sinks, and shares one next-track object with
 * the factory, which is how a stream passes from one player to the following one.
 */
#include "audio/EnginePlayerFactory.h"

#include "audio/EnginePlayer.h"
#include "audio/GainDecoder.h"
#include "audio/NextTrack.h"
#include "audio/PacedSink.h"
#include "audio/pcm/AudioLog.h"
#include "audio/pcm/Decoder.h"
#include "audio/pulse/PulseConnection.h"
#include "audio/pulse/PulseSink.h"
#include "audio/pulse/PulseVolume.h"
#include "core/InterfaceThread.h"

#include <algorithm>

EnginePlayerFactory::EnginePlayerFactory(Output output, Pace pace, GainMode mode,
                                         std::chrono::milliseconds outputGrace,
                                         std::shared_ptr<PulseConnection> connection)
    : output_(output), pace_(pace), mode_(mode), outputGrace_(outputGrace),
      connection_(std::move(connection)), next_(std::make_shared<NextTrack>(mode))
{
    if (output_ == Output::Pulse) {
        if (!connection_)
            connection_ = std::make_shared<PulseConnection>();
        volume_ = std::make_shared<PulseVolume>(connection_);
    } else if (output_ == Output::Capture)
        capture_ = std::make_shared<CaptureLog>();
}

EnginePlayerFactory::~EnginePlayerFactory()
{
    // Joinable only if a path ever asked for FFmpeg; destroying a thread that is still joinable
    // would end the program.
    if (ffmpegLoader_.joinable())
        ffmpegLoader_.join();
}

bool EnginePlayerFactory::soundOutputAvailable()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Must come first, as the other outputs have no connection to ask.
    if (output_ != Output::Pulse)
        return true;
    if (connection_->state() == PulseConnection::State::Failed) {
        // The server may be back before the connection's next try: try now. A local socket
        // that is still missing fails at once, so this create still reports no output.
        pulse::MainloopLock lock(connection_->mainloop());
        // The lock ends with this block, so the state is asked again below without holding it.
        connection_->retryNow(lock);
    }
    // A server that went a moment ago is waited for, as the players already playing wait.
    return connection_->state() != PulseConnection::State::Failed ||
           connection_->lostWithin(outputGrace_);
}

void EnginePlayerFactory::setNext(const TrackSource& next)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    next_->setNext(next);
}

void EnginePlayerFactory::prepareFor(const QString& path)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // The first path such as "a.flac" sets the flag and "b.MP3" does not; once set, wantsPaths()
    // turns false and later calls return here.
    if (ffmpegWanted_ || path.endsWith(u".mp3", Qt::CaseInsensitive) ||
        path.endsWith(u".mp2", Qt::CaseInsensitive))
        return;
    // After the burst of tracks it came with: a drop's appends keep their core to themselves.
    ffmpegWanted_ = true;
    ffmpegStart_.request();
}

void EnginePlayerFactory::startLoadingFfmpeg()
{
    ffmpegLoader_ = std::thread(prepareFfmpeg);
}

void EnginePlayerFactory::setVolume(double volume)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Null for the capture and null outputs, where the call does nothing.
    if (volume_)
        volume_->set(volume);
}

std::unique_ptr<AudioPlayer> EnginePlayerFactory::create(const TrackSource& source,
                                                         Failure* failure)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const QString& path = source.path;
    if (failure)
        *failure = Failure::None;
    // A claimed track needs neither the output check nor a fresh open, since its stream is already
    // under way.
    if (auto claim = next_->claim(source))
        return std::make_unique<EnginePlayer>(source, std::move(*claim), sinkMaker(), next_, mode_);
    // Checked before opening, so with no server the caller gets NoSoundOutput even if the file is
    // unreadable too.
    if (!soundOutputAvailable()) {
        qCWarning(audioLog, "%s cannot be played: no sound server", qUtf8Printable(path));
        if (failure)
            *failure = Failure::NoSoundOutput;
        return nullptr;
    }
    auto decoder = openSource(source, mode_);
    if (!decoder) {
        qCWarning(audioLog, "%s cannot be played: %s", qUtf8Printable(path),
                  qUtf8Printable(decoder.error().toString()));
        if (failure)
            *failure = Failure::CannotOpen;
        return nullptr;
    }
    return std::make_unique<EnginePlayer>(source, decoder.take(), sinkMaker(), next_, mode_);
}

EnginePlayer::SinkMaker EnginePlayerFactory::sinkMaker() const
{
    EnginePlayer::SinkMaker makeSink;
    const auto pace =
        pace_ == Pace::RealTime ? PacedSink::Pace::RealTime : PacedSink::Pace::AsFastAsPossible;
    switch (output_) {
    case Output::Pulse:
        // The captures are shared pointers held by value, not the factory itself, so a player can
        // still make a sink for a seek or replay after the factory has gone.
        makeSink = [connection = connection_, grace = outputGrace_, volume = volume_] {
            return std::make_unique<PulseSink>(connection, grace, volume);
        };
        break;
    case Output::Capture:
        makeSink = [pace, log = capture_] { return std::make_unique<PacedSink>(pace, log); };
        break;
    case Output::Null:
        // The same paced sink as for capture, with no log to write to.
        makeSink = [pace] { return std::make_unique<PacedSink>(pace, nullptr); };
        break;
    }
    return makeSink;
}
