#pragma once

#include "audio/pcm/Decoder.h"

// The one entry of the FFmpeg module: its openWithFfmpeg(), or null when the module was built
// for another version of the player than `version`.
using FfmpegOpener = AudioResult<std::unique_ptr<Decoder>> (*)(const QString& path);
using FfmpegModuleEntry = FfmpegOpener (*)(const char* version);
#define PLATTERLY_FFMPEG_FILE "platterly-ffmpeg.so"
#define PLATTERLY_FFMPEG_ENTRY "platterly_ffmpeg_opener"
