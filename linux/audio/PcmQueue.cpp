/*
 * Passes decoded PCM chunks from a producer to a consumer through a byte-bounded queue under one
 * mutex. push() blocks while the queue is full, whereas read() copies what is there without
 * waiting for more and notes when it fell short, so that the next push() or finish() calls the
 * wake function. abort() releases a blocked push().
 */
#include "linux/audio/PcmQueue.h"

#include <algorithm>
#include <cstring>

PcmQueue::PcmQueue(std::size_t capacityBytes) : capacity_(capacityBytes) {}

void PcmQueue::setWake(std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

bool PcmQueue::push(std::vector<std::uint8_t> chunk)
{
    std::function<void()> wake;
    {
        std::unique_lock lock(mutex_);
        // A chunk larger than the whole capacity still goes in once the queue is empty.
        space_.wait(lock,
                    [&] { return aborted_ || bytes_ == 0 || bytes_ + chunk.size() <= capacity_; });
        if (aborted_)
            return false;
        // An empty chunk is accepted but not stored, so it causes no wake and cannot hold back the
        // end.
        if (chunk.empty())
            return true;
        bytes_ += chunk.size();
        chunks_.push_back(std::move(chunk));
        // Set by a read that fell short and cleared here, so each such read leads to at most one
        // wake.
        if (consumerWaiting_) {
            consumerWaiting_ = false;
            wake = wake_;
        }
    }
    // Called after unlocking, so the wake function may itself call read() without deadlocking on
    // the mutex.
    if (wake)
        wake();
    return true;
}

void PcmQueue::finish(bool succeeded)
{
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        succeeded_ = succeeded;
        if (consumerWaiting_) {
            consumerWaiting_ = false;
            wake = wake_;
        }
    }
    if (wake)
        wake();
}

void PcmQueue::abort()
{
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
    }
    space_.notify_all();
}

PcmQueue::Read PcmQueue::read(void* dest, std::size_t max)
{
    Read result;
    auto* out = static_cast<std::uint8_t*>(dest);
    {
        std::lock_guard lock(mutex_);
        while (result.bytes < max && !chunks_.empty()) {
            auto& front = chunks_.front();
            // With max 4096 and chunks of 3000 and 2000 bytes, the passes copy 3000, then 1096;
            // frontOffset_ stays at 1096 and bytes_ at 904.
            const std::size_t n = std::min(max - result.bytes, front.size() - frontOffset_);
            std::memcpy(out + result.bytes, front.data() + frontOffset_, n);
            result.bytes += n;
            frontOffset_ += n;
            bytes_ -= n;
            if (frontOffset_ == front.size()) {
                chunks_.pop_front();
                frontOffset_ = 0;
            }
        }
        // finish() leaves queued chunks in place, so the end shows only once they are drained.
        result.end = finished_ && chunks_.empty();
        if (result.bytes < max && !result.end)
            consumerWaiting_ = true;
    }
    if (result.bytes > 0)
        space_.notify_one();
    return result;
}

bool PcmQueue::succeeded() const
{
    std::lock_guard lock(mutex_);
    return succeeded_;
}
