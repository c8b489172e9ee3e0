#pragma once

#include "audio/pcm/AudioError.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The one bounded buffer between a player's decoding thread (the producer) and its output (the
// consumer). Chunks hold whole frames of interleaved PCM.
//
// Producer: push() blocks while the queue is full, finish() once at the end of the file.
// Consumer: read() never blocks, so it can run on a sound server's callback thread; when it
// comes away short it is woken through the wake callback as soon as more PCM (or the end)
// arrives. The wake callback runs on the producer's thread with no lock held; the consumer must
// outlive the producer's thread.
class PcmQueue {
public:
    // A queue whose track waits behind another (gapless) fills only to waitingBytes until the
    // consumer first reads from it: a few blocks are all a join needs, and the rest would be
    // memory held for a track that may be minutes away.
    explicit PcmQueue(std::size_t capacityBytes, std::size_t waitingBytes = SIZE_MAX);
    PcmQueue(const PcmQueue&) = delete;
    PcmQueue& operator=(const PcmQueue&) = delete;

    // Consumer: set before the producer starts.
    void setWake(std::function<void()> wake);

    // Producer: false once aborted, and the chunk is dropped.
    bool push(std::vector<std::uint8_t> chunk);
    // The end of the track; with the error that ended it early, if one did.
    void finish(std::optional<AudioError> failure = std::nullopt);

    // Any thread: a blocked push returns false, and so does every later one.
    void abort();

    struct Read {
        std::size_t bytes = 0;
        bool end = false; // the producer finished and everything has been read
    };
    // Consumer: copies up to max bytes (a multiple of the frame size) into dest.
    Read read(void* dest, std::size_t max);

    // The decoding error the producer finished with, if any; meaningful once read() saw the end.
    std::optional<AudioError> failure() const;
    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    std::size_t limit_; // what a push fills to: the waiting size until the first read
    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::size_t frontOffset_ = 0;
    std::size_t bytes_ = 0;
    bool finished_ = false;
    std::optional<AudioError> failure_;
    bool aborted_ = false;
    bool consumerWaiting_ = false;
    bool producerWaiting_ = false;
    std::function<void()> wake_;
};
