/*
 * Registration fills a hash from event name to handler; posting looks the name up and passes the
 * handler a temporary Event, which must be copied to outlast the call.
 */
#include "core/EventBus.h"

#include "core/InterfaceThread.h"

void EventBus::addObserver(const QString& name, Handler handler)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    observers_.insert(name, std::move(handler));
}

void EventBus::post(const QString& name, const QObject* sender, const QVariantMap& userInfo) const
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const auto it = observers_.constFind(name);
    if (it == observers_.cend())
        return;
    // A copy: the handler may register observers while it runs.
    const Handler handler = it.value();
    handler(Event{name, sender, userInfo});
}
