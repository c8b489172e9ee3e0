#pragma once

#include "audio/pcm/AudioSink.h"
#include "audio/pulse/PulseConnection.h"

#include <cstdint>
#include <deque>
#include <memory>

// Plays through the sound server: one stream with the music role and about 200 ms of buffer.
// The server pulls PCM from the chain on the main loop's thread; pause corks the stream. A
// segment's end is the byte index where it stopped in the stream: it is reported once the
// stream's play position has passed it (or the stream has drained, at the chain's end).
//
// Dropping segments that the server already holds past a segment's end rewrites the stream from
// that end (an absolute seek): first with silence over all that was written beyond it, since a
// rewrite leaves anything behind its own end in place, then with whatever comes next. The server
// rewinds its own buffer over the rewritten span, so the dropped PCM is not heard unless it was
// already played.
class PulseSink final : public AudioSink {
public:
    explicit PulseSink(std::shared_ptr<PulseConnection> connection);
    ~PulseSink() override;

    PcmFormat accept(const PcmFormat& wanted) const override;
    using AudioSink::start;
    void start(std::shared_ptr<PcmChain> chain, const PcmFormat& format,
               Finished finished) override;
    void setPlaying(bool playing) override;
    void dropAfter(unsigned segment) override;

private:
    // All below run under the main loop's lock.
    void connectStream();
    void fill(std::size_t bytes);
    void pump();
    void wake();
    void lose();
    void endSegment(unsigned segment);
    void checkEnds();
    static void streamChanged(pa_stream* stream, void* self);
    static void writable(pa_stream* stream, std::size_t bytes, void* self);
    static void drained(pa_stream* stream, int success, void* self);
    static void timerFired(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);

    struct End {
        unsigned segment;
        std::int64_t index; // byte index in the stream just after its last sample
    };

    std::shared_ptr<PulseConnection> connection_;
    std::shared_ptr<PcmChain> chain_;
    PcmFormat format_;
    Finished finished_;
    pulse::Stream stream_; // reset under the lock
    pulse::Operation drain_;
    pa_time_event* timer_ = nullptr;
    std::deque<End> ends_;     // not yet reported, in order
    std::deque<End> reported_; // the latest few, for a later drop
    std::int64_t written_ = 0; // byte index of the next write
    bool rewrite_ = false;     // the next write seeks back to written_
    int listener_ = 0;
    bool playing_ = false;
    bool corked_ = true; // as the stream was connected or last corked
    bool draining_ = false;
    bool done_ = false;
};
