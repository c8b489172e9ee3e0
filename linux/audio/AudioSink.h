#pragma once

#include "linux/audio/PcmFormat.h"
#include "linux/audio/PcmQueue.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Where a player's PCM goes: the sound server, a capture for tests, or nowhere. The player
// talks to every output through this seam so that its own logic is the same for all of them.
//
// One sink per playthrough, driven from the interface thread, in this order: accept(), start(),
// setPlaying() any number of times, destruction. No call blocks: the sink pulls PCM from the
// queue on a thread of its own (the sound server's, or its own pacing thread).
class AudioSink {
public:
    // Runs once, on the sink's thread, after the last sample of the queue has been played
    // (true), or when the output is lost (false).
    using Finished = std::function<void(bool outputOk)>;

    virtual ~AudioSink() = default; // silent at once; no callback runs once it has returned

    // The format this output plays a source of `wanted` in: the same unless it cannot.
    virtual PcmFormat accept(const PcmFormat& wanted) const { return wanted; }
    // Starts taking PCM, paused. The queue's producer must stop before the sink is destroyed.
    virtual void start(std::shared_ptr<PcmQueue> queue, const PcmFormat& format,
                       Finished finished) = 0;
    // Plays or pauses; pausing silences at once and keeps what was not yet played.
    virtual void setPlaying(bool playing) = 0;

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
