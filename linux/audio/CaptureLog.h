#pragma once

#include "linux/audio/PcmFormat.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <mutex>

// The exact PCM that a capture output has played, in order, for tests to read. Each player's
// output appends to it; the format is that of the latest one. Thread-safe.
class CaptureLog {
public:
    PcmFormat format() const;
    QByteArray pcm() const;
    // Whole frames played so far.
    std::int64_t frames() const;
    // Outputs that have started (one per playthrough).
    int starts() const;
    void clear();

    // Output side.
    void begin(const PcmFormat& format);
    void append(const std::uint8_t* data, std::size_t bytes);

private:
    mutable std::mutex mutex_;
    PcmFormat format_;
    QByteArray pcm_;
    int starts_ = 0;
};
