#pragma once

#include <cstdint>

// Interleaved PCM as it crosses from the decoder to an output.
enum class SampleType { U8, S16, S32, F32 };

struct PcmFormat {
    SampleType type = SampleType::S16;
    int rate = 44100;
    int channels = 2;
    // Speaker positions as an FFmpeg native channel mask (AV_CH_*), in bit order; 0 when the
    // file does not say.
    std::uint64_t channelMask = 0;

    int bytesPerSample() const
    {
        switch (type) {
        case SampleType::U8:
            return 1;
        case SampleType::S16:
            return 2;
        case SampleType::S32:
        case SampleType::F32:
            return 4;
        }
        return 4;
    }
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    bool operator==(const PcmFormat&) const = default;
};
