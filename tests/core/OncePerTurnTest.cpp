/*
 * Drives an object whose request() puts off one run of a stored callback to a later turn of the
 * event loop. The tests call request(), flush posted events by hand through nextTurn() and count
 * the runs after a flush, so no real event loop has to spin.
 */
#include "core/OncePerTurn.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {
void nextTurn()
{
    QCoreApplication::sendPostedEvents();
}

TEST(OncePerTurn, ABurstOfRequestsRunsOnceOnTheNextTurn)
{
    int runs = 0;
    OncePerTurn once([&runs] { ++runs; });
    once.request();
    once.request();
    once.request();
    EXPECT_EQ(runs, 0) << "not before the turn";
    EXPECT_TRUE(once.isPending());
    nextTurn();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(once.isPending());
    nextTurn();
    EXPECT_EQ(runs, 1);
    once.request();
    nextTurn();
    EXPECT_EQ(runs, 2) << "a later burst runs again";
}

TEST(OncePerTurn, ARequestFromInsideTheCallRunsOnTheTurnAfter)
{
    int runs = 0;
    // Declared empty before it is filled, because the callback captures this pointer by reference
    // and calls request() through it.
    std::unique_ptr<OncePerTurn> once;
    once = std::make_unique<OncePerTurn>([&] {
        if (++runs == 1)
            once->request();
    });
    once->request();
    nextTurn();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(once->isPending());
    nextTurn();
    EXPECT_EQ(runs, 2);
}

TEST(OncePerTurn, CancelledOrDestroyedBeforeTheTurnNothingRuns)
{
    int runs = 0;
    OncePerTurn kept([&runs] { ++runs; });
    kept.request();
    kept.cancel();
    EXPECT_FALSE(kept.isPending());
    {
        OncePerTurn gone([&runs] { ++runs; });
        gone.request();
    }
    nextTurn();
    EXPECT_EQ(runs, 0);
    kept.request();
    nextTurn();
    EXPECT_EQ(runs, 1) << "a request after a cancel runs";
}

TEST(OncePerTurn, TheCallMayDestroyItsOwner)
{
    struct Owner {
        explicit Owner(std::unique_ptr<Owner>& self, int& runs)
            : once([&self, &runs] {
                  ++runs;
                  self.reset();
              })
        {
        }
        OncePerTurn once;
    };
    int runs = 0;
    // The owner is given a reference to the pointer that will hold it, so the request has to
    // follow the assignment: reset() then destroys the owner during the call.
    std::unique_ptr<Owner> owner;
    owner = std::make_unique<Owner>(owner, runs);
    owner->once.request();
    nextTurn();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(owner, nullptr);
    nextTurn();
}
} // namespace
