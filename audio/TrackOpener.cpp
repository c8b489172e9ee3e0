/*
 * Runs one worker that sleeps until open() leaves a request, opens the track without holding the
 * lock, and posts the decoder with its request number to the interface thread.
 */
#include "audio/TrackOpener.h"

#include "audio/GainDecoder.h"

TrackOpener::TrackOpener(Opened opened, GainMode mode)
    : opened_(std::move(opened)), mode_(mode), thread_([this] { run(); })
{
}

TrackOpener::~TrackOpener()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wanted_.notify_all();
    thread_.join();
}

void TrackOpener::open(const QString& path, unsigned request)
{
    {
        std::lock_guard lock(mutex_);
        path_ = path;
        request_ = request;
        pending_ = true;
    }
    wanted_.notify_all();
}

void TrackOpener::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [this] { return stop_ || pending_; });
        if (stop_)
            return;
        pending_ = false;
        // Copied under the lock, since open() may overwrite both while the file is being opened;
        // the newer request is then served on the next round.
        const QString path = path_;
        const unsigned request = request_;
        lock.unlock();
        auto opened = openTrack(path, mode_);
        // The shared pointer keeps the lambda below copyable, which capturing a unique_ptr would
        // not.
        auto decoder = std::make_shared<std::unique_ptr<Decoder>>(opened ? opened.take() : nullptr);
        lock.lock();
        // Posted under the lock, so never once the destructor has begun.
        if (stop_)
            return;
        mailbox_.post([this, request, decoder] { opened_(request, std::move(*decoder)); });
    }
}
