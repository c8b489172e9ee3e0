/*
 * Fixes how the event bus delivers: a post runs its observer before it returns, hands over sender
 * and user info, and does nothing for a name without an observer. The observers write to a log, a
 * counter or a copy of the event, which the test reads once the posts are over.
 */
#include "core/EventBus.h"

#include <gtest/gtest.h>

TEST(EventBus, NestedPostsFinishBeforeThePostReturns)
{
    EventBus bus;
    QStringList log;
    bus.addObserver(Events::Move, [&](const Event&) {
        log << QStringLiteral("move begins");
        bus.post(Events::Whip);
        log << QStringLiteral("move ends");
    });
    bus.addObserver(Events::Whip, [&](const Event&) { log << QStringLiteral("whip"); });

    bus.post(Events::Move);
    log << QStringLiteral("returned");

    // Queued delivery would put "whip" after "move ends", or leave it out altogether.
    EXPECT_EQ(log, (QStringList{QStringLiteral("move begins"), QStringLiteral("whip"),
                                QStringLiteral("move ends"), QStringLiteral("returned")}));
}

TEST(EventBus, CarriesSenderAndUserInfo)
{
    EventBus bus;
    QObject sender;
    Event seen;
    bus.addObserver(Events::Open, [&](const Event& e) { seen = e; });

    bus.post(Events::Open, &sender, {{QStringLiteral("path"), QStringLiteral("/a.album")}});

    EXPECT_EQ(seen.name, QStringLiteral("open"));
    EXPECT_EQ(seen.sender, &sender);
    EXPECT_EQ(seen.userInfo.value(QStringLiteral("path")).toString(), QStringLiteral("/a.album"));
}

TEST(EventBus, UnobservedEventsVanish)
{
    EventBus bus;
    int calls = 0;
    bus.addObserver(Events::Read, [&](const Event&) { ++calls; });

    bus.post(Events::Move);
    bus.post(QStringLiteral("nobody"));

    EXPECT_EQ(calls, 0);
    // Posting a name does not make it observed.
    EXPECT_FALSE(bus.isObserved(Events::Move));
}

TEST(EventBus, OneObserverPerName)
{
    EventBus bus;
    QStringList log;
    bus.addObserver(Events::Read, [&](const Event&) { log << QStringLiteral("first"); });
    bus.addObserver(Events::Read, [&](const Event&) { log << QStringLiteral("second"); });

    bus.post(Events::Read);

    // The later registration replaces the earlier; if both were kept, "first" would be logged too.
    EXPECT_EQ(log, QStringList{QStringLiteral("second")});
}
