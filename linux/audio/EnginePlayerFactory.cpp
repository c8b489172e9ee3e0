/*
 * Makes players for one kind of output, chosen at construction. create first asks next_ for a
 * decoder already claimed for the path, and otherwise checks the output and opens the file itself.
 * Each player receives a sink maker rather than a sink, so it can build a new one whenever it
 * starts again.
 */
#include "linux/audio/EnginePlayerFactory.h"

#include "linux/audio/Decoder.h"
#include "linux/audio/EnginePlayer.h"
#include "linux/audio/NextTrack.h"
#include "linux/audio/PacedSink.h"
#include "linux/audio/PulseConnection.h"
#include "linux/audio/PulseSink.h"

#include <QFileInfo>
#include <algorithm>
#include <thread>

EnginePlayerFactory::EnginePlayerFactory(Output output, Pace pace)
    : output_(output), pace_(pace), next_(std::make_shared<NextTrack>())
{
    // Only the object this output needs is made; the other pointer stays null.
    if (output_ == Output::Pulse)
        connection_ = std::make_shared<PulseConnection>();
    else if (output_ == Output::Capture)
        capture_ = std::make_shared<CaptureLog>();
}

EnginePlayerFactory::~EnginePlayerFactory() = default;

bool EnginePlayerFactory::soundOutputAvailable()
{
    if (output_ != Output::Pulse)
        return true;
    // Only Failed counts as no output, so a connection still being set up passes. Sinks and makers
    // from earlier share the old connection and are not affected by the replacement.
    if (connection_->state() == PulseConnection::State::Failed) {
        // The server may be back (restarted, or started late): try afresh. A local socket that
        // is still missing fails at once, so this create still reports no output.
        connection_ = std::make_shared<PulseConnection>();
    }
    return connection_->state() != PulseConnection::State::Failed;
}

void EnginePlayerFactory::setNextPath(const QString& path)
{
    next_->setPath(path);
}

void EnginePlayerFactory::prepareFor(const QStringList& paths)
{
    // The suffix is compared in lower case, so "A.MP3" does not ask for FFmpeg; a single "b.flac"
    // in the list does.
    const bool needsFfmpeg = std::any_of(paths.begin(), paths.end(), [](const QString& path) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        return suffix != QStringLiteral("mp3") && suffix != QStringLiteral("mp2");
    });
    if (needsFfmpeg && !ffmpegPrepared_) {
        // Set before the thread starts, so a factory starts the preparation at most once.
        ffmpegPrepared_ = true;
        std::thread(prepareFfmpeg).detach();
    }
}

std::unique_ptr<AudioPlayer> EnginePlayerFactory::create(const QString& path, Failure* failure)
{
    if (failure)
        *failure = Failure::None;
    if (auto claim = next_->claim(path))
        return std::make_unique<EnginePlayer>(path, std::move(*claim), sinkMaker(), next_);
    // Checked before the file is opened, so when both would fail the caller hears NoSoundOutput.
    if (!soundOutputAvailable()) {
        if (failure)
            *failure = Failure::NoSoundOutput;
        return nullptr;
    }
    auto decoder = Decoder::open(path);
    if (!decoder) {
        if (failure)
            *failure = Failure::CannotOpen;
        return nullptr;
    }
    return std::make_unique<EnginePlayer>(path, decoder.take(), sinkMaker(), next_);
}

EnginePlayer::SinkMaker EnginePlayerFactory::sinkMaker() const
{
    EnginePlayer::SinkMaker makeSink;
    const auto pace =
        pace_ == Pace::RealTime ? PacedSink::Pace::RealTime : PacedSink::Pace::AsFastAsPossible;
    switch (output_) {
    case Output::Pulse:
        // The maker holds its own share of the connection, so it stays usable after the factory
        // has replaced its own or is gone.
        makeSink = [connection = connection_] { return std::make_unique<PulseSink>(connection); };
        break;
    case Output::Capture:
        makeSink = [pace, log = capture_] { return std::make_unique<PacedSink>(pace, log); };
        break;
    case Output::Null:
        // Without a log the sink takes the PCM at the same pace and records nothing.
        makeSink = [pace] { return std::make_unique<PacedSink>(pace, nullptr); };
        break;
    }
    return makeSink;
}
