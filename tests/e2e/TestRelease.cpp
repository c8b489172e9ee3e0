// The player as another release, for the end-to-end tests of updates: the version given when
// this copy is built, and the public half of the throwaway key those tests sign bundles with.
// Linked in place of app/ReleaseIdentity.cpp; nothing else of the player differs.
#include "TestReleaseKey.h"
#include "app/ReleaseIdentity.h"

const ReleaseIdentity& releaseIdentity()
{
    static constexpr ReleaseIdentity identity{PLATTERLY_TEST_VERSION, testReleasePublicKeyHex};
    return identity;
}
