#pragma once

#include "audio/pcm/Decoder.h"
#include "audio/pcm/PcmQueue.h"

#include <memory>
#include <thread>

// A decoder running on a thread of its own into its bounded queue until the file ends, fails,
// or the thread is stopped. A track opened and decoding ahead is one of these, which is what
// lets a later player take over the next track's PCM without a gap.
class DecodeThread {
public:
    DecodeThread(std::unique_ptr<Decoder> decoder, std::shared_ptr<PcmQueue> queue);
    // Stops: abort flag, wake, join.
    ~DecodeThread();
    DecodeThread(const DecodeThread&) = delete;
    DecodeThread& operator=(const DecodeThread&) = delete;

private:
    void run();

    std::unique_ptr<Decoder> decoder_;
    std::shared_ptr<PcmQueue> queue_;
    std::thread thread_;
};
