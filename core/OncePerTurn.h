#pragma once

#include "core/Mailbox.h"

#include <functional>

// Runs a call on the next turn of the event loop, once however often it was asked for until
// then: a burst of changes (a drop appends track after track, a command moves the selection and
// starts a player) is answered once, after the burst.
//
// Made, used and destroyed on one thread, which runs the call. Destroying it drops a run not
// yet made, so an owner may go with a run asked for; the call may destroy its owner.
class OncePerTurn {
public:
    explicit OncePerTurn(std::function<void()> call) : call_(std::move(call)) {}

    // A run on the next turn, unless one is already asked for; asked for from inside the call,
    // a run on the turn after.
    void request();
    bool isPending() const { return pending_; }
    // Drops the run asked for.
    void cancel();

private:
    std::function<void()> call_;
    bool pending_ = false;
    Mailbox mailbox_;
};
