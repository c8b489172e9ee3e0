/*
 * Plays a stretch of a file and passes the running decoder on to the stretch that follows, so that
 * adjoining parts need no new open or seek. A part made by continueSource() has only a FileHandoff
 * until its first next() or seek() waits there for the baton: decoder, position and any PCM
 * decoded past the boundary. A part gives the baton at its end, or abandons the handoff when it
 * fails or is destroyed early; the follower then opens the file itself. Gain is applied outside
 * the range, so the PCM handed on is unscaled.
 */
#include "audio/RangeDecoder.h"

#include "audio/GainDecoder.h"

#include <algorithm>
#include <cstring>

void FileHandoff::give(Baton baton)
{
    {
        std::lock_guard lock(mutex_);
        baton_ = std::make_unique<Baton>(std::move(baton));
    }
    changed_.notify_all();
}

void FileHandoff::abandon()
{
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

// The flag is the caller's, but it is set under mutex_ because take() tests it there: without the
// lock it could change between the test and the sleep, and the wake would be missed.
void FileHandoff::interrupt(bool& interrupted)
{
    {
        std::lock_guard lock(mutex_);
        interrupted = true;
    }
    changed_.notify_all();
}

// An interrupt wins even over a waiting baton, which then stays in place, and a baton wins over an
// abandoned handoff. Once the baton is taken, another call returns empty at once instead of
// waiting.
FileHandoff::Taken FileHandoff::take(const bool& interrupted)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return interrupted || abandoned_ || taken_ || baton_; });
    if (interrupted || !baton_)
        return {nullptr, interrupted};
    taken_ = true;
    return {std::move(baton_), false};
}

// A baton given but not yet taken still counts as open, so a follower can be queued after the part
// before has finished decoding.
bool FileHandoff::open() const
{
    std::lock_guard lock(mutex_);
    return !abandoned_ && !taken_;
}

namespace {
FileHandoff::File fileOf(const Decoder& decoder)
{
    return {decoder.sourceFormat(), decoder.lengthMicroseconds(), decoder.replayGain()};
}
} // namespace

// to_ reads the decoder before file_ takes it, which relies on to_ being declared ahead of file_:
// members are initialised in declaration order.
RangeDecoder::RangeDecoder(std::unique_ptr<Decoder> file, std::int64_t first, std::int64_t end,
                           std::shared_ptr<FileHandoff> to)
    : to_(to ? std::move(to) : std::make_shared<FileHandoff>(fileOf(*file))),
      file_(std::move(file)), first_(first), end_(end)
{
}

RangeDecoder::RangeDecoder(std::shared_ptr<FileHandoff> from, std::int64_t first, std::int64_t end,
                           Reopen reopen)
    : from_(std::move(from)), reopen_(std::move(reopen)),
      to_(std::make_shared<FileHandoff>(from_->file())), first_(first), end_(end)
{
}

RangeDecoder::~RangeDecoder()
{
    // A part that did not reach its end has nothing to hand on.
    if (!ended_)
        to_->abandon();
}

std::int64_t RangeDecoder::lengthMicroseconds() const
{
    const std::int64_t rate = to_->file().source.rate;
    if (rate <= 0)
        return -1;
    // Both edges are rounded on the file's time line and then subtracted, so the lengths of
    // adjoining parts add up without drift. At 44100 Hz, frames 0 to 588 give 13333 and 588 to
    // 1176 give 26667 - 13333 = 13334, together 26667.
    const std::int64_t firstMicroseconds = (first_ * 1'000'000 + rate / 2) / rate;
    if (end_ >= 0)
        return (end_ * 1'000'000 + rate / 2) / rate - firstMicroseconds;
    const std::int64_t file = to_->file().lengthMicroseconds;
    return file < 0 ? -1 : std::max<std::int64_t>(file - firstMicroseconds, 0);
}

AudioStatus RangeDecoder::setOutputFormat(const PcmFormat& format)
{
    output_ = format;
    // A part that takes over has its file's decoder set up already, by the first part.
    if (!file_)
        return {};
    if (AudioStatus set = file_->setOutputFormat(format); !set)
        return fail(set.error());
    return {};
}

void RangeDecoder::interrupt()
{
    if (from_)
        from_->interrupt(interrupted_);
}

