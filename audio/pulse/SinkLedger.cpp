/*
 * Moves byte indexes and a buffer of kept PCM along as the sink writes, sends and plays. New PCM
 * enters through wrote(), sentBytes() advances the position in the current stream, and keepFrom()
 * trims the front. A drop cuts written_ back at once, but sent_ follows only in rewound(), so in
 * between sent_ can lie past written_.
 */
#include "audio/pulse/SinkLedger.h"

#include <algorithm>
#include <cstring>

std::size_t SinkLedger::copyUnsent(std::uint8_t* to, std::size_t most) const
{
    if (sent_ >= written_)
        return 0;
    const auto count = std::min(most, static_cast<std::size_t>(written_ - sent_));
    std::memcpy(to, kept_.data() + (sent_ - keptFrom_), count);
    return count;
}

void SinkLedger::wrote(const std::uint8_t* pcm, std::size_t bytes)
{
    kept_.insert(kept_.end(), pcm, pcm + bytes);
    written_ += static_cast<std::int64_t>(bytes);
}

SinkLedger::Place SinkLedger::nextPlace() const
{
    return rewrite_ ? Place{sent_ - base_, true} : Place{0, false};
}

void SinkLedger::sentBytes(std::size_t bytes)
{
    rewrite_ = false;
    sent_ += static_cast<std::int64_t>(bytes);
}

// Needs a pending end, so check nextEnd() first.
unsigned SinkLedger::passEnd()
{
    const End end = ends_.front();
    ends_.pop_front();
    reported_.push_back(end);
    if (reported_.size() > 4)
        reported_.pop_front();
    return end.segment;
}

void SinkLedger::keepFrom(std::int64_t index)
{
    const auto drop = static_cast<std::size_t>(
        std::clamp<std::int64_t>(index - keptFrom_, 0, static_cast<std::int64_t>(kept_.size())));
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(drop));
    keptFrom_ += static_cast<std::int64_t>(drop);
}

std::int64_t SinkLedger::bound(std::int64_t played) const
{
    return std::max(std::min(played, sent_), keptFrom_);
}

std::int64_t SinkLedger::playedFrames(unsigned segment, std::int64_t played,
                                      int bytesPerFrame) const
{
    // With ends at 4000 for segment 1 and 10000 for segment 2, and 4 bytes per frame, position
    // 6000 gives segment 2 500 frames; position 12000 is cut to 10000 and gives 1500.
    std::int64_t start = 0, end = -1;
    std::optional<unsigned> before;
    for (const auto* list : {&reported_, &ends_}) {
        for (const End& e : *list) {
            if (e.segment < segment && (!before || e.segment > *before)) {
                before = e.segment;
                start = e.index;
            }
            if (e.segment == segment)
                end = e.index;
        }
    }
    if (end >= 0)
        played = std::min(played, end);
    return std::max<std::int64_t>(played - start, 0) / bytesPerFrame;
}

void SinkLedger::restartAt(std::int64_t resume)
{
    // written_ stays, so copyUnsent() hands the new stream the bytes from `resume` up to it.
    // `resume` must not lie before keptFrom_, where nothing is kept.
    keepFrom(resume);
    base_ = sent_ = resume;
    rewrite_ = false;
}

std::optional<SinkLedger::Rewrite> SinkLedger::dropAfter(unsigned segment)
{
    ends_.erase(std::remove_if(ends_.begin(), ends_.end(),
                               [&](const End& end) { return end.segment > segment; }),
                ends_.end());
    std::int64_t boundary = -1;
    for (const auto* list : {&ends_, &reported_}) {
        for (const End& end : *list) {
            if (end.segment == segment)
                boundary = end.index;
        }
    }
    if (boundary < 0 || written_ <= boundary)
        return std::nullopt; // nothing of the dropped segments was written yet
    // What was played already cannot be taken back; the rest is no longer kept.
    const std::int64_t end = std::max(boundary, keptFrom_);
    kept_.resize(static_cast<std::size_t>(end - keptFrom_));
    written_ = end;
    if (sent_ <= end)
        return std::nullopt;
    // With base_ 1000, end 5000 and sent_ 8000, this is 3000 bytes of silence at offset 4000;
    // after rewound(), nextPlace() gives that same offset.
    return Rewrite{end - base_, static_cast<std::size_t>(sent_ - end)};
}

void SinkLedger::rewound()
{
    sent_ = written_;
    rewrite_ = true;
}
