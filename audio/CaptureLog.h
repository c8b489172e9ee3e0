#pragma once

#include "audio/pcm/PcmFormat.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <mutex>

// The exact PCM that a capture output has played, in order, for tests to read. Each player's
// output appends to it; the format is that of the latest one, while the frame count takes each
// output's PCM in its own format. Thread-safe.
class CaptureLog {
public:
    PcmFormat format() const;
    QByteArray pcm() const;
    // Whole frames played so far, across outputs of different formats.
    std::int64_t frames() const;
    // Whether the PCM itself is kept (the default); a long run that needs only the count
    // turns it off, so that the log does not grow with what was played.
    void setKeepsPcm(bool keep);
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
    bool keepsPcm_ = true;
    std::int64_t frames_ = 0;
    std::size_t partialBytes_ = 0; // of a frame not yet complete
    int starts_ = 0;
};
