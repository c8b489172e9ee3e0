#pragma once

#include "audio/pcm/Decoder.h"
#include "audio/pcm/PcmQueue.h"

#include <functional>
#include <memory>
#include <thread>

// A decoder running on a thread of its own into its bounded queue until the file ends, fails,
// or the thread is stopped. A track opened and decoding ahead is one of these, which is what
// lets a later player take over the next track's PCM without a gap.
class DecodeThread {
public:
    // Runs first, on the decoding thread: opens the decoder when there is none yet, and moves it
    // to where playing starts. A failure ends the queue with it.
    using Prepare = std::function<AudioStatus(std::unique_ptr<Decoder>& decoder)>;

    DecodeThread(std::unique_ptr<Decoder> decoder, std::shared_ptr<PcmQueue> queue,
                 Prepare prepare = {});
    // Stops: abort flag, wake (also a decoder waiting for its part of the file), join.
    ~DecodeThread();
    DecodeThread(const DecodeThread&) = delete;
    DecodeThread& operator=(const DecodeThread&) = delete;

private:
    void run();

    std::unique_ptr<Decoder> decoder_;
    Decoder* const given_; // the decoder given, whose waits the destructor interrupts
    std::shared_ptr<PcmQueue> queue_;
    Prepare prepare_;
    std::thread thread_;
};
