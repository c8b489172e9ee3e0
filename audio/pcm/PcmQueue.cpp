#include "audio/pcm/PcmQueue.h"

#include <algorithm>
#include <cstring>

PcmQueue::PcmQueue(std::size_t capacityBytes, std::size_t waitingBytes)
    : capacity_(capacityBytes), limit_(std::min(capacityBytes, waitingBytes))
{
}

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
        // A full queue is refilled only once half of it has been played, so producer and
        // consumer take turns in long runs instead of waking each other for every chunk. A chunk
        // larger than the whole capacity still goes in once the queue is empty.
        if (!aborted_ && bytes_ != 0 && bytes_ + chunk.size() > limit_) {
            producerWaiting_ = true;
            space_.wait(lock, [&] {
                return aborted_ || bytes_ == 0 ||
                       (bytes_ <= limit_ / 2 && bytes_ + chunk.size() <= limit_);
            });
            producerWaiting_ = false;
        }
        if (aborted_)
            return false;
        if (chunk.empty())
            return true;
        bytes_ += chunk.size();
        chunks_.push_back(std::move(chunk));
        // Likewise a consumer that ran dry is woken once there is a good stretch to read.
        if (consumerWaiting_ && bytes_ >= capacity_ / 8) {
            consumerWaiting_ = false;
            wake = wake_;
        }
    }
    if (wake)
        wake();
    return true;
}

void PcmQueue::finish(std::optional<AudioError> failure)
{
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        failure_ = std::move(failure);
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
    bool wakeProducer = false;
    auto* out = static_cast<std::uint8_t*>(dest);
    {
        std::lock_guard lock(mutex_);
        limit_ = capacity_; // its turn has come: the whole capacity from now on
        while (result.bytes < max && !chunks_.empty()) {
            auto& front = chunks_.front();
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
        result.end = finished_ && chunks_.empty();
        if (result.bytes < max && !result.end)
            consumerWaiting_ = true;
        wakeProducer = producerWaiting_ && (bytes_ == 0 || bytes_ <= limit_ / 2);
    }
    if (wakeProducer)
        space_.notify_one();
    return result;
}

std::optional<AudioError> PcmQueue::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}
