#pragma once

#include "linux/audio/AudioSink.h"
#include "linux/audio/PulseConnection.h"

#include <memory>

// Plays through the sound server: one stream with the music role and about 200 ms of buffer.
// The server pulls PCM from the queue on the main loop's thread; pause corks the stream, and
// the end drains it, so "finished" comes once the server has played the last sample.
class PulseSink final : public AudioSink {
public:
    explicit PulseSink(std::shared_ptr<PulseConnection> connection);
    ~PulseSink() override;

    PcmFormat accept(const PcmFormat& wanted) const override;
    void start(std::shared_ptr<PcmQueue> queue, const PcmFormat& format,
               Finished finished) override;
    void setPlaying(bool playing) override;

private:
    // All below run under the main loop's lock.
    void connectStream();
    void fill(std::size_t bytes);
    void wake();
    void finish(bool ok);
    static void streamChanged(pa_stream* stream, void* self);
    static void writable(pa_stream* stream, std::size_t bytes, void* self);
    static void drained(pa_stream* stream, int success, void* self);

    std::shared_ptr<PulseConnection> connection_;
    std::shared_ptr<PcmQueue> queue_;
    PcmFormat format_;
    Finished finished_;
    pa_stream* stream_ = nullptr;
    pa_operation* drain_ = nullptr;
    int listener_ = 0;
    bool playing_ = false;
    bool corked_ = true; // as the stream was connected or last corked
    bool draining_ = false;
    bool done_ = false;
};
