#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

// Delivers results from worker threads to the thread that made the mailbox, as queued calls.
// What is still queued when the mailbox goes is dropped, so a result never reaches an owner that
// has gone; a result that a newer request has made stale is dropped too, when posted with the
// request it answers (postFor) and the owner has since moved on (renew).
//
// Made, renewed and destroyed on the receiving thread; post() and postFor() may be called from
// any thread, but not once the destructor has begun: owners stop or join their workers first.
// The mailbox may be destroyed inside one of its own deliveries.
class Mailbox {
public:
    Mailbox();
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    void post(std::function<void()> call);

    // The request that results are current for; renew() makes every earlier one stale.
    unsigned current() const { return current_.load(); }
    unsigned renew() { return ++current_; }
    // Delivers call unless a renew() came between the request and the delivery.
    void postFor(unsigned request, std::function<void()> call);

private:
    std::unique_ptr<QObject> receiver_;
    std::atomic<unsigned> current_{0};
};
