#pragma once

#include "audio/pcm/GainMode.h"

class AudioPlayerFactory;

// The engine module's two entries. Both give null when the module was built for another version
// of the player than `version` (a stale module must not be driven through a different
// interface).
//
// First, on the loading thread: starts what needs no interface thread, the sound server's
// connection, and gives it as an opaque start.
using EngineStarter = void* (*)(const char* version);
// Then, on the interface thread: a new factory playing through the sound server, which takes
// the start over (null: it starts its own), applying the gains that `gain` chooses.
using EngineMaker = AudioPlayerFactory* (*)(const char* version, void* started, GainMode gain);
#define PLATTERLY_ENGINE_START "platterly_audio_start"
#define PLATTERLY_ENGINE_ENTRY "platterly_audio_engine"
