#include "audio/OutputStream.h"

#include "core/InterfaceThread.h"

#include <algorithm>

namespace {
// About a second of PCM per track: enough to ride out a slow disk, small beside the rest.
std::size_t queueBytes(const PcmFormat& format)
{
    return static_cast<std::size_t>(format.rate) * static_cast<std::size_t>(format.bytesPerFrame());
}
} // namespace

OutputStream::OutputStream(std::unique_ptr<AudioSink> sink, const PcmFormat& format,
                           TrackSource source, std::unique_ptr<Decoder> first,
                           DecodeThread::Prepare prepare, std::int64_t length,
                           std::shared_ptr<FileHandoff> handoff)
    : format_(format), sink_(std::move(sink))
{
    // The sink's wake is set before the first track starts decoding into its queue.
    auto queue = std::make_shared<PcmQueue>(queueBytes(format_));
    chain_ = std::make_shared<PcmChain>(queue);
    sink_->start(
        chain_, format_,
        [this](unsigned segment) { mailbox_.post([this, segment] { ended(segment); }); },
        [this] { mailbox_.post([this] { interrupted(); }); });
    if (first)
        length = first->lengthMicroseconds();
    tracks_.push_back(
        {0, std::move(source), length, queue, std::move(handoff),
         std::make_unique<DecodeThread>(std::move(first), queue, std::move(prepare))});
}

OutputStream::~OutputStream()
{
    tracks_.clear(); // the decoders first: they may be waking the sink
    sink_.reset();   // then the mailbox: nothing posts to it any more
}

void OutputStream::watch(unsigned segment, Played played, Interrupted interrupted)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    watched_ = segment;
    watcher_ = std::move(played);
    interruptedWatcher_ = watcher_ ? std::move(interrupted) : nullptr;
    if (watcher_ && static_cast<long long>(segment) <= playedThrough_) {
        mailbox_.post([this, segment] { notify(segment); });
    }
}

std::optional<AudioError> OutputStream::failure(unsigned segment) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    for (const Track& track : tracks_) {
        if (track.segment == segment)
            return track.queue->failure();
    }
    return std::nullopt;
}

bool OutputStream::append(const TrackSource& source, OpenedSource opened)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // A quarter of a second waits for the join.
    auto queue = std::make_shared<PcmQueue>(queueBytes(format_), queueBytes(format_) / 4);
    const std::optional<unsigned> segment = chain_->append(queue);
    if (!segment)
        return false;
    const std::int64_t length = opened.decoder->lengthMicroseconds();
    tracks_.push_back({*segment, source, length, queue, std::move(opened.handoff),
                       std::make_unique<DecodeThread>(std::move(opened.decoder), queue)});
    return true;
}

std::shared_ptr<FileHandoff> OutputStream::handoff(unsigned segment) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    for (const Track& track : tracks_) {
        if (track.segment == segment)
            return track.handoff;
    }
    return nullptr;
}

std::shared_ptr<FileHandoff> OutputStream::continuation(unsigned segment,
                                                        const TrackSource& next) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (tracks_.empty() || tracks_.back().segment != segment)
        return nullptr;
    const Track& last = tracks_.back();
    if (!last.handoff || !last.source.continuesInto(next) || !last.handoff->open())
        return nullptr;
    return last.handoff;
}

void OutputStream::dropAfter(unsigned segment)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    sink_->dropAfter(segment);
    tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(),
                                 [&](const Track& track) { return track.segment > segment; }),
                  tracks_.end());
}

std::int64_t OutputStream::lengthMicroseconds(unsigned segment) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    for (const Track& track : tracks_) {
        if (track.segment == segment)
            return track.length;
    }
    return -1;
}

std::optional<unsigned> OutputStream::following(unsigned segment, const TrackSource& source) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    for (const Track& track : tracks_) {
        if (track.segment > segment)
            return track.source == source ? std::optional(track.segment) : std::nullopt;
    }
    return std::nullopt;
}

void OutputStream::ended(unsigned segment)
{
    playedThrough_ = std::max(playedThrough_, static_cast<long long>(segment));
    // Tracks before this one are done with; their queues are empty.
    while (tracks_.size() > 1 && tracks_.front().segment < segment)
        tracks_.pop_front();
    notify(watched_);
}

// The watcher stays: the output plays on after another play, and the segment still ends.
void OutputStream::interrupted()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!watcher_ || static_cast<long long>(watched_) <= playedThrough_ || !interruptedWatcher_)
        return;
    Interrupted call = interruptedWatcher_;
    call(); // last: the watcher may destroy this stream
}

// Last in every path: the watcher may destroy this stream.
void OutputStream::notify(unsigned segment)
{
    if (!watcher_ || segment != watched_ || static_cast<long long>(segment) > playedThrough_)
        return;
    Played played = std::move(watcher_);
    watcher_ = nullptr;
    interruptedWatcher_ = nullptr;
    played();
}
