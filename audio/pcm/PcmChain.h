#pragma once

#include "audio/pcm/PcmQueue.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The PCM one output plays: one track's queue after another, with nothing between them. Each
// track is a segment, numbered from 0 in the order appended; the consumer learns where each one
// ends so that it can report the end once that sample has been played.
//
// Consumer (the output's thread): read() never blocks. Producer side (one controlling thread):
// append(), expectNext(), dropAfter(). When the last segment ends while another is expected, the
// consumer holds there (short reads) instead of ending, and is woken when it arrives or when no
// more is expected.
class PcmChain {
public:
    explicit PcmChain(std::shared_ptr<PcmQueue> first);
    PcmChain(const PcmChain&) = delete;
    PcmChain& operator=(const PcmChain&) = delete;

    // Consumer: set before any producer starts; also woken when the chain itself changes.
    void setWake(std::function<void()> wake);

    // The segment number of the queue, or nullopt once the consumer has read the chain's end.
    std::optional<unsigned> append(std::shared_ptr<PcmQueue> queue);
    // Whether a segment may still be appended after the current last one.
    void expectNext(bool expected);
    // Forgets the segments after `segment`. What the consumer already took of them is its own
    // to unplay; it knows where `segment` ended.
    void dropAfter(unsigned segment);

    struct Read {
        std::size_t bytes = 0;
        std::optional<unsigned> segmentEnded; // this read stopped at that segment's last byte
        bool end = false;                     // nothing more will come
    };
    // Copies up to max bytes (a multiple of the frame size) into dest, never across the end of
    // a segment.
    Read read(void* dest, std::size_t max);

private:
    struct Segment {
        unsigned id;
        std::shared_ptr<PcmQueue> queue;
    };
    void wake();

    mutable std::mutex mutex_;
    std::deque<Segment> segments_; // front: being read
    std::function<void()> wake_;
    unsigned nextId_ = 1;
    bool expectNext_ = false;
    bool ended_ = false;
};
