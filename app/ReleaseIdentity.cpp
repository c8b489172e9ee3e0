/*
 * Callers share one compile-time constant, so no start-up order matters.
 */
#include "app/ReleaseIdentity.h"

#include "updater/UpdatePublicKey.h"

const ReleaseIdentity& releaseIdentity()
{
    static constexpr ReleaseIdentity identity{PLATTERLY_VERSION, updatePublicKeyHex};
    return identity;
}
