/*
 * A worker thread sleeps until a request is pending, opens it with the lock released and posts the
 * result through the mailbox. There is one request slot, so several open() calls during a slow
 * open leave just the last. The lock guards the slot, the flags and the posting.
 */
#include "audio/TrackOpener.h"

#include "core/InterfaceThread.h"

// run() may start before this constructor returns; thread_ is declared last, so the members it
// uses are already built.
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

void TrackOpener::open(const TrackSource& source)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    {
        std::lock_guard lock(mutex_);
        source_ = source;
        request_ = mailbox_.renew();
        pending_ = true;
    }
    wanted_.notify_all();
}

void TrackOpener::cancel()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    std::lock_guard lock(mutex_);
    pending_ = false;
    mailbox_.renew();
}

void TrackOpener::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [this] { return stop_ || pending_; });
        if (stop_)
            return;
        pending_ = false;
        const TrackSource source = source_;
        const unsigned request = request_;
        lock.unlock();
        // Shared, since a queued call is copied and the decoder is not.
        auto opened = std::make_shared<Result>(openSource(source, mode_));
        lock.lock();
        // Posted under the lock, so never once the destructor has begun.
        if (stop_)
            return;
        mailbox_.postFor(request, [this, opened] { opened_(std::move(*opened)); });
    }
}
