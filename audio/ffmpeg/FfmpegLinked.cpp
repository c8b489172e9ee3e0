/*
 * Forwards openWithFfmpeg() straight to FfmpegDecoder, leaving prepareFfmpeg() nothing to load.
 */
#include "audio/ffmpeg/FfmpegDecoder.h"
#include "audio/pcm/Decoder.h"

AudioResult<std::unique_ptr<Decoder>> openWithFfmpeg(const QString& path)
{
    return FfmpegDecoder::open(path);
}

void prepareFfmpeg() {}
