#pragma once

#include "audio/pcm/AudioSink.h"
#include "audio/pulse/PulseConnection.h"
#include "audio/pulse/PulseVolume.h"
#include "audio/pulse/SinkLedger.h"

#include <chrono>
#include <cstdint>
#include <memory>

// Plays through the sound server: one stream with the music role and about 200 ms of buffer.
// The server pulls PCM from the chain on the main loop's thread; pause corks the stream. Places
// in the chain are byte indexes from its start. A segment's end is the index just after its last
// sample: it is reported once the play position has passed it (or the stream has drained, at
// the chain's end).
//
// Dropping segments that the server already holds past a segment's end rewrites the stream from
// that end (an absolute seek): first with silence over all that was written beyond it, since a
// rewrite leaves anything behind its own end in place, then with whatever comes next. The server
// rewinds its own buffer over the rewritten span, so the dropped PCM is not heard unless it was
// already played.
//
// The sink keeps what it wrote until the play position (from the stream's timing) has passed
// it. When the stream or the whole connection fails, the place is the first byte not played;
// once the connection is ready again (it reconnects by itself) a new stream starts there with
// the kept PCM, then goes on with the chain. A stream that fails while the connection stays up
// (its device went) is made again, on the server's default sink, with back-off. While playing
// without a stream for the grace period, the sink pauses itself and reports the interruption.
class PulseSink final : public AudioSink {
public:
    // Each stream plays at `volume` when one is given, else at whatever the server chooses.
    PulseSink(std::shared_ptr<PulseConnection> connection, std::chrono::milliseconds grace,
              std::shared_ptr<PulseVolume> volume = nullptr);
    ~PulseSink() override;

    PcmFormat accept(const PcmFormat& wanted) const override;
    using AudioSink::start;
    void start(std::shared_ptr<PcmChain> chain, const PcmFormat& format, Finished finished,
               Interrupted interrupted) override;
    void setPlaying(bool playing) override;
    void dropAfter(unsigned segment) override;
    // From the stream's timing, which leaves out the server's latency.
    std::int64_t playedFrames(unsigned segment) const override;

private:
    void wake(); // from the chain, on the thread that feeds it
    // The proof for a callback of the main loop (timers, listeners, the stream's callbacks).
    pulse::Locked held() const;
    // Each takes the proof of the main loop's lock (pulse::Locked).
    void connectStream(const pulse::Locked& lock);
    void applyVolume(const pulse::Locked& lock);
    void streamReady(const pulse::Locked& lock);
    // The stream failed: logged (the connection logs its own failures), then as fail().
    void streamFailed(const pulse::Locked& lock, const AudioError& why);
    void fail(const pulse::Locked& lock);
    // Frees an operation whose end nobody waits for; a call that could not start is logged.
    void forget(const pulse::Locked& lock, pa_operation* operation, const char* call);
    void retryStream(const pulse::Locked& lock);
    void updateGrace(const pulse::Locked& lock);
    void giveUp(const pulse::Locked& lock);
    void fill(const pulse::Locked& lock, std::size_t bytes);
    // False when the stream failed.
    bool send(const pulse::Locked& lock, const void* data, std::size_t bytes);
    void pump(const pulse::Locked& lock);
    bool streamIsReady(const pulse::Locked& lock) const;
    std::int64_t bytes(pa_usec_t usec) const;
    std::int64_t playedNow(const pulse::Locked& lock) const;
    void samplePosition(const pulse::Locked& lock);
    void endSegment(const pulse::Locked& lock);
    void checkEnds(const pulse::Locked& lock);
    static void streamChanged(pa_stream* stream, void* self);
    static void writable(pa_stream* stream, std::size_t bytes, void* self);
    static void drained(pa_stream* stream, int success, void* self);

    const std::shared_ptr<PulseConnection> connection_;
    const std::chrono::milliseconds grace_;
    const std::shared_ptr<PulseVolume> volume_;
    int volumeWatch_ = 0;
    std::shared_ptr<PcmChain> chain_;
    PcmFormat format_;
    pa_sample_spec spec_{};
    Finished finished_;
    Interrupted interrupted_;
    pulse::Stream stream_;  // reset under the lock
    pulse::Stream retired_; // one that failed, freed outside its own callbacks
    pulse::Operation drain_;
    std::unique_ptr<pulse::Timer> tick_;       // the next end or position check
    std::unique_ptr<pulse::Timer> retry_;      // the next stream after one failed
    std::unique_ptr<pulse::Timer> graceTimer_; // playing without a stream too long
    int listener_ = 0;
    int streamFailures_ = 0; // in a row, for the back-off
    pulse::FailureLog log_{"sound output"};

    SinkLedger ledger_;          // what was written, sent, kept and where segments end
    bool followDefault_ = false; // the next stream goes to the server's default sink

    // The play position as last seen, and whether it was moving then.
    std::int64_t played_ = 0;
    pa_usec_t playedAt_ = 0;
    bool running_ = false;

    bool playing_ = false;
    bool corked_ = true; // as the stream was connected or last corked
    bool draining_ = false;
    bool done_ = false;
};
