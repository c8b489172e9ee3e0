// The proof that the sound server main loop's lock is held (pulse::Locked): a function that needs
// the lock takes the proof, so a call without a MainloopLock in scope does not compile, and a
// callback that makes its own proof is checked where it runs.
#include "audio/pulse/PulseConnection.h"
#include "core/InterfaceThread.h"

#include <gtest/gtest.h>
#include <type_traits>

// Only a lock, or a checked callback, makes one.
static_assert(!std::is_default_constructible_v<pulse::Locked>);
static_assert(std::is_convertible_v<const pulse::MainloopLock&, pulse::Locked>);

TEST(MainloopLockDeathTest, ACallbackProofMadeWithoutTheLockStopsTheProgram)
{
    if (!PLATTERLY_CHECKS_THREADS)
        GTEST_SKIP() << "a release build checks no locks";
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the application runs threads of its own
    const pulse::Mainloop loop(pa_threaded_mainloop_new());
    ASSERT_TRUE(loop);
    ASSERT_EQ(pa_threaded_mainloop_start(loop.get()), 0);
    {
        const pulse::MainloopLock lock(loop.get());
        pulse::Locked::held(loop.get()); // under the lock, as inside a locked call
    }
    EXPECT_DEATH(pulse::Locked::held(loop.get()), "without the sound server main loop's lock");
}