AudioStatus RangeDecoder::fail(AudioError error)
{
    error_ = std::move(error);
    // The parts queued behind this one are not to wait for a file it never hands on.
    if (!ended_)
        to_->abandon();
    return error_;
}

AudioStatus RangeDecoder::takeOver()
{
    FileHandoff::Taken taken = from_->take(interrupted_);
    if (taken.baton) {
        // The decoder and the carried PCM are both in the giver's output format, so a part set to
        // another one cannot go on from them.
        if (!(taken.baton->output == output_))
            return AudioError{QStringLiteral("continue"), QStringLiteral("another output format")};
        file_ = std::move(taken.baton->decoder);
        frame_ = taken.baton->frame;
        carry_ = std::move(taken.baton->carry);
        return {};
    }
    if (taken.interrupted || !reopen_)
        return AudioError{QStringLiteral("continue"),
                          QStringLiteral("the part before ended early")};
    // The part before failed, maybe on a damaged frame of its own: this part may well be sound.
    auto reopened = reopen_();
    if (!reopened)
        return reopened.error();
    std::unique_ptr<Decoder> file = reopened.take();
    // first_ and end_ were worked out from the rate of the file as first opened; at another rate
    // they would mark other places.
    if (!(file->sourceFormat() == from_->file().source))
        return AudioError{QStringLiteral("continue"), QStringLiteral("the file has changed")};
    if (AudioStatus set = file->setOutputFormat(output_); !set)
        return set;
    file_ = std::move(file);
    frame_ = 0;
    return {};
}

AudioStatus RangeDecoder::ready()
{
    if (from_) {
        if (AudioStatus taken = takeOver(); !taken)
            return fail(taken.error());
    }
    placed_ = true;
    // When the part before stopped exactly where this one starts, the carry holds this part's
    // first samples and the decoder stands right behind them. A seek would mean dropping the
    // carry, so it is done only when the positions differ.
    if (frame_ == first_)
        return {};
    carry_.clear();
    if (const AudioStatus moved = file_->seek(first_); !moved)
        return fail(moved.error());
    frame_ = first_;
    return {};
}

AudioStatus RangeDecoder::seek(std::int64_t frame)
{
    // A part that takes over gets its file first; one opened on its own moves there at once.
    if (!placed_ && from_) {
        if (AudioStatus placed = ready(); !placed)
            return placed;
    }
    if (!file_)
        return AudioError{QStringLiteral("seek"), QStringLiteral("the part has ended")};
    placed_ = true;
    ended_ = false;
    carry_.clear();
    // `frame` counts from the part's start and is held within the part: with first_ 1000 and end_
    // 5000, 200 goes to 1200, -5 to 1000 and 9000 to 5000. At end_ itself, next() keeps nothing of
    // the chunk it reads and hands all of it on.
    std::int64_t target = first_ + std::max<std::int64_t>(frame, 0);
    if (end_ >= 0)
        target = std::min(target, end_);
    if (const AudioStatus moved = file_->seek(target); !moved)
        return fail(moved.error());
    frame_ = target;
    return {};
}

Decoder::Step RangeDecoder::next(std::vector<std::uint8_t>& out)
{
    if (ended_)
        return Step::End;
    if (!placed_ && !ready())
        return Step::Failed;
    const auto frameBytes = static_cast<std::size_t>(output_.bytesPerFrame());
    for (;;) {
        std::vector<std::uint8_t> chunk;
        if (!carry_.empty()) {
            chunk = std::move(carry_);
            carry_.clear();
        } else {
            const Step step = file_->next(chunk);
            if (step == Step::Failed) {
                fail(file_->error());
                return Step::Failed;
            }
            if (step == Step::End) {
                // The file ended first: the next part, if any, finds nothing left either.
                ended_ = true;
                to_->give({std::move(file_), output_, frame_, {}});
                return Step::End;
            }
        }
        // The chunk is split into skip, keep and after. With end_ 5000 and 4096 frames read at
        // first_ 1000, skip is 0, keep is 4000, and the 96 frames after become the next part's
        // carry, handed on with position 5000.
        const auto frames = static_cast<std::int64_t>(chunk.size() / frameBytes);
        std::int64_t skip = std::clamp<std::int64_t>(first_ - frame_, 0, frames);
        std::int64_t keep = frames - skip;
        if (end_ >= 0)
            keep = std::min(keep, std::max<std::int64_t>(end_ - frame_ - skip, 0));
        const std::int64_t after = frames - skip - keep;
        if (end_ >= 0 && frame_ + skip + keep >= end_) {
            // The end of the part: what follows in the chunk is the next part's start.
            std::vector<std::uint8_t> rest;
            if (after > 0)
                rest.assign(chunk.end() - static_cast<std::ptrdiff_t>(after * frameBytes),
                            chunk.end());
            ended_ = true;
            const std::int64_t endFrame = frame_ + skip + keep;
            chunk.resize(static_cast<std::size_t>((skip + keep)) * frameBytes);
            // From here the follower may be using the decoder on its own thread, so this part does
            // not touch it again. Its last samples are already in `chunk` and go out below; the
            // next call returns End.
            to_->give({std::move(file_), output_, endFrame, std::move(rest)});
        }
        frame_ += skip + keep;
        if (keep > 0) {
            if (skip > 0)
                chunk.erase(chunk.begin(),
                            chunk.begin() + static_cast<std::ptrdiff_t>(skip * frameBytes));
            chunk.resize(static_cast<std::size_t>(keep) * frameBytes);
            out = std::move(chunk);
            return Step::Pcm;
        }
        if (ended_)
            return Step::End;
    }
}

