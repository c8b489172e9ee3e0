/*
 * The module's two C entry points: one starts the sound server connection, the other wraps it in a
 * player factory, and both give null for a foreign version string.
 */
#include "audio/EngineModule.h"

#include "audio/EnginePlayerFactory.h"
#include "audio/pulse/PulseConnection.h"

#include <cstring>

namespace {
bool ofThisVersion(const char* version)
{
    return version && std::strcmp(version, PLATTERLY_VERSION) == 0;
}
} // namespace

extern "C" __attribute__((visibility("default"))) void* platterly_audio_start(const char* version)
{
    if (!ofThisVersion(version))
        return nullptr;
    return new PulseConnection;
}

extern "C" __attribute__((visibility("default"))) AudioPlayerFactory*
platterly_audio_engine(const char* version, void* started, GainMode gain)
{
    // Owned before the version check, so a refused call still frees the start; from null, the
    // factory makes its own connection.
    std::shared_ptr<PulseConnection> connection(static_cast<PulseConnection*>(started));
    if (!ofThisVersion(version))
        return nullptr;
    return new EnginePlayerFactory(EnginePlayerFactory::Output::Pulse,
                                   EnginePlayerFactory::Pace::RealTime, gain,
                                   std::chrono::seconds(30), std::move(connection));
}
