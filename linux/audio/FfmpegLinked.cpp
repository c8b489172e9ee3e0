/*
 * Opens files directly through FfmpegDecoder, so preparing does nothing.
 */
#include "linux/audio/Decoder.h"
#include "linux/audio/FfmpegDecoder.h"

AudioResult<std::unique_ptr<Decoder>> openWithFfmpeg(const QString& path)
{
    return FfmpegDecoder::open(path);
}

void prepareFfmpeg() {}
