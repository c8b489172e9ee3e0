/*
 * Plays PCM on a thread that reads the chain block by block and sleeps on changed_ for its timing,
 * for pauses, for missing data and for shutdown. setPlaying(), wake() and the destructor set a
 * flag under mutex_ and signal; run() acts on it at its next check. Positions have a lock of their
 * own, so asking for one does not touch the pacing state.
 */
#include "audio/PacedSink.h"

#include <utility>
#include <vector>

PacedSink::PacedSink(Pace pace, std::shared_ptr<CaptureLog> log) : pace_(pace), log_(std::move(log))
{
}

PacedSink::~PacedSink()
{
    // The wake comes off the chain first: the chain is shared and may outlive this sink, and a
    // later wake would call into a destroyed object.
    if (chain_)
        chain_->setWake(nullptr);
    {
        std::lock_guard lock(mutex_);
        abort_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void PacedSink::start(std::shared_ptr<PcmChain> chain, const PcmFormat& format, Finished finished,
                      Interrupted)
{
    chain_ = std::move(chain);
    format_ = format;
    finished_ = std::move(finished);
    if (log_)
        log_->begin(format_);
    chain_->setWake([this] { wake(); });
    // Started last, since run() reads the chain, the format and the callback without a lock.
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

void PacedSink::dropAfter(unsigned segment)
{
    chain_->dropAfter(segment);
    // The worker may be asleep on an empty chain; this makes it read again and see what the drop
    // changed.
    wake();
}

std::int64_t PacedSink::playedFrames(unsigned segment) const
{
    std::lock_guard lock(positionMutex_);
    // A segment past the last ended one gets the running count; one older than that has no count
    // left, hence -1.
    if (static_cast<long long>(segment) > lastEnded_)
        return segmentFrames_;
    return static_cast<long long>(segment) == lastEnded_ ? endedFrames_ : -1;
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
    // At 44100 Hz a block is 441 frames; the floor of 1 keeps the buffer from being empty at rates
    // below 100.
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
        // Cleared before the read, not after it: a wake that arrives between an empty read and the
        // wait at the bottom stays set and ends that wait at once.
        woken_ = false;
        lock.unlock();
        const PcmChain::Read read = chain_->read(block.data(), block.size());
        if (read.bytes > 0) {
            if (log_)
                log_->append(block.data(), read.bytes);
            noteWrite();
        }
        lock.lock();
        if (read.bytes > 0) {
            played += static_cast<std::int64_t>(read.bytes / frameBytes);
            if (pace_ == Pace::RealTime) {
                // Counted from clockStart rather than from the previous block, so late wake-ups do
                // not add up: 4410 frames at 44100 Hz are due 100 ms after the start.
                auto due =
                    clockStart +
                    std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(played) / format_.rate));
                // A pause before the block's time is up keeps the rest of it for afterwards, so
                // that a track's end is not reported early.
                while (changed_.wait_until(lock, due, [&] { return abort_ || !playing_; }) &&
                       !abort_) {
                    const auto pausedAt = Clock::now();
                    changed_.wait(lock, [&] { return abort_ || playing_; });
                    const auto shift = Clock::now() - pausedAt;
                    // Both move by the length of the pause, so a block with 4 ms to go when paused
                    // still has 4 ms to go afterwards.
                    clockStart += shift;
                    due += shift;
                }
            }
        }
        {
            std::lock_guard position(positionMutex_);
            // Added before the swap below, so the block that ends a segment counts for that
            // segment. Both happen before finished_ runs, which may then ask for the final
            // position.
            segmentFrames_ += static_cast<std::int64_t>(read.bytes / frameBytes);
            if (read.segmentEnded) {
                lastEnded_ = *read.segmentEnded;
                endedFrames_ = std::exchange(segmentFrames_, 0);
            }
        }
        if (read.segmentEnded && !abort_) {
            // Unlocked, so the callback can call setPlaying() without a deadlock.
            lock.unlock();
            finished_(*read.segmentEnded);
            lock.lock();
        }
        if (read.end)
            return;
        if (read.bytes > 0 || read.segmentEnded)
            continue;
        // Nothing decoded yet: wait for the decoder, then start the clock afresh.
        changed_.wait(lock, [&] { return abort_ || woken_ || !playing_; });
        clockRunning = false;
    }
}
