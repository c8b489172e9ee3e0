/*
 * Records what capture outputs play: begin() sets the format of the PCM to come, and append() adds
 * the bytes and counts whole frames. Each method takes the one mutex, so a test can read while an
 * output writes.
 */
#include "audio/CaptureLog.h"

PcmFormat CaptureLog::format() const
{
    std::lock_guard lock(mutex_);
    return format_;
}

QByteArray CaptureLog::pcm() const
{
    std::lock_guard lock(mutex_);
    return pcm_;
}

std::int64_t CaptureLog::frames() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}

void CaptureLog::setKeepsPcm(bool keep)
{
    std::lock_guard lock(mutex_);
    keepsPcm_ = keep;
    if (!keep)
        pcm_ = QByteArray();
}

int CaptureLog::starts() const
{
    std::lock_guard lock(mutex_);
    return starts_;
}

void CaptureLog::clear()
{
    std::lock_guard lock(mutex_);
    pcm_.clear();
    frames_ = 0;
    partialBytes_ = 0;
    starts_ = 0;
}

void CaptureLog::begin(const PcmFormat& format)
{
    std::lock_guard lock(mutex_);
    format_ = format;
    // Leftover bytes were part of a frame in the old format and must not complete one in the new.
    partialBytes_ = 0;
    ++starts_;
}

void CaptureLog::append(const std::uint8_t* data, std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    if (keepsPcm_)
        pcm_.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(bytes));
    // Counted as it comes: a later output of another sample type must not recount this one.
    const auto frameBytes = static_cast<std::size_t>(format_.bytesPerFrame());
    // With 4-byte frames, 6 bytes count one frame and leave 2; the next 2 bytes complete another.
    partialBytes_ += bytes;
    frames_ += static_cast<std::int64_t>(partialBytes_ / frameBytes);
    partialBytes_ %= frameBytes;
}
