/*
 * Plays one file by joining a decoder, a bounded queue and a sink, and tells the delegate when the
 * output ends. startPlaythrough builds the parts and endPlaythrough takes them down, for stop,
 * destruction and a finished track alike. The sink reports from its own thread, so the report is
 * posted through receiver_ and carries the playthrough's number, by which outputFinished
 * recognises a late one.
 */
#include "linux/audio/EnginePlayer.h"

#include <QMetaObject>

EnginePlayer::EnginePlayer(QString path, std::unique_ptr<Decoder> decoder, SinkMaker makeSink)
    : path_(std::move(path)), makeSink_(std::move(makeSink)),
      receiver_(std::make_unique<QObject>()), decoder_(std::move(decoder))
{
}

EnginePlayer::~EnginePlayer()
{
    endPlaythrough();
}

bool EnginePlayer::prepareToPlay()
{
    if (reported_)
        return false;
    // An existing sink means the playthrough is already built, so preparing twice does no harm.
    return sink_ || startPlaythrough();
}

bool EnginePlayer::play()
{
    if (!prepareToPlay())
        return false;
    playing_ = true;
    sink_->setPlaying(true);
    return true;
}

void EnginePlayer::pause()
{
    playing_ = false;
    if (sink_)
        sink_->setPlaying(false);
}

void EnginePlayer::stop()
{
    playing_ = false;
    endPlaythrough();
}

std::optional<std::chrono::steady_clock::time_point> EnginePlayer::firstSampleHandedOver() const
{
    return sink_ ? sink_->firstWrite() : std::nullopt;
}

bool EnginePlayer::startPlaythrough()
{
    // Each playthrough moves the decoder into its thread, so only the first can use the one given
    // to the constructor.
    if (!decoder_) {
        // Stopped before: start again from the top of the file.
        auto reopened = Decoder::open(path_);
        if (!reopened)
            return false;
        decoder_ = reopened.take();
    }
    auto sink = makeSink_();
    if (!sink)
        return false;
    const PcmFormat format = sink->accept(decoder_->sourceFormat());
    // The result is an optional error, so a value here means failure.
    if (decoder_->setOutputFormat(format))
        return false;
    // About a second of PCM: enough to ride out a slow disk, small beside the rest.
    auto queue = std::make_shared<PcmQueue>(static_cast<std::size_t>(format.rate) *
                                            static_cast<std::size_t>(format.bytesPerFrame()));
    const unsigned playthrough = ++playthrough_;
    QObject* receiver = receiver_.get();
    // Started before the decoding thread exists, so the sink can set its wake on the queue before
    // any PCM arrives.
    sink->start(queue, format, [this, receiver, playthrough](bool outputOk) {
        QMetaObject::invokeMethod(
            receiver, [this, playthrough, outputOk] { outputFinished(playthrough, outputOk); },
            Qt::QueuedConnection);
    });
    sink_ = std::move(sink);
    queue_ = std::move(queue);
    decoding_ = std::make_unique<DecodeThread>(std::move(decoder_), queue_);
    return true;
}

void EnginePlayer::endPlaythrough()
{
    // A report from playthrough 1 finds the number at 2 and is dropped; the next start uses 3.
    ++playthrough_;    // a report already queued is stale now
    decoding_.reset(); // first: it may be waking the sink
    sink_.reset();
    queue_.reset();
}

void EnginePlayer::outputFinished(unsigned playthrough, bool outputOk)
{
    if (playthrough != playthrough_ || reported_)
        return;
    reported_ = true;
    playing_ = false;
    // Read before endPlaythrough, which lets go of the queue.
    const bool successfully = outputOk && queue_ && queue_->succeeded();
    endPlaythrough();
    // Last: the delegate may destroy this player.
    if (AudioPlayerDelegate* delegate = delegate_)
        delegate->audioPlayerDidFinishPlaying(*this, successfully);
}
