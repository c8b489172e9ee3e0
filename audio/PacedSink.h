#pragma once

#include "audio/CaptureLog.h"
#include "audio/pcm/AudioSink.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// An output without a sound server: it takes PCM in 10 ms blocks on a thread of its own, at the
// pace of a real device or as fast as the decoder delivers, and hands each block to a capture
// log when it has one (the capture output) or drops it (the null output). A block counts as
// played once its time has passed (at once when unpaced), so a segment's end comes when the
// block holding its last sample has been played, as with the sound server.
class PacedSink final : public AudioSink {
public:
    enum class Pace { RealTime, AsFastAsPossible };

    PacedSink(Pace pace, std::shared_ptr<CaptureLog> log); // null log: the null output
    ~PacedSink() override;

    using AudioSink::start;
    // Never interrupted: nothing goes away under it.
    void start(std::shared_ptr<PcmChain> chain, const PcmFormat& format, Finished finished,
               Interrupted interrupted) override;
    void setPlaying(bool playing) override;
    // Blocks already handed to the log count as played; nothing later of those segments is.
    void dropAfter(unsigned segment) override;
    // Counted as blocks are played.
    std::int64_t playedFrames(unsigned segment) const override;

private:
    void run();
    void wake();

    const Pace pace_;
    const std::shared_ptr<CaptureLog> log_;
    std::shared_ptr<PcmChain> chain_;
    PcmFormat format_;
    Finished finished_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool playing_ = false;
    bool woken_ = false;
    bool abort_ = false;
    std::thread thread_;
    mutable std::mutex positionMutex_;
    long long lastEnded_ = -1;       // the latest segment played to its end
    std::int64_t endedFrames_ = 0;   // its frames
    std::int64_t segmentFrames_ = 0; // of the segment after it, played so far
};
