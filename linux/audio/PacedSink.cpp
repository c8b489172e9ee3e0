/*
 * Drains the queue on a thread of its own, in step with a clock or as fast as it can, and copies
 * the PCM to a log if there is one. setPlaying, wake and the destructor only change flags under
 * mutex_ and signal changed_; run acts on them.
 */
#include "linux/audio/PacedSink.h"

#include <vector>

PacedSink::PacedSink(Pace pace, std::shared_ptr<CaptureLog> log) : pace_(pace), log_(std::move(log))
{
}

PacedSink::~PacedSink()
{
    // The wake points at this sink, and others may hold the queue for longer.
    if (queue_)
        queue_->setWake(nullptr);
    {
        std::lock_guard lock(mutex_);
        abort_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void PacedSink::start(std::shared_ptr<PcmQueue> queue, const PcmFormat& format, Finished finished)
{
    queue_ = std::move(queue);
    format_ = format;
    finished_ = std::move(finished);
    if (log_)
        log_->begin(format_);
    // The fields above are set first, because run reads them without the lock.
    queue_->setWake([this] { wake(); });
    thread_ = std::thread([this] { run(); });
}

void PacedSink::setPlaying(bool playing)
{
    {
        std::lock_guard lock(mutex_);
        playing_ = playing;
    }
    changed_.notify_all();
}

void PacedSink::wake()
{
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

void PacedSink::run()
{
    using Clock = std::chrono::steady_clock;
    const std::size_t frameBytes = static_cast<std::size_t>(format_.bytesPerFrame());
    // A hundredth of a second: 441 frames at 44100. The lower bound keeps a block from being empty
    // at rates under 100.
    const std::size_t blockFrames = std::max(1, format_.rate / 100);
    std::vector<std::uint8_t> block(blockFrames * frameBytes);
    std::int64_t played = 0;      // frames since the clock was set
    Clock::time_point clockStart; // when frame 0 of `played` was due
    bool clockRunning = false;

    std::unique_lock lock(mutex_);
    for (;;) {
        if (abort_)
            return;
        if (!playing_) {
            clockRunning = false;
            changed_.wait(lock, [&] { return abort_ || playing_; });
            continue;
        }
        if (!clockRunning) {
            clockStart = Clock::now();
            played = 0;
            clockRunning = true;
        }
        // Cleared before the read, so a wake that comes during it is still seen by the wait below;
        // clearing it afterwards could lose that wake.
        woken_ = false;
        lock.unlock();
        const PcmQueue::Read read = queue_->read(block.data(), block.size());
        if (read.bytes > 0) {
            if (log_)
                log_->append(block.data(), read.bytes);
            noteWrite();
        }
        lock.lock();
        if (read.bytes > 0) {
            played += static_cast<std::int64_t>(read.bytes / frameBytes);
            if (pace_ == Pace::RealTime) {
                // Counted from clockStart and not from the previous block, so small delays do not
                // add up: frame 44100 at rate 44100 is due exactly one second in.
                const auto due =
                    clockStart +
                    std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(played) / format_.rate));
                changed_.wait_until(lock, due, [&] { return abort_ || !playing_; });
            }
            continue;
        }
        if (read.end) {
            lock.unlock();
            // Called without the lock, so the callback does not run while mutex_ is held.
            finished_(true);
            return;
        }
        // Nothing decoded yet: wait for the decoder, then start the clock afresh.
        changed_.wait(lock, [&] { return abort_ || woken_ || !playing_; });
        // Otherwise the time spent waiting would count as played, and the next blocks would rush
        // to catch up.
        clockRunning = false;
    }
}