namespace {
// The source's own loudness in place of the file's, read as tags are.
ReplayGain gainOf(const TrackSource& source, const ReplayGain& file)
{
    // The source's values replace the file's as a set: with only a track gain given, the file's
    // peak and album values are not used.
    if (!source.hasOwnGain())
        return file;
    return readReplayGain([&](const char* key) -> std::optional<std::string> {
        const QString* value = nullptr;
        const std::string_view name(key);
        if (name == "REPLAYGAIN_TRACK_GAIN")
            value = &source.trackGain;
        else if (name == "REPLAYGAIN_TRACK_PEAK")
            value = &source.trackPeak;
        else if (name == "REPLAYGAIN_ALBUM_GAIN")
            value = &source.albumGain;
        else if (name == "REPLAYGAIN_ALBUM_PEAK")
            value = &source.albumPeak;
        if (!value || value->isEmpty())
            return std::nullopt;
        return value->toStdString();
    });
}

OpenedSource part(std::unique_ptr<RangeDecoder> range, const TrackSource& source, GainMode mode)
{
    std::shared_ptr<FileHandoff> handoff = range->handoff();
    const auto factor = static_cast<float>(gainFactor(gainOf(source, range->replayGain()), mode));
    // withFactor() rather than wrap(), which could leave a part at unity gain unwrapped: parts of
    // differing gain have to share one float format, as takeOver() refuses a baton in another.
    return {GainDecoder::withFactor(std::move(range), factor), std::move(handoff)};
}
} // namespace

AudioResult<OpenedSource> openSource(const TrackSource& source, GainMode mode,
                                     std::shared_ptr<FileHandoff> handoff)
{
    auto opened = Decoder::open(source.path);
    if (!opened)
        return opened.error();
    std::unique_ptr<Decoder> decoder = opened.take();
    // wrap() goes by the file's own tags, so a whole file with gain values from its source takes
    // the way through part() too, where gainOf() puts them in place.
    if (!source.isPart() && !source.hasOwnGain())
        return OpenedSource{GainDecoder::wrap(std::move(decoder), mode), nullptr};
    const int rate = decoder->sourceFormat().rate;
    const std::int64_t end =
        source.range.endFrame < 0 ? -1 : cdFrameToSample(source.range.endFrame, rate);
    return part(std::make_unique<RangeDecoder>(std::move(decoder),
                                               cdFrameToSample(source.range.startFrame, rate), end,
                                               std::move(handoff)),
                source, mode);
}

OpenedSource continueSource(std::shared_ptr<FileHandoff> from, const TrackSource& next,
                            GainMode mode)
{
    // Nothing is opened or waited for here: the rate comes from the file's description kept in the
    // handoff.
    const int rate = from->file().source.rate;
    const std::int64_t end =
        next.range.endFrame < 0 ? -1 : cdFrameToSample(next.range.endFrame, rate);
    // The part before may fail: then this one opens the file where it starts.
    RangeDecoder::Reopen reopen = [path = next.path] { return Decoder::open(path); };
    return part(std::make_unique<RangeDecoder>(std::move(from),
                                               cdFrameToSample(next.range.startFrame, rate), end,
                                               std::move(reopen)),
                next, mode);
}
