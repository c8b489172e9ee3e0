#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// The PulseAudio sink's bookkeeping, in byte indexes from the chain's start: what was written
// from the chain, what the current stream has been sent, what is kept for a stream that
// replaces it, and where each segment ends. Plain data, so that it is tested without a sound
// server; the sink holds it under the main loop's lock.
//
// base() <= keptFrom() <= sent() <= written() == keptFrom() + the kept bytes
class SinkLedger {
public:
    struct End {
        unsigned segment;
        std::int64_t index; // just after its last sample
    };

    std::int64_t base() const { return base_; } // where the current stream started
    std::int64_t sent() const { return sent_; }
    std::int64_t written() const { return written_; }
    std::int64_t keptFrom() const { return keptFrom_; }

    // Writing. What was written but not sent to the current stream (a stream that replaced one
    // that failed) goes first: up to `most` of it, copied to `to`; the count copied.
    std::size_t copyUnsent(std::uint8_t* to, std::size_t most) const;
    // `bytes` new from the chain, kept until played.
    void wrote(const std::uint8_t* pcm, std::size_t bytes);
    // Where the next bytes sent go in the current stream: after those before it, or at an
    // absolute offset after a rewrite.
    struct Place {
        std::int64_t offset;
        bool absolute;
    };
    Place nextPlace() const;
    void sentBytes(std::size_t bytes);
    void segmentEnded(unsigned segment) { ends_.push_back({segment, written_}); }

    // Playing. The first end not reported; null when none is pending.
    const End* nextEnd() const { return ends_.empty() ? nullptr : &ends_.front(); }
    // Reports the next end: the segment it closes.
    unsigned passEnd();
    // Lets go of what was played before `index`.
    void keepFrom(std::int64_t index);
    // A play position as far as it can be: between what is kept and what was sent.
    std::int64_t bound(std::int64_t played) const;
    // Frames of `segment` played when the position is `played`: from the end before it, and no
    // further than its own end once that is known.
    std::int64_t playedFrames(unsigned segment, std::int64_t played, int bytesPerFrame) const;

    // A new stream starts at `resume`, the first byte not played, with what is kept from there.
    void restartAt(std::int64_t resume);

    // Drops every segment after `segment`: their ends, and what of them was written (but not
    // what was played). When the current stream was sent some of it, the rewrite that silences
    // that span: `silence` bytes at `offset` in the stream; once written, rewound().
    struct Rewrite {
        std::int64_t offset;
        std::size_t silence;
    };
    std::optional<Rewrite> dropAfter(unsigned segment);
    void rewound(); // the next bytes go where the silence began

private:
    std::int64_t base_ = 0;
    std::int64_t sent_ = 0;
    std::int64_t written_ = 0;
    std::int64_t keptFrom_ = 0;
    std::vector<std::uint8_t> kept_;
    bool rewrite_ = false;     // the next write seeks back to sent_
    std::deque<End> ends_;     // not yet reported, in order
    std::deque<End> reported_; // the latest few, for a later drop
};
