#include "core/OncePerTurn.h"

void OncePerTurn::request()
{
    if (pending_)
        return;
    pending_ = true;
    mailbox_.postFor(mailbox_.current(), [this] {
        pending_ = false;
        // A copy, as the call may destroy this.
        const std::function<void()> call = call_;
        call();
    });
}

void OncePerTurn::cancel()
{
    if (!pending_)
        return;
    pending_ = false;
    mailbox_.renew();
}
