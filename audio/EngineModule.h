#pragma once

class AudioPlayerFactory;

// The one entry of the engine module: a new factory playing through the sound server, or null
// when the module was built for another version of the player than `version` (a stale module
// must not be driven through a different interface).
using EngineMaker = AudioPlayerFactory* (*)(const char* version);
#define PLATTERLY_ENGINE_ENTRY "platterly_audio_engine"
