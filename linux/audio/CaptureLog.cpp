/*
 * Gathers played PCM under one mutex, so that a test can read while an output's thread appends.
 */
#include "linux/audio/CaptureLog.h"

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
    // Integer division leaves out an unfinished frame: 10 bytes at 4 per frame count as 2.
    return pcm_.size() / format_.bytesPerFrame();
}

int CaptureLog::starts() const
{
    std::lock_guard lock(mutex_);
    return starts_;
}

void CaptureLog::clear()
{
    std::lock_guard lock(mutex_);
    // format_ stays, because an output already running goes on appending without another begin.
    pcm_.clear();
    starts_ = 0;
}

void CaptureLog::begin(const PcmFormat& format)
{
    std::lock_guard lock(mutex_);
    format_ = format;
    ++starts_;
}

void CaptureLog::append(const std::uint8_t* data, std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    pcm_.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(bytes));
}
