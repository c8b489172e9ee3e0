#pragma once

#include "audio/pcm/PcmChain.h"
#include "audio/pcm/PcmFormat.h"

#include <atomic>
#include <chrono>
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
class AudioSink {
public:
    // Runs on the sink's thread, once per segment of the chain after its last sample has been
    // played (outputOk true), or once with AllSegments when the output is lost (false).
    using Finished = std::function<void(unsigned segment, bool outputOk)>;
    static constexpr unsigned AllSegments = ~0u;

    virtual ~AudioSink() = default; // silent at once; no callback runs once it has returned

    // The format this output plays a source of `wanted` in: the same unless it cannot.
    virtual PcmFormat accept(const PcmFormat& wanted) const { return wanted; }
    // Starts taking PCM, paused. The chain's producers must stop before the sink is destroyed.
    virtual void start(std::shared_ptr<PcmChain> chain, const PcmFormat& format,
                       Finished finished) = 0;
    // One queue alone; finished runs once, when it has been played or the output is lost.
    void start(std::shared_ptr<PcmQueue> queue, const PcmFormat& format,
               std::function<void(bool outputOk)> finished)
    {
        start(std::make_shared<PcmChain>(std::move(queue)), format,
              [finished = std::move(finished)](unsigned, bool ok) { finished(ok); });
    }
    // Plays or pauses; pausing silences at once and keeps what was not yet played.
    virtual void setPlaying(bool playing) = 0;
    // Drops the segments after `segment` from the chain, and takes back what the output already
    // holds of them wherever it still can, so that they are not heard.
    virtual void dropAfter(unsigned segment) = 0;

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
