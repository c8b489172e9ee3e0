#pragma once

#include <cstdint>

// Speaker positions, one bit each, in the order interleaved channels carry them. The bit values
// are the common WAVE/FFmpeg ones, so a decoder's mask passes through unchanged.
namespace speaker {
enum : std::uint64_t {
    FrontLeft = 1ULL << 0,
    FrontRight = 1ULL << 1,
    FrontCenter = 1ULL << 2,
    LowFrequency = 1ULL << 3,
    BackLeft = 1ULL << 4,
    BackRight = 1ULL << 5,
    FrontLeftOfCenter = 1ULL << 6,
    FrontRightOfCenter = 1ULL << 7,
    BackCenter = 1ULL << 8,
    SideLeft = 1ULL << 9,
    SideRight = 1ULL << 10,
    TopCenter = 1ULL << 11,
    TopFrontLeft = 1ULL << 12,
    TopFrontCenter = 1ULL << 13,
    TopFrontRight = 1ULL << 14,
    TopBackLeft = 1ULL << 15,
    TopBackCenter = 1ULL << 16,
    TopBackRight = 1ULL << 17,
    Stereo = FrontLeft | FrontRight,
};
} // namespace speaker

// Interleaved PCM as it crosses from the decoder to an output.
enum class SampleType { U8, S16, S32, F32 };

struct PcmFormat {
    SampleType type = SampleType::S16;
    int rate = 44100;
    int channels = 2;
    // Speaker positions (speaker::*), in bit order; 0 when the file does not say.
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
