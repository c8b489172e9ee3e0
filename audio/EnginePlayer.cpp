/*
 * Plays one track as a segment of an output stream that the player either builds from a decoder
 * and a sink or takes over while it is already playing. Both ways meet in attach(), which
 * registers the player's callbacks and tells the shared next-track object what is playing.
 * Stopping and seeking let the stream go, while a finished segment hands it on before the delegate
 * hears. The position is startAt_ plus the frames played since.
 */
#include "audio/EnginePlayer.h"

#include "audio/GainDecoder.h"
#include "audio/pcm/AudioLog.h"
#include "core/InterfaceThread.h"

EnginePlayer::EnginePlayer(TrackSource source, OpenedSource opened, SinkMaker makeSink,
                           std::shared_ptr<NextTrack> next, GainMode mode)
    : source_(std::move(source)), makeSink_(std::move(makeSink)), next_(std::move(next)),
      mode_(mode), opened_(std::move(opened)), length_(opened_.decoder->lengthMicroseconds())
{
}

// opened_ stays empty here, so a play after stop() has to open the source again.
EnginePlayer::EnginePlayer(TrackSource source, NextTrack::Claim claim, SinkMaker makeSink,
                           std::shared_ptr<NextTrack> next, GainMode mode)
    : source_(std::move(source)), makeSink_(std::move(makeSink)), next_(std::move(next)),
      mode_(mode), length_(claim.stream->lengthMicroseconds(claim.segment))
{
    // Read before the stream is moved into attach() below; a later seek needs the file to build
    // its own handoff.
    if (const std::shared_ptr<FileHandoff> handoff = claim.stream->handoff(claim.segment))
        file_ = handoff->file();
    attach(std::move(claim.stream), claim.segment);
}

EnginePlayer::~EnginePlayer()
{
    endPlaythrough();
}

bool EnginePlayer::prepareToPlay()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Refusing here also covers play(), which comes through this method, so a player that has
    // reported cannot start again.
    if (reported_)
        return false;
    return stream_ || startPlaythrough();
}

bool EnginePlayer::play()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!prepareToPlay())
        return false;
    playing_ = true;
    stream_->setPlaying(true);
    return true;
}

void EnginePlayer::pause()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    playing_ = false;
    if (stream_)
        stream_->setPlaying(false);
}

void EnginePlayer::stop()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    playing_ = false;
    startAt_ = 0;
    endPlaythrough();
}

std::int64_t EnginePlayer::positionMicroseconds() const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (reported_)
        return length_;
    if (!stream_)
        return startAt_;
    const std::int64_t frames = stream_->playedFrames(segment_);
    // A negative count is passed on as -1 instead of being added to the start.
    if (frames < 0)
        return -1;
    // With a start of 60,000,000 and 22,050 frames at 44,100 Hz, this gives 60,500,000
    // microseconds.
    return startAt_ + frames * 1'000'000 / stream_->format().rate;
}

bool EnginePlayer::seek(std::int64_t microseconds)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (reported_ || microseconds < 0)
        return false;
    // Stored before the check for a stream, so a seek on a stopped or not yet prepared player
    // takes effect at its next start.
    startAt_ = microseconds;
    if (!stream_)
        return true; // the playthrough starts there
    // Copied while the old stream still exists. The reopened decoder is set to this same format,
    // so the new stream is built without asking the sink to choose one.
    const PcmFormat format = stream_->format();
    endPlaythrough();
    auto sink = makeSink_();
    if (!sink)
        return false;
    // Opened again on the decoding thread: the decoder of the old stream is busy on its own. A
    // part hands its file on to the next part through a handoff made here, so that the next
    // part can be queued before the open is done.
    std::shared_ptr<FileHandoff> handoff;
    if (file_)
        handoff = std::make_shared<FileHandoff>(*file_);
    const GainMode mode = mode_;
    // Runs on the decoding thread, so it holds copies of what it needs and never touches the
    // player, which may change startAt_ meanwhile.
    DecodeThread::Prepare open = [source = source_, mode, format, handoff, there = startThere()](
                                     std::unique_ptr<Decoder>& decoder) -> AudioStatus {
        AudioStatus prepared = [&]() -> AudioStatus {
            auto opened = openSource(source, mode, handoff);
            if (!opened)
                return opened.error();
            decoder = opened.take().decoder;
            if (AudioStatus set = decoder->setOutputFormat(format); !set)
                return set;
            return there ? there(decoder) : AudioStatus();
        }();
        // The next part may be queued on the handoff already: it is not to wait for this one.
        if (!prepared && handoff)
            handoff->abandon();
        return prepared;
    };
    // No decoder exists yet to ask for a length, so the known one is passed along with the opening
    // step.
    attach(std::make_shared<OutputStream>(std::move(sink), format, source_, nullptr,
                                          std::move(open), length_, std::move(handoff)),
           0);
    if (playing_)
        stream_->setPlaying(true);
    // Comes after attach(), which has by then told the next-track object about the new stream to
    // queue behind.
    if (next_)
        next_->requeue();
    return true;
}

