#include "audio/NextTrack.h"

#include "core/InterfaceThread.h"

NextTrack::NextTrack(GainMode mode)
    : opener_([this](TrackOpener::Result result) { opened(std::move(result)); }, mode)
{
}

NextTrack::~NextTrack() = default;

void NextTrack::setPath(const QString& path)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    path_ = path;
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
    if (!stream || !stream->following(segment, aheadPath_) || aheadStream_.lock() != stream)
        return;
    held_ = stream;
    heldSegment_ = segment;
    // Nobody claimed it while the end was being handled: silence it.
    mailbox_.postFor(mailbox_.renew(), [this] { letGo(); });
}

std::optional<NextTrack::Claim> NextTrack::claim(const QString& path)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!held_)
        return std::nullopt;
    std::shared_ptr<OutputStream> stream = std::move(held_);
    mailbox_.renew();
    const std::optional<unsigned> segment = stream->following(heldSegment_, path);
    if (!segment || aheadStream_.lock() != stream) {
        forgetAhead();
        return std::nullopt; // and the stream goes with the last reference
    }
    // Taken over: what was ahead is what plays now.
    aheadStream_.reset();
    aheadPath_.clear();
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
    aheadPath_.clear();
}

void NextTrack::update()
{
    const std::shared_ptr<OutputStream> stream = live_.lock();
    if (stream && aheadStream_.lock() == stream && aheadSegment_ == liveSegment_ &&
        aheadPath_ == path_)
        return;
    const bool another = stream && !path_.isEmpty() && !held_;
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
    aheadPath_ = path_;
    // The output holds at the current track's end until this one is queued or given up.
    stream->expectNext(true);
    opener_.open(path_);
}

void NextTrack::opened(TrackOpener::Result result)
{
    const std::shared_ptr<OutputStream> stream = aheadStream_.lock();
    if (!stream)
        return;
    // A track that fails to open here fails again when the transport asks for its player,
    // which says why: nothing is queued for it. Another format is played by a stream of its
    // own, opened at the join.
    std::unique_ptr<Decoder> decoder = result ? result.take() : nullptr;
    if (decoder && stream->fits(decoder->sourceFormat()) &&
        decoder->setOutputFormat(stream->format())) {
        stream->append(aheadPath_, std::move(decoder));
    }
    stream->expectNext(false);
}
