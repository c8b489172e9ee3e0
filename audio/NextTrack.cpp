#include "audio/NextTrack.h"

#include "core/InterfaceThread.h"

NextTrack::NextTrack(GainMode mode)
    : mode_(mode), opener_([this](TrackOpener::Result result) { opened(std::move(result)); }, mode)
{
}

NextTrack::~NextTrack() = default;

void NextTrack::setNext(const TrackSource& next)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    next_ = next;
    update();
}

void NextTrack::playing(const std::shared_ptr<OutputStream>& stream, unsigned segment)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    live_ = stream;
    liveSegment_ = segment;
    // A lookahead for another stream is of no use now; the next path comes with this one.
    if (aheadStream_.lock() != stream)
        forgetAhead();
}

void NextTrack::ended(const std::shared_ptr<OutputStream>& stream, unsigned segment)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!stream || !stream->following(segment, ahead_) || aheadStream_.lock() != stream)
        return;
    held_ = stream;
    heldSegment_ = segment;
    // Nobody claimed it while the end was being handled: silence it.
    mailbox_.postFor(mailbox_.renew(), [this] { letGo(); });
}

std::optional<NextTrack::Claim> NextTrack::claim(const TrackSource& source)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!held_)
        return std::nullopt;
    std::shared_ptr<OutputStream> stream = std::move(held_);
    mailbox_.renew();
    const std::optional<unsigned> segment = stream->following(heldSegment_, source);
    if (!segment || aheadStream_.lock() != stream) {
        forgetAhead();
        return std::nullopt; // and the stream goes with the last reference
    }
    // Taken over: what was ahead is what plays now.
    aheadStream_.reset();
    ahead_ = {};
    opener_.cancel();
    return Claim{std::move(stream), *segment};
}

void NextTrack::letGo()
{
    if (!held_)
        return;
    forgetAhead();
    held_.reset();
}

void NextTrack::forgetAhead(bool another)
{
    opener_.cancel(); // an open under way is stale now
    if (auto stream = aheadStream_.lock()) {
        stream->dropAfter(aheadSegment_);
        // Left expecting when another track is about to be opened for it, so that the output
        // does not take the moment in between for its end.
        stream->expectNext(another);
    }
    aheadStream_.reset();
    ahead_ = {};
}

void NextTrack::update()
{
    const std::shared_ptr<OutputStream> stream = live_.lock();
    if (stream && aheadStream_.lock() == stream && aheadSegment_ == liveSegment_ && ahead_ == next_)
        return;
    const bool another = stream && !next_.path.isEmpty() && !held_;
    forgetAhead(another && aheadStream_.lock() == stream);
    if (held_) {
        // The transport chose otherwise while the held stream waited for its claim.
        held_.reset();
        mailbox_.renew();
        return;
    }
    if (!another)
        return;
    aheadStream_ = stream;
    aheadSegment_ = liveSegment_;
    ahead_ = next_;
    if (std::shared_ptr<FileHandoff> from = stream->continuation(liveSegment_, next_)) {
        OpenedSource part = continueSource(std::move(from), next_, mode_);
        if (part.decoder->setOutputFormat(stream->format()) &&
            stream->append(ahead_, std::move(part))) {
            stream->expectNext(false);
            return;
        }
    }
    // The output holds at the current track's end until this one is queued or given up.
    stream->expectNext(true);
    opener_.open(next_);
}

void NextTrack::opened(TrackOpener::Result result)
{
    const std::shared_ptr<OutputStream> stream = aheadStream_.lock();
    if (!stream)
        return;
    // A track that fails to open here fails again when the transport asks for its player,
    // which says why: nothing is queued for it. Another format is played by a stream of its
    // own, opened at the join.
    OpenedSource opened = result ? result.take() : OpenedSource{};
    Decoder* decoder = opened.decoder.get();
    if (decoder && stream->fits(decoder->sourceFormat()) &&
        decoder->setOutputFormat(stream->format())) {
        stream->append(ahead_, std::move(opened));
    }
    stream->expectNext(false);
}