DecodeThread::Prepare EnginePlayer::startThere() const
{
    if (startAt_ <= 0)
        return {};
    return [at = startAt_](std::unique_ptr<Decoder>& decoder) -> AudioStatus {
        const std::int64_t rate = decoder->sourceFormat().rate;
        // Adding half a million rounds to the nearest frame: 1,000,015 microseconds at 44,100 Hz
        // is 44,100.66 frames and seeks to 44,101, where plain division would give 44,100.
        return decoder->seek((at * rate + 500'000) / 1'000'000);
    };
}

std::optional<std::chrono::steady_clock::time_point> EnginePlayer::firstSampleHandedOver() const
{
    return stream_ ? stream_->sink().firstWrite() : std::nullopt;
}

bool EnginePlayer::startPlaythrough()
{
    if (!opened_.decoder) {
        // Stopped before: start again from the top of the track.
        auto reopened = openSource(source_, mode_);
        if (!reopened) {
            qCWarning(audioLog, "%s cannot be played: %s", qUtf8Printable(source_.path),
                      qUtf8Printable(reopened.error().toString()));
            return false;
        }
        opened_ = reopened.take();
    }
    // If no sink can be made, or the format is refused below, the opened source stays in opened_
    // for the next attempt.
    auto sink = makeSink_();
    if (!sink)
        return false;
    // The sink chooses the output format from the source's, and the decoder is then set to deliver
    // it.
    const PcmFormat format = sink->accept(opened_.decoder->sourceFormat());
    if (const AudioStatus set = opened_.decoder->setOutputFormat(format); !set) {
        qCWarning(audioLog, "%s cannot be played: %s", qUtf8Printable(source_.path),
                  qUtf8Printable(set.error().toString()));
        return false;
    }
    if (opened_.handoff)
        file_ = opened_.handoff->file();
    // Leaves opened_ without a decoder, which is how the next start knows it must reopen the file.
    std::unique_ptr<Decoder> decoder = std::move(opened_.decoder);
    attach(std::make_shared<OutputStream>(std::move(sink), format, source_, std::move(decoder),
                                          startThere(), -1, std::move(opened_.handoff)),
           0);
    return true;
}

void EnginePlayer::attach(std::shared_ptr<OutputStream> stream, unsigned segment)
{
    stream_ = std::move(stream);
    segment_ = segment;
    stream_->watch(
        segment_, [this] { segmentPlayed(); }, [this] { outputInterrupted(); });
    if (next_)
        next_->playing(stream_, segment_);
}

void EnginePlayer::endPlaythrough()
{
    if (!stream_)
        return;
    // The callbacks hold a bare pointer to this player, and the destructor comes through here too,
    // so they are withdrawn before the stream is let go.
    stream_->watch(segment_, nullptr);
    stream_.reset(); // silent at once, with whatever was queued behind this track
}

void EnginePlayer::segmentPlayed()
{
    if (reported_ || !stream_)
        return;
    // Set before the delegate is called, so a play() from inside its callback is refused.
    reported_ = true;
    playing_ = false;
    const std::optional<AudioError> failure = stream_->failure(segment_);
    const bool successfully = !failure;
    if (failure)
        qCWarning(audioLog, "%s stopped: %s", qUtf8Printable(source_.path),
                  qUtf8Printable(failure->toString()));
    // The stream plays on into the next track, if one is queued, until that track's player
    // takes it over or nobody does.
    std::shared_ptr<OutputStream> stream = std::move(stream_);
    // Told before the delegate is, since the delegate may ask the factory for the next player,
    // which tries to claim a stream from this same object.
    if (next_)
        next_->ended(stream, segment_);
    stream.reset();
    // Last: the delegate may destroy this player.
    if (AudioPlayerDelegate* delegate = delegate_)
        delegate->audioPlayerDidFinishPlaying(*this, successfully);
}

void EnginePlayer::outputInterrupted()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (reported_ || !playing_)
        return;
    qCWarning(audioLog, "%s paused: the sound output stayed away", qUtf8Printable(source_.path));
    // The stream and reported_ are left alone, so play() switches the same stream on again.
    playing_ = false; // the output paused itself
    if (AudioPlayerDelegate* delegate = delegate_)
        delegate->audioPlayerLostOutput(*this);
}
