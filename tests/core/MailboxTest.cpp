// The mailbox's three promises: results run on the thread that made it, a result that a newer
// request has made stale never runs, and nothing runs once it is gone, even when it goes inside
// one of its own deliveries.
#include "core/Mailbox.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

TEST(Mailbox, DeliversOnTheThreadThatMadeItInTheOrderPosted)
{
    Mailbox mailbox;
    std::vector<int> delivered;
    bool onOwner = true;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            mailbox.post([&, i] {
                onOwner =
                    onOwner && QThread::currentThread() == QCoreApplication::instance()->thread();
                delivered.push_back(i);
            });
        }
    });
    worker.join();
    EXPECT_TRUE(delivered.empty()) << "delivered before the owner's event loop ran";
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() == 3; }, 5000));
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onOwner);
}

TEST(Mailbox, AResultForARequestRenewedSinceIsDropped)
{
    Mailbox mailbox;
    std::vector<unsigned> delivered;
    const unsigned first = mailbox.renew();
    // Posted before the renewal and after it, for the old request and for the new one: only
    // the new request's result, which no renewal followed, runs.
    mailbox.postFor(first, [&] { delivered.push_back(first); });
    const unsigned second = mailbox.renew();
    mailbox.postFor(first, [&] { delivered.push_back(first); });
    mailbox.postFor(second, [&] { delivered.push_back(second); });
    EXPECT_EQ(mailbox.current(), second);
    mailbox.post([&] { delivered.push_back(0); }); // a marker: everything before it has run
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.empty() && delivered.back() == 0; }, 5000));
    EXPECT_EQ(delivered, (std::vector<unsigned>{second, 0}));
}

TEST(Mailbox, NothingRunsOnceItIsGoneEvenWhenItGoesInItsOwnDelivery)
{
    int ran = 0;
    {
        // Gone before its event loop ran: what it held is dropped.
        Mailbox mailbox;
        mailbox.post([&] { ++ran; });
    }
    auto mailbox = std::make_unique<Mailbox>();
    mailbox->post([&] {
        ++ran;
        mailbox.reset(); // inside its own delivery
    });
    mailbox->post([&] { ran += 100; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mailbox; }, 5000));
    // Whatever was still queued for the mailbox that went.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ran, 1);
}
