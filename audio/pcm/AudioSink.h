#pragma once

#include "audio/pcm/PcmChain.h"
#include "audio/pcm/PcmFormat.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Where a player's PCM goes: the sound server, a capture for tests, or nowhere. The player
// talks to every output through this seam so that its own logic is the same for all of them.
//
// One sink per output stream, driven from the interface thread, in this order: accept(),
// start(), then setPlaying() and dropAfter() any number of times, destruction. No call blocks:
// the sink pulls PCM from the chain on a thread of its own (the sound server's, or its own
// pacing thread). The chain may hold several tracks back to back; the sink plays them as one
// stream and reports the end of each.
//
// An output that goes away (the sound server restarts, the device is unplugged) loses nothing:
// the sink keeps what the output had not played yet and plays on from there once an output is
// back, by itself. Only when none comes back within the sink's grace period while playing does
// it pause itself there and report the interruption.
class AudioSink {
public:
    // Runs on the sink's thread, once per segment of the chain, after its last sample has been
    // played.
    using Finished = std::function<void(unsigned segment)>;
    // Runs on the sink's thread when the output stayed away for the grace period while playing:
    // the sink has paused at the first sample not played and plays on from there after
    // setPlaying(true), once an output is there. Once for each such pause.
    using Interrupted = std::function<void()>;

    virtual ~AudioSink() = default; // silent at once; no callback runs once it has returned

    // The format this output plays a source of `wanted` in: the same unless it cannot.
    virtual PcmFormat accept(const PcmFormat& wanted) const { return wanted; }
    // Starts taking PCM, paused. The chain's producers must stop before the sink is destroyed.
    virtual void start(std::shared_ptr<PcmChain> chain, const PcmFormat& format, Finished finished,
                       Interrupted interrupted) = 0;
    // One queue alone; finished runs once, when it has been played.
    void start(std::shared_ptr<PcmQueue> queue, const PcmFormat& format,
               std::function<void()> finished)
    {
        start(std::make_shared<PcmChain>(std::move(queue)), format,
              [finished = std::move(finished)](unsigned) { finished(); }, {});
    }
    // Plays or pauses; pausing silences at once and keeps what was not yet played.
    virtual void setPlaying(bool playing) = 0;
    // Drops the segments after `segment` from the chain, and takes back what the output already
    // holds of them wherever it still can, so that they are not heard.
    virtual void dropAfter(unsigned segment) = 0;
    // How many frames of `segment` the listener has heard: played at the output, less its
    // latency. 0 before the segment plays, -1 when the output cannot tell. Any thread.
    virtual std::int64_t playedFrames(unsigned segment) const
    {
        (void)segment;
        return -1;
    }

    // When the first PCM was handed to the output, for measuring how fast play starts.
    std::optional<std::chrono::steady_clock::time_point> firstWrite() const
    {
        const auto ticks = firstWrite_.load();
        if (ticks == 0)
            return std::nullopt;
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
    }

protected:
    void noteWrite()
    {
        if (firstWrite_.load(std::memory_order_relaxed) == 0)
            firstWrite_.store(std::chrono::steady_clock::now().time_since_epoch().count());
    }

private:
    std::atomic<std::chrono::steady_clock::rep> firstWrite_{0};
};
