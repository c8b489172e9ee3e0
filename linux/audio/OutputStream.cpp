#include "linux/audio/OutputStream.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

namespace {
// About a second of PCM per track: enough to ride out a slow disk, small beside the rest.
std::size_t queueBytes(const PcmFormat& format)
{
    return static_cast<std::size_t>(format.rate) * static_cast<std::size_t>(format.bytesPerFrame());
}
} // namespace

OutputStream::OutputStream(std::unique_ptr<AudioSink> sink, const PcmFormat& format,
                           const QString& path, std::unique_ptr<Decoder> first)
    : format_(format), receiver_(std::make_unique<QObject>()), sink_(std::move(sink))
{
    // The sink's wake is set before the first track starts decoding into its queue.
    auto queue = std::make_shared<PcmQueue>(queueBytes(format_));
    chain_ = std::make_shared<PcmChain>(queue);
    QObject* receiver = receiver_.get();
    sink_->start(chain_, format_, [this, receiver](unsigned segment, bool outputOk) {
        QMetaObject::invokeMethod(
            receiver, [this, segment, outputOk] { ended(segment, outputOk); },
            Qt::QueuedConnection);
    });
    const std::int64_t length = first->lengthMicroseconds();
    tracks_.push_back(
        {0, path, length, queue, std::make_unique<DecodeThread>(std::move(first), queue)});
}

OutputStream::~OutputStream()
{
    tracks_.clear(); // the decoders first: they may be waking the sink
    sink_.reset();
    // The stream may go inside one of its own reports: the receiver goes once that has returned,
    // and nothing still queued to it runs.
    QCoreApplication::removePostedEvents(receiver_.get());
    receiver_.release()->deleteLater();
}

void OutputStream::watch(unsigned segment, Played played)
{
    watched_ = segment;
    watcher_ = std::move(played);
    if (watcher_ && (lost_ || static_cast<long long>(segment) <= playedThrough_)) {
        QMetaObject::invokeMethod(
            receiver_.get(), [this, segment] { notify(segment); }, Qt::QueuedConnection);
    }
}

bool OutputStream::succeeded(unsigned segment) const
{
    for (const Track& track : tracks_) {
        if (track.segment == segment)
            return track.queue->succeeded();
    }
    return true;
}

bool OutputStream::append(const QString& path, std::unique_ptr<Decoder> decoder)
{
    auto queue = std::make_shared<PcmQueue>(queueBytes(format_));
    const std::optional<unsigned> segment = chain_->append(queue);
    if (!segment)
        return false;
    const std::int64_t length = decoder->lengthMicroseconds();
    tracks_.push_back({*segment, path, length, queue,
                       std::make_unique<DecodeThread>(std::move(decoder), queue)});
    return true;
}

void OutputStream::dropAfter(unsigned segment)
{
    sink_->dropAfter(segment);
    tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(),
                                 [&](const Track& track) { return track.segment > segment; }),
                  tracks_.end());
}

std::int64_t OutputStream::lengthMicroseconds(unsigned segment) const
{
    for (const Track& track : tracks_) {
        if (track.segment == segment)
            return track.length;
    }
    return -1;
}

std::optional<unsigned> OutputStream::following(unsigned segment, const QString& path) const
{
    for (const Track& track : tracks_) {
        if (track.segment > segment)
            return track.path == path && !lost_ ? std::optional(track.segment) : std::nullopt;
    }
    return std::nullopt;
}

void OutputStream::ended(unsigned segment, bool outputOk)
{
    if (!outputOk) {
        lost_ = true;
    } else {
        playedThrough_ = std::max(playedThrough_, static_cast<long long>(segment));
        // Tracks before this one are done with; their queues are empty.
        while (tracks_.size() > 1 && tracks_.front().segment < segment)
            tracks_.pop_front();
    }
    notify(watched_);
}

// Last in every path: the watcher may destroy this stream.
void OutputStream::notify(unsigned segment)
{
    if (!watcher_ || segment != watched_)
        return;
    if (!lost_ && static_cast<long long>(segment) > playedThrough_)
        return;
    Played played = std::move(watcher_);
    watcher_ = nullptr;
    played(!lost_);
}
