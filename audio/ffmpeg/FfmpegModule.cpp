/*
 * Hands out openWithFfmpeg() only on an exact version match; a null version gets null.
 */
#include "audio/ffmpeg/FfmpegModule.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) FfmpegOpener
platterly_ffmpeg_opener(const char* version)
{
    if (!version || std::strcmp(version, PLATTERLY_VERSION) != 0)
        return nullptr;
    return &openWithFfmpeg;
}
