/*
 * Joins queues into one stream by reading from the front one and popping it at its end, so a
 * single read never mixes two segments. The mutex guards the list, the callback and the flags; the
 * callback runs after the lock is released, because it may lead straight back into read(). That
 * read() also latches the end, after which append() refuses.
 */
#include "audio/pcm/PcmChain.h"

#include <algorithm>

PcmChain::PcmChain(std::shared_ptr<PcmQueue> first)
{
    segments_.push_back({0, std::move(first)});
}

void PcmChain::setWake(std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
    for (const Segment& segment : segments_)
        segment.queue->setWake(wake_);
}

void PcmChain::wake()
{
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        wake = wake_;
    }
    if (wake)
        wake();
}

std::optional<unsigned> PcmChain::append(std::shared_ptr<PcmQueue> queue)
{
    unsigned id = 0;
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return std::nullopt;
        id = nextId_++;
        queue->setWake(wake_);
        segments_.push_back({id, std::move(queue)});
    }
    // The consumer may be holding at the end of the previous segment.
    wake();
    return id;
}

void PcmChain::expectNext(bool expected)
{
    {
        std::lock_guard lock(mutex_);
        if (expectNext_ == expected)
            return;
        expectNext_ = expected;
    }
    if (!expected)
        wake();
}

void PcmChain::dropAfter(unsigned segment)
{
    std::lock_guard lock(mutex_);
    // Ids rise from front to back, so the first larger one starts the tail to cut; dropped ids are
    // not handed out again.
    auto first = std::find_if(segments_.begin(), segments_.end(),
                              [&](const Segment& s) { return s.id > segment; });
    for (auto it = first; it != segments_.end(); ++it)
        it->queue->setWake(nullptr);
    segments_.erase(first, segments_.end());
}

PcmChain::Read PcmChain::read(void* dest, std::size_t max)
{
    Read result;
    bool ends = false;
    {
        std::lock_guard lock(mutex_);
        if (!ended_ && !segments_.empty()) {
            Segment& current = segments_.front();
            const PcmQueue::Read read = current.queue->read(dest, max);
            result.bytes = read.bytes;
            if (read.end) {
                result.segmentEnded = current.id;
                current.queue->setWake(nullptr);
                segments_.pop_front();
            }
        }
        // An empty chain that still expects a segment returns zero bytes without an end, so a
        // later append() can carry on.
        if (segments_.empty() && !expectNext_)
            ended_ = true;
        ends = ended_;
    }
    result.end = ends;
    return result;
}
