#include "audio/EngineModule.h"

#include "audio/EnginePlayerFactory.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) AudioPlayerFactory*
platterly_audio_engine(const char* version)
{
    if (!version || std::strcmp(version, PLATTERLY_VERSION) != 0)
        return nullptr;
    return new EnginePlayerFactory(EnginePlayerFactory::Output::Pulse);
}
